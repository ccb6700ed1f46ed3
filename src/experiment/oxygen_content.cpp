/*
 * Keeps the run's oxygen balance: the inputs' constants, each booked data point and each completed
 * step become balance events, each written as a journal line and then applied to fHistory. On that
 * history it also judges whether a step's content has settled, takes snapshots for the oxygen
 * files, and estimates the leak constants from steady PID holds. An accepted estimate is written
 * back to the inputs, so it comes back through ConstantsChanged as a new constants event, and can
 * be undone once. Signals tell listeners when the history was replayed, a point or step was
 * booked, or the leak text changed.
 */
#include "experiment/oxygen_content.h"

#include "control/relative_change.h"
#include "experiment/column_table.h"
#include "experiment/experiment.h"
#include "records/date_time.h"
#include "records/journal_format.h"
#include "records/number_format.h"
#include "science/content_tail.h"
#include "science/increment_fit.h"
#include "science/oxygen_file.h"
#include "science/oxygen_leak_fit.h"
#include "science/oxygen_sensor.h"

#include <algorithm>
#include <cmath>

namespace oxtiva
{

namespace
{

int ModeCode(TMode mode)
{
    // The grid's Mode cell is compared against the enum value plus 10, so an enum value of 2
    // matches the cell text 12.
    return static_cast<int>(mode) + 10;
}

} // namespace

TOxygenContent::TOxygenContent(TExperiment& aExperiment, QObject* parent)
    : QObject(parent), fExperiment(aExperiment)
{
    // The constants from the inputs are booked as a Set event before any point and before any
    // input change can arrive.
    Give(TBalanceConstantsEvent{TConstantsEventKind::Set, ConstantsFromInputs()});
    const TExperimentInputs& inputs = fExperiment.Inputs();
    connect(&inputs, &TExperimentInputs::NumberChanged, this, &TOxygenContent::ConstantsChanged);
    connect(&inputs, &TExperimentInputs::ConstantsWholeRunChanged, this,
            &TOxygenContent::WholeRunToggled);
}

TOxygenBalanceConstants TOxygenContent::ConstantsFromInputs() const
{
    const auto number = [this](TNumberInput input) { return fExperiment.Inputs().Number(input); };
    TOxygenBalanceConstants c;
    c.HotVolumeL = number(TNumberInput::Vhp);
    c.GradientVolumeL = number(TNumberInput::Vgp);
    c.ColdEndK = number(TNumberInput::Tl) + ZeroCelsiusK;
    c.LeakAlpha = number(TNumberInput::LeakAlpha);
    c.SealLeak = number(TNumberInput::LeakSeal);
    c.FlushpO2 = number(TNumberInput::FGpO2);
    c.b0 = number(TNumberInput::b0);
    c.n0 = number(TNumberInput::n0);
    c.bs = number(TNumberInput::bs);
    return c;
}

// The sample calculations run first on an input change and report their results as
// changes of their own, so one change of b0 arrives more than once: only a real change
// of what the balance reads replays the run.
void TOxygenContent::ConstantsChanged()
{
    const TOxygenBalanceConstants constants = ConstantsFromInputs();
    // Edits of inputs outside these nine numbers also stop here.
    if (constants == fHistory.Constants()) return;
    // The temperature booked with the change is the leak estimate's while SetLeakConstants runs,
    // else the last point's cell temperature, and NaN before any point.
    const double cellK =
        fEstimateK.value_or(fHistory.Empty() ? std::nan("") : fHistory.Last().Input.CellK);
    Give(TBalanceConstantsEvent{TConstantsEventKind::Change, constants, ChangeTimeS(), cellK,
                                fExperiment.Inputs().ConstantsWholeRun()});
    emit Replayed();
}

// Checking the box applies the newest constants to the run so far at once, as it will
// every change from then on.
void TOxygenContent::WholeRunToggled(bool aChecked)
{
    // Unchecking changes nothing already booked, and with a single entry in the constants history
    // there is no earlier set to rewrite.
    if (!aChecked || fHistory.ConstantsHistory().size() == 1) return;
    TBalanceConstantsEvent wholeRun;
    wholeRun.Kind = TConstantsEventKind::WholeRun;
    Give(wholeRun);
    emit Replayed();
}

double TOxygenContent::ChangeTimeS() const
{
    if (fHistory.Empty()) return 0; // before the first point: from the run's start
    const TSharedState& s = fExperiment.State();
    // The max keeps a change from landing inside the last booked point: if that point ended at 600
    // s and the clock says 598 s, the change is stamped at 600 s.
    return std::max((NowDays() - s.StartTime) * SecondsPerDay, fHistory.Last().Input.EndS);
}

void TOxygenContent::AddDataPoint()
{
    const TSharedState& s = fExperiment.State();
    const TDataPointRec& p = s.DataPoint;
    const double cellK = p.Temp + ZeroCelsiusK;
    // The pause flag is latched, so a pause seen on a point skipped below still marks the next
    // point that is booked.
    fPauseUnbooked = fPauseUnbooked || p.AfterPause;
    // The gas term needs a pO2 and a temperature; without them the point cannot be
    // placed in the balance, and the stretch it covered is left out like a gap.
    if (!p.CellpO2Valid || !(p.CellpO2 > 0) || !(cellK > 0)) return;
    TOxygenPointInput input{(p.StartTime - s.StartTime) * SecondsPerDay,
                            (p.EndTime - s.StartTime) * SecondsPerDay,
                            p.Charge,
                            cellK,
                            p.CellpO2,
                            p.MeanCharge,
                            p.LongestUnmeasuredS};
    // The point is tied to the grid's last row, so its row must already be in the grid when this
    // runs.
    const int row = fExperiment.Rows().RowCount() - 1;
    input.AfterPause = fPauseUnbooked;
    fPauseUnbooked = false;
    // A clock line, when the wall clock has moved, goes into the journal ahead of the point's
    // event.
    NoteRunStart();
    Give(TBalancePointEvent{input, SteadyPIDRow(row), row});
    emit PointBooked();
}

void TOxygenContent::CompleteStep(int aStep)
{
    const TSharedState& s = fExperiment.State();
    // StepBooked is emitted only when the step event added an isotherm entry, which the size
    // before and after tells.
    const std::size_t marked = fHistory.Isotherm().size();
    Give(TBalanceStepEvent{aStep, s.RCDuration, (s.StepStartTime - s.StartTime) * SecondsPerDay});
    if (fHistory.Isotherm().size() != marked) emit StepBooked(aStep);
}

void TOxygenContent::Give(const TBalanceEvent& aEvent)
{
    // The journal line is built from the event alone, before the history applies it.
    fJournalRecords += JournalBalanceLine(BalanceEventFields(aEvent));
    ApplyBalanceEvent(fHistory, aEvent);
}

// A save stamps the balance's rows from the run's start as the wall clock reads it then;
// the journal follows it as it moves (a step of the wall clock). The two clocks are read a
// moment apart, so the millisecond shown wavers by one: only a larger move is kept.
void TOxygenContent::NoteRunStart()
{
    const double runStart = ToDays(WallTimeOf(fExperiment.State().StartTime));
    // The threshold is 1.5 ms: a 1 ms difference is dropped as the clocks' wavering, a 2 ms one is
    // journaled.
    if (std::abs(runStart - fJournaledRunStart) * SecondsPerDay < 1.5e-3) return;
    fJournaledRunStart = runStart;
    fJournalRecords += JournalBalanceLine(BalanceEventFields(TBalanceClockEvent{runStart}));
}

bool TOxygenContent::ContentSettled() const
{
    const double threshold = fExperiment.Inputs().Number(TNumberInput::ContentDrift);
    // A threshold of zero, a negative one or NaN turns the check off, and the content counts as
    // settled.
    if (!(threshold > 0)) return true;
    const TSharedState& s = fExperiment.State();
    const double stepStartS = (s.StepStartTime - s.StartTime) * SecondsPerDay;
    // The drift window starts no earlier than the run, while the tail is given the step start
    // unclamped.
    const double drift = ContentDrift(fHistory, std::max(stepStartS, 0.0), s.RCDuration);
    // The drift over the window shows only the window's share of what is still to come
    // when the sample's time constant is longer: the step's tail tells all of it.
    return std::abs(drift) <= threshold &&
           std::abs(StepContentTail(fHistory, stepStartS).Remaining) <= threshold;
}

TOxygenFileSnapshot TOxygenContent::FileSnapshot() const
{
    TOxygenFileSnapshot snapshot;
    snapshot.Content.SampleName = fExperiment.Inputs().Text(TTextInput::SampleName);
    snapshot.Content.SampleFormula = fExperiment.Inputs().Text(TTextInput::SampleFormula);
    snapshot.Content.SavedAt = FormatDateTime(u"yyyy-mm-dd hh:mm", WallNow());
    // The balance counts seconds on the steady clock; its rows are stamped as the wall
    // clock reads now, so they stay in order across a step of the wall clock.
    snapshot.Content.RunStartDays = ToDays(WallTimeOf(fExperiment.State().StartTime));
    // The history is copied into a shared const object, so the snapshot can be written while
    // fHistory goes on changing.
    snapshot.History = std::make_shared<const TOxygenHistory>(fHistory);
    return snapshot;
}

bool WriteOxygenFiles(const QString& aDataFilePath, const TOxygenFileSnapshot& aSnapshot,
                      QString& aError)
{
    TOxygenFileContent content = aSnapshot.Content;
    // The pointer is into the snapshot's shared copy, which outlives this call because aSnapshot
    // holds it.
    content.History = aSnapshot.History.get();
    return WriteOxygenFilesBeside(aDataFilePath, std::move(content), aError);
}

bool TOxygenContent::SteadyPIDRow(int row) const
{
    const TGridModel& rows = fExperiment.Rows();
    return SteadyPIDCells([&rows, row](TProperty q) { return rows.Cell(ColumnOf(q).ColID, row); });
}

bool SteadyPIDCells(const std::function<QString(TProperty)>& cell)
{
    const QString yes = QStringLiteral("True");
    int mode = 0;
    // A Mode cell that does not parse as an integer makes the row not steady.
    if (!ParseGridInteger(cell(TProperty::Mode), mode)) return false;
    const bool pidSet = mode == ModeCode(TMode::PIDSet);
    const bool pidStep = mode == ModeCode(TMode::PIDStep);
    // Both modes need pO2 and current marked exactly "True"; a PIDStep row must also have its pO2
    // in range, a PIDSet row need not.
    return (pidSet || pidStep) && cell(TProperty::StablepO2) == yes &&
           cell(TProperty::StableI) == yes && (pidSet || cell(TProperty::RangepO2) == yes);
}

std::optional<int> TOxygenContent::LastSteadyPIDRow() const
{
    // The scan runs from the newest row upward and stops at row 2, so rows 0 and 1 are never
    // taken.
    for (int row = fExperiment.Rows().RowCount() - 1; row >= 2; --row)
        if (SteadyPIDRow(row)) return row;
    return std::nullopt;
}

namespace
{

QString LawName(TLeakLaw law)
{
    switch (law) {
    case TLeakLaw::Electrolyte:
        return QStringLiteral("electrolyte, pO2^¼");
    case TLeakLaw::Seal:
        return QStringLiteral("seal, linear");
    case TLeakLaw::Both:
        break;
    }
    return QStringLiteral("both");
}

QString Percent(double error, double value)
{
    // An error of 2e-3 on a value of 0.1 gives "2.00 %"; a zero value gives "?", as no share can
    // be taken of it.
    return value != 0 ? FormatFloat(u"0.00", 100 * error / std::abs(value)) + QStringLiteral(" %")
                      : QStringLiteral("?");
}

// What the estimate stood on: the grid rows, the mean current and the range of pO2.
QString Inputs(const std::vector<TLeakFitPoint>& points)
{
    // front() is read, so at least one point is needed.
    double current = 0;
    double lowest = points.front().pO2;
    double highest = lowest;
    for (const TLeakFitPoint& p : points) {
        // Each current is added already divided by the count, so the sum ends as the mean.
        current += p.CurrentA / double(points.size());
        lowest = std::min(lowest, p.pO2);
        highest = std::max(highest, p.pO2);
    }
    const QString low = FormatFloat(u"0.00E+0", lowest);
    const QString high = FormatFloat(u"0.00E+0", highest);
    // When both ends print alike to three figures, a single pressure is shown.
    const QString pressures = low == high ? low : low + QStringLiteral(" to ") + high;
    return QStringLiteral("From grid rows %1 to %2: pump current %3 A, pO2 %4 atm.")
        .arg(points.front().GridRow)
        .arg(points.back().GridRow)
        .arg(FormatFloat(u"0.000E+0", current), pressures);
}

double MeanTemperature(const std::vector<TLeakFitPoint>& points)
{
    double sum = 0;
    for (const TLeakFitPoint& p : points)
        sum += p.CellK;
    return sum / double(points.size());
}

} // namespace

// How the errors were taken, and whether the residuals wander.
QString ErrorsText(double durbinWatson)
{
    QString text = QStringLiteral(" Errors from the increments between points, robust to "
                                  "correlated residuals (Newey-West).");
    // Below WanderingDurbinWatson the note about wandering residuals is added after the errors
    // line.
    if (durbinWatson < WanderingDurbinWatson)
        text += QStringLiteral(" The residuals wander (Durbin-Watson %1): the law may not hold, "
                               "or the sample still moves.")
                    .arg(FormatFloat(u"0.00", durbinWatson));
    return text;
}

namespace
{

QString FitText(const TLeakFit& fit)
{
    QStringList parts;
    // The Seal law shows no α part and the Electrolyte law no seal part; Both shows the two.
    if (fit.Law != TLeakLaw::Seal)
        parts << QStringLiteral("α = ") + FormatFloat(u"0.0000E+0", fit.Alpha) +
                     QStringLiteral(" ± ") + Percent(fit.AlphaError, fit.Alpha);
    if (fit.Law != TLeakLaw::Electrolyte)
        parts << QStringLiteral("seal ") + FormatFloat(u"0.0000E+0", fit.Seal) +
                     QStringLiteral(" ± ") + Percent(fit.SealError, fit.Seal);
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" (") + LawName(fit.Law) +
           QStringLiteral("), misfit ") + FormatFloat(u"0.00E+0", fit.RmsResidualMol) +
           QStringLiteral(" mol over %1 points in %2 holds.").arg(fit.Points).arg(fit.Holds) +
           ErrorsText(fit.DurbinWatson);
}

QString HoldRows(const TLeakFit& fit)
{
    return QStringLiteral("The hold at grid rows %1 to %2").arg(fit.HoldFirstRow).arg(fit.HoldLastRow);
}

QString Refusal(const TLeakFit& fit)
{
    switch (fit.Status) {
    case TLeakFitStatus::pO2Wanders:
        return HoldRows(fit) + QStringLiteral(" is not steady: its pO2 ran from %1 to %2 atm, "
                                              "beyond its noise of %3 atm.")
                                   .arg(FormatFloat(u"0.00E+0", fit.HoldLowestpO2),
                                        FormatFloat(u"0.00E+0", fit.HoldHighestpO2),
                                        FormatFloat(u"0.0E+0", fit.HoldpO2Noise));
    case TLeakFitStatus::StillRelaxing:
        return HoldRows(fit) +
               QStringLiteral(" is not steady: the sample still relaxes. Its first half shows "
                              "%1 % of the fitted leak, its second half %2 %, more apart than "
                              "their errors (%3 %) allow. Hold each pO2 for several of the "
                              "sample's time constants.")
                   .arg(FormatFloat(u"0.0", 100 * fit.FirstHalf),
                        FormatFloat(u"0.0", 100 * fit.SecondHalf),
                        FormatFloat(u"0.0", 100 * fit.HalvesError));
    case TLeakFitStatus::NotPositive:
        return FitText(fit) + QStringLiteral(" Refused: a leak constant is not positive.");
    case TLeakFitStatus::Uncertain:
        return FitText(fit) + QStringLiteral(" Refused: a leak constant is less sure than ") +
               FormatFloat(u"0", 100 * LargestConstantError) +
               QStringLiteral(" %. Hold longer, or choose one law.");
    case TLeakFitStatus::NoDrivingForce:
        return QStringLiteral("The pO2 is too close to the flush gas: a sensor offset of 1 mV "
                              "would change the leak constant by ") +
               FormatFloat(u"0", 100 * fit.OffsetShare) + QStringLiteral(" %.");
    case TLeakFitStatus::NeedsTwoPressures:
        return QStringLiteral("The holds cannot tell the two laws apart: both at once need "
                              "steady holds at two or more pO2 far enough apart.");
    case TLeakFitStatus::TooFewPoints:
    case TLeakFitStatus::Ok:
        break;
    }
    // TooFewPoints, and Ok should it ever reach here, share this text.
    return QStringLiteral("Not enough steady PID points to estimate the leak from yet.");
}

// How well each law fits the same holds, so the operator sees which one the cell follows.
QString Comparison(const std::vector<TLeakFitPoint>& points, TLeakLaw chosen, double flushpO2)
{
    QStringList others;
    // Each other law is fitted to the same points; a law whose fit is not Ok is left out of the
    // comparison.
    for (const TLeakLaw law : {TLeakLaw::Electrolyte, TLeakLaw::Seal, TLeakLaw::Both}) {
        if (law == chosen) continue;
        const TLeakFit fit = FitLeak(points, law, flushpO2);
        if (fit.Status == TLeakFitStatus::Ok)
            others << LawName(law) + QStringLiteral(" ") +
                          FormatFloat(u"0.00E+0", fit.RmsResidualMol) + QStringLiteral(" mol");
    }
    return others.isEmpty() ? QString()
                            : QStringLiteral(" Misfit of the other laws: ") +
                                  others.join(QStringLiteral("; ")) + QStringLiteral(".");
}

} // namespace

