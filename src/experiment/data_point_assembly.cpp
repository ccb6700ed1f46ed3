/*
 * Turns each ready data point into one grid row and one graph point, then fills the derived cells
 * in order: flush-side pO2, pump-side pO2 (zero-current state only), the setpoint range flag (PID
 * states), the step columns (step-program states), and the stability flags. The stability rules
 * fit a least-squares line over the last RCDuration seconds of a column, and the pump-cell
 * equations parse the newest row. Both read their inputs back from the grid, so the measured cells
 * must be written before anything derived from them. A settled step in a step program then
 * advances the program, saves, and restarts the step clock.
 */
#include "experiment/data_point_assembly.h"

#include "control/linear_least_squares.h"
#include "experiment/experiment.h"
#include "experiment/form_log.h"
#include "records/date_time.h"
#include "records/number_format.h"
#include "science/oxygen_sensor.h"

#include <cmath>
#include <optional>

namespace oxtiva
{

namespace
{

// Flags are written only as this text and are compared against it in AdvanceStep; an empty cell
// counts as false.
const QString TrueText = QStringLiteral("True");

// A current this close to the pump's limit is being clipped by the instrument, so its
// relative change says nothing about the sample.
constexpr double MaxCurrentFraction = 0.95;

// The pump current is read at the shortest integration (NPLC MIN), where the SourceMeter
// resolves about a ten-thousandth of its range, and any current up to the limit may be read
// on the range that holds the limit: a change smaller than this share of the limit can be
// resolution alone. A current held near zero (little or no leak) changes by such noise
// relative to almost nothing, so its relative change alone never settles.
constexpr double CurrentResolutionShareOfLimit = 1e-4;

QString Formatted(TProperty q, double value)
{
    return FormatFloat(ColumnOf(q).Format, value);
}

bool InPIDState(TProgramState s)
{
    return s == TProgramState::PIDSet || s == TProgramState::PIDStep;
}

} // namespace

TDataPointAssembly::TDataPointAssembly(TExperiment& experiment, TDataPointSteps steps)
    : fExperiment(experiment), fSteps(std::move(steps))
{
    const TGridModel* rows = &experiment.Rows();
    fGridView.RowCount = [rows] { return rows->RowCount(); };
    fGridView.Cell = [rows](int col, int row) { return rows->Cell(col, row); };
    fGridView.ModeColumn = ColumnOf(TProperty::Mode).ColID;
    fGridView.TimeColumn = ColumnOf(TProperty::Time).ColID;
}

QString TDataPointAssembly::Cell(TProperty q, int row) const
{
    return fExperiment.Rows().Cell(ColumnOf(q).ColID, row);
}

void TDataPointAssembly::SetCell(TProperty q, int row, const QString& text)
{
    fExperiment.Rows().SetCell(ColumnOf(q).ColID, row, text);
}

QString TDataPointAssembly::LastRowCell(TProperty q) const
{
    // Before any data row exists, RowCount() - 1 is the empty grid row 1.
    return Cell(q, fExperiment.Rows().RowCount() - 1);
}

void TDataPointAssembly::AddDataUpdates()
{
    TDataPointRec& point = fExperiment.State().DataPoint;
    // Ready is cleared only at the end, so each ready point yields one row per pass.
    if (!point.Ready) return;
    // t is taken once, so the graph point and the pump-side pO2 share the same time.
    const double t = AppendGraphPoint();
    const int row = fExperiment.Rows().AddRow();
    WriteMeasuredCells(row); // the pO2 equations and the RC read these back
    WriteFlushSide(row);
    if (fExperiment.State().ProgramState == TProgramState::ZeroCurrent) WritePumpSide(row, t);
    if (InPIDState(fExperiment.State().ProgramState)) WriteRange(row);
    if (IsStepProgramState(fExperiment.State().ProgramState)) WriteStep(row);
    // The RC window includes the row just written, so stability is judged only after its cells are
    // set.
    JudgepO2Stability(row);
    JudgeCurrentStability(row);
    fSteps.AddToBalance(); // before a step's save, which records it
    // AdvanceStep reads the StablepO2, StableI and RangepO2 cells that were just written for this
    // row.
    AdvanceStep(row);
    emit RowCompleted(row);
    point.Ready = false;
}

double TDataPointAssembly::AppendGraphPoint()
{
    const TSharedState& s = fExperiment.State();
    const TDataPointRec& p = s.DataPoint;
    // Both times are in days, so a difference of 0.5 gives 43200 s.
    const double t = (NowDays() - s.StartTime) * SecondsPerDay;
    emit PointAdded(t, p.PumpV, p.PumpI, p.Temp,
                    p.CellpO2Valid ? std::optional(p.CellpO2) : std::nullopt);
    return t;
}

void TDataPointAssembly::WriteMeasuredCells(int row)
{
    const TDataPointRec& p = fExperiment.State().DataPoint;
    // The Time column holds the point's Duration, not t; JudgepO2Stability compares this cell with
    // RCDuration.
    SetCell(TProperty::Time, row, Formatted(TProperty::Time, p.Duration));
    SetCell(TProperty::PumpV, row, Formatted(TProperty::PumpV, p.PumpV));
    SetCell(TProperty::PumpI, row, Formatted(TProperty::PumpI, p.PumpI));
    SetCell(TProperty::Mode, row, Formatted(TProperty::Mode, p.Mode));
    SetCell(TProperty::Date, row, FormatDateTime(ColumnOf(TProperty::Date).Format, WallNow()));
    // An invalid reading leaves the cell empty, which makes FlushSidepO2 fail on this row.
    if (p.CellpO2Valid) SetCell(TProperty::CellpO2, row, Formatted(TProperty::CellpO2, p.CellpO2));
    SetCell(TProperty::Temp, row, Formatted(TProperty::Temp, p.Temp));
}

void TDataPointAssembly::WriteFlushSide(int row)
{
    double po = 0;
    // The newest row is the one just added, so the flush side is worked out from this point's own
    // cells.
    if (!FlushSidepO2(po)) {
        emit FlushpO2Told(
            QStringLiteral("Flush pO2 unknown"),
            QStringLiteral("The newest point lacks what the flush side's pO2 is worked out from: "
                           "the cell's pO2 (read only between 500 and 1055 ºC), its temperature "
                           "or the pump's voltage"));
        return;
    }
    emit FlushpO2Told(QStringLiteral("Flush pO2 ") + FormatFloat(u"0.000 000", po) +
                          QStringLiteral(" atm"),
                      QStringLiteral("The flush gas's pO2, from the pump's voltage, the cell's "
                                     "pO2 and its temperature"));
    SetCell(TProperty::FlushpO2, row, Formatted(TProperty::FlushpO2, po));
}

void TDataPointAssembly::WritePumpSide(int row, double t)
{
    double po = 0;
    // Pump-side pO2 is shown only when the pump cell's inputs pass every check in
    // ReadPumpCellInputs.
    if (!CellSidepO2(po)) return;
    SetCell(TProperty::CellpO2P, row, Formatted(TProperty::CellpO2P, po));
    emit PumppO2Added(t, po);
}

void TDataPointAssembly::WriteRange(int row)
{
    const TSharedState& s = fExperiment.State();
    // The setpoint is held as log10 of pO2. The band is multiplicative: with a setpoint of 1e-4
    // atm and RCThreshold 5, f = 1.05, and pO2 must lie strictly between 9.52e-5 and 1.05e-4.
    const double setpoint = std::pow(10.0, s.PID.Setpoint()); // atm
    const double f = 1 + s.RCThreshold / 100;
    const double pO2 = s.DataPoint.CellpO2;
    if (setpoint * f > pO2 && setpoint / f < pO2) SetCell(TProperty::RangepO2, row, TrueText);
}

void TDataPointAssembly::WriteStep(int row)
{
    const TSharedState& s = fExperiment.State();
    // StepIndex counts from 0, while the row shows steps from 1. The setpoint is written in its
    // log form.
    SetCell(TProperty::Step, row, QString::number(s.StepIndex + 1));
    SetCell(TProperty::SetPoint, row, FormatGeneral(s.PID.Setpoint()));
}

void TDataPointAssembly::JudgepO2Stability(int row)
{
    double rc = 0;
    // When there is no relative change, neither RCpO2 nor StablepO2 is written.
    if (!GetRRC(rc, TProperty::CellpO2)) return;
    SetCell(TProperty::RCpO2, row, Formatted(TProperty::RCpO2, rc));
    // A step cannot count as settled before it has lasted the RC duration.
    double duration = 0;
    const TSharedState& s = fExperiment.State();
    // Both tests are strict. With a threshold of 0.5, an rc of -0.3 counts only once the point's
    // duration exceeds RCDuration.
    if (ParseGridNumber(Cell(TProperty::Time, row), duration) && duration > s.RCDuration &&
        std::abs(rc) < s.RCThreshold)
        SetCell(TProperty::StablepO2, row, TrueText);
}

void TDataPointAssembly::JudgeCurrentStability(int row)
{
    const TSharedState& s = fExperiment.State();
    const double limit = fExperiment.Inputs().Number(TNumberInput::PumpCurrentLimit);
    // For example, with a limit of 10 mA, |I| >= 9.5 mA marks "MaxI". That is not TrueText, so the
    // step cannot advance, and RCI and the noted change are skipped.
    if (std::abs(s.DataPoint.PumpI) >= MaxCurrentFraction * limit) {
        SetCell(TProperty::StableI, row, QStringLiteral("MaxI"));
        return;
    }
    const TRcChange change = ChangeOverRC(TProperty::PumpI);
    if (change.Relative) SetCell(TProperty::RCI, row, Formatted(TProperty::RCI, *change.Relative));
    // For example, a limit of 10 mA gives a floor of 0.001 mA.
    const double floor = CurrentResolutionShareOfLimit * limit;
    // The change is reported even when its absolute value is unknown.
    fSteps.NoteCurrentChange(row, change.Absolute, floor);
    // Either test is enough. A column that held one value has no relative change, but its absolute
    // 0 passes the floor test.
    const bool withinShare =
        change.Relative && std::abs(s.RCThreshold) > std::abs(*change.Relative);
    const bool withinFloor = change.Absolute && std::abs(*change.Absolute) <= floor;
    if (withinShare || withinFloor) SetCell(TProperty::StableI, row, TrueText);
}

void TDataPointAssembly::AdvanceStep(int row)
{
    TSharedState& s = fExperiment.State();
    const bool stable =
        Cell(TProperty::StablepO2, row) == TrueText && Cell(TProperty::StableI, row) == TrueText;
    // PIDStep also needs pO2 within the setpoint band; PPS needs only both stability flags.
    const bool advance = (s.ProgramState == TProgramState::PIDStep && stable &&
                          Cell(TProperty::RangepO2, row) == TrueText) ||
                         (s.ProgramState == TProgramState::PPS && stable);
    if (!advance || !fSteps.BalanceSettled()) return;
    // StepIndex is raised before CompleteStep, so CompleteStep receives the new index; the save
    // follows, and the step clock restarts.
    s.StepIndex += 1;
    fSteps.CompleteStep(s.StepIndex);
    fSteps.Save();
    s.StepStartTime = NowDays();
}

bool TDataPointAssembly::GetRRC(double& aRRC, TProperty aColumn)
{
    const TRcChange change = ChangeOverRC(aColumn);
    // aRRC is written only when a relative change exists.
    if (change.Relative) aRRC = *change.Relative;
    return change.Relative.has_value();
}

TDataPointAssembly::TRcChange TDataPointAssembly::ChangeOverRC(TProperty aColumn)
{
    TRcPoints window;
    const TRcWindowStatus status =
        fRcWindow.Collect(fGridView, ColumnOf(aColumn).ColID, fExperiment.State().RCDuration, window);
    if (status == TRcWindowStatus::NotEnoughRows)
        FormLog().Send(QStringLiteral("Exit not enough data"));
    // A window status other than Ok or NotEnoughRows returns an empty change without logging.
    if (status != TRcWindowStatus::Ok) return {};
    TPointArray points(window.X.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = TPoint{window.X[i], window.Y[i]};
    TLLSResult fit{};
    const bool fitted = LinearLeastSquares(points, fit);
    FormLog().SetEnabled(false);
    TRcChange change;
    if (fitted) {
        // RRC is scaled to per cent. The absolute change is the slope times the window's span:
        // 0.002 per s over 60 s gives 0.12.
        change.Relative = 100 * fit.RRC;
        change.Absolute = fit.Slope * (window.X.back() - window.X.front());
    } else if (!points.empty() && fit.MinY == fit.MaxY) {
        change.Absolute = 0;
    }
    return change;
}

bool TDataPointAssembly::ReadPumpCellInputs(TLastRowInputs& inputs) const
{
    // Checked in this order: a data row exists, galvanostatic mode, temperature, set
    // current 0, the newest point measured at 0 A throughout, pump voltage. The window's
    // choice alone is not enough: the point that was running when it changed was measured
    // under the choice before. Cells are read with the locale that wrote them.
    if (fExperiment.Rows().RowCount() <= 1) return false;
    if (!fSteps.ZeroCurrentChosen()) return false;
    if (!ParseGridNumber(LastRowCell(TProperty::Temp), inputs.TempC)) return false;
    if (fExperiment.Inputs().Number(TNumberInput::CurrentmA) != 0) return false;
    if (!fExperiment.State().DataPoint.ZeroCurrentThroughout) return false;
    return ParseGridNumber(LastRowCell(TProperty::PumpV), inputs.PumpV);
}

bool TDataPointAssembly::CellSidepO2(double& PO)
{
    FormLog().Send(QStringLiteral("CellSidepO2 ->"));
    TLastRowInputs in;
    if (!ReadPumpCellInputs(in)) return false;
    const double flushGas = fExperiment.Inputs().Number(TNumberInput::FGpO2);
    double po = 0;
    // The operator's flush-gas pO2 serves as the reference.
    if (!PumpCellSidepO2(in.TempC, in.PumpV, flushGas, po)) return false;
    const TLogger& log = FormLog();
    // Values are logged only after a successful calculation, and the exponent is recomputed for
    // the log.
    log.SendValue(QStringLiteral("Determining cell pO2 : refpO2="), flushGas);
    log.SendValue(QStringLiteral("Determining cell pO2 : A     ="),
                  PumpCellSideExponent(in.TempC, in.PumpV));
    log.SendValue(QStringLiteral("Determining cell pO2 : V     ="), in.PumpV);
    log.SendValue(QStringLiteral("Determining cell pO2 : Tc    ="), in.TempC);
    log.SendValue(QStringLiteral("Determining cell pO2 : Tk    ="), CelsiusToKelvin(in.TempC));
    log.SendValue(QStringLiteral("Determining cell pO2 : pO2   ="), po);
    // PO is written only on success.
    PO = po;
    return true;
}

bool TDataPointAssembly::FlushSidepO2(double& PO)
{
    TLastRowInputs in;
    if (!ReadPumpCellInputs(in)) return false;
    double cellpO2 = 0;
    // The cell's pO2 must be in the newest row; it is empty when the reading was invalid.
    if (!ParseGridNumber(LastRowCell(TProperty::CellpO2), cellpO2)) return false;
    return PumpFlushSidepO2(in.TempC, in.PumpV, cellpO2, PO);
}

} // namespace oxtiva