void TOxygenContent::EstimateLeak()
{
    TExperimentInputs& inputs = fExperiment.Inputs();
    // The inputs' law index is cast straight to TLeakLaw.
    const TLeakLaw law = static_cast<TLeakLaw>(inputs.LeakLaw());
    const double flushpO2 = inputs.Number(TNumberInput::FGpO2);
    const std::vector<TLeakFitPoint> points = SteadyHoldPoints(fHistory);
    const TLeakFit fit = FitLeak(points, law, flushpO2);
    if (fit.Status != TLeakFitStatus::Ok) {
        SayLeakEstimate(Refusal(fit));
        return;
    }
    // The old constants are kept only on an accepted fit, so a refusal leaves an earlier undo
    // where it is.
    fBeforeEstimate = {inputs.Number(TNumberInput::LeakAlpha),
                       inputs.Number(TNumberInput::LeakSeal)};
    SayLeakEstimate(FitText(fit) + QStringLiteral(" ") + Inputs(points) +
                    Comparison(points, law, flushpO2));
    // The constant the chosen law does not use is set to zero.
    SetLeakConstants(law != TLeakLaw::Seal ? fit.Alpha : 0,
                     law != TLeakLaw::Electrolyte ? fit.Seal : 0, MeanTemperature(points));
}

void TOxygenContent::SetLeakConstants(double aAlpha, double aSeal, double aCellK)
{
    // Held only across the two SetNumber calls: a ConstantsChanged reached from them books the
    // change at the fitted points' mean temperature rather than the last point's.
    fEstimateK = aCellK;
    fExperiment.Inputs().SetNumber(TNumberInput::LeakAlpha, aAlpha);
    fExperiment.Inputs().SetNumber(TNumberInput::LeakSeal, aSeal);
    fEstimateK.reset();
}

void TOxygenContent::UndoLeakEstimate()
{
    // One undo per estimate: the saved constants are dropped once used, so a second undo does
    // nothing.
    if (!fBeforeEstimate) return;
    const TLeakConstants before = *fBeforeEstimate;
    fExperiment.Inputs().SetNumber(TNumberInput::LeakAlpha, before.Alpha);
    fExperiment.Inputs().SetNumber(TNumberInput::LeakSeal, before.Seal);
    fBeforeEstimate.reset();
    SayLeakEstimate(QStringLiteral("The leak constants from before the estimate are back."));
}

void TOxygenContent::SayLeakEstimate(const QString& aText)
{
    fLeakEstimateText = aText;
    emit LeakEstimateChanged();
}

} // namespace oxtiva
