/*
 * Fits a blank run of the empty cell to get the hot part's gas volume and leak constants, and
 * keeps the result in two places: the experiment inputs with the oxygen balance, and the settings
 * file. Calibrate reads the balance history and fits it under the chosen leak law. On success it
 * records the previous constants in fBefore before overwriting them, and Undo writes those back
 * once and clears them. LoadStored does the same overwrite from the settings file at start-up, and
 * every outcome ends in Say, which sets the text and emits Changed.
 */
#include "experiment/blank_run_calibration.h"

#include "experiment/experiment_inputs.h"
#include "experiment/oxygen_content.h"
#include "records/number_format.h"
#include "science/blank_run_fit.h"
#include "science/oxygen_sensor.h"

#include <QDateTime>

#include <algorithm>
#include <utility>
#include <cmath>

namespace oxtiva
{

namespace
{

// Relative error as a percentage of the value's magnitude, e.g. error 0.02 on -4.0 gives "0.50 %";
// a zero value, where the ratio is undefined, gives "?".
QString Percent(double error, double value)
{
    return value != 0 ? FormatFloat(u"0.00", 100 * error / std::abs(value)) + QStringLiteral(" %")
                      : QStringLiteral("?");
}

QString Celsius(double cellK)
{
    return FormatFloat(u"0", cellK - ZeroCelsiusK) + QStringLiteral(" °C");
}

// Lists only the constants the leak law uses: Seal omits α, Electrolyte omits the seal term, and
// any other law shows both; the closing part comes from ErrorsText on fit.DurbinWatson.
QString FitText(const TBlankRunFit& fit, double cellK)
{
    QStringList parts;
    parts << QStringLiteral("Vhpws = ") + FormatFloat(u"0.000000E+0", fit.VolumeL) +
                 QStringLiteral(" L ± ") + Percent(fit.VolumeError, fit.VolumeL);
    if (fit.Law != TLeakLaw::Seal)
        parts << QStringLiteral("α = ") + FormatFloat(u"0.0000E+0", fit.Alpha) +
                     QStringLiteral(" ± ") + Percent(fit.AlphaError, fit.Alpha);
    if (fit.Law != TLeakLaw::Electrolyte)
        parts << QStringLiteral("seal ") + FormatFloat(u"0.0000E+0", fit.Seal) +
                     QStringLiteral(" ± ") + Percent(fit.SealError, fit.Seal);
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" at ") + Celsius(cellK) +
           QStringLiteral(", misfit ") + FormatFloat(u"0.00E+0", fit.RmsResidualMol) +
           QStringLiteral(" mol over %1 points in %2 stretches between gaps.")
               .arg(fit.Points)
               .arg(fit.Segments) +
           ErrorsText(fit.DurbinWatson);
}

// What the calibration stood on: the grid rows, the range of the pump current and of pO2.
QString Inputs(const std::vector<TBlankRunPoint>& points)
{
    // Seeds both ranges with the first point and reads points.front(), so points must not be
    // empty; it is called only after a fit whose status is Ok.
    double lowestI = points.front().CurrentA, highestI = lowestI;
    double lowestP = points.front().pO2, highestP = lowestP;
    for (const TBlankRunPoint& p : points) {
        lowestI = std::min(lowestI, p.CurrentA);
        highestI = std::max(highestI, p.CurrentA);
        lowestP = std::min(lowestP, p.pO2);
        highestP = std::max(highestP, p.pO2);
    }
    return QStringLiteral("From grid rows %1 to %2: pump current %3 to %4 A, pO2 %5 to %6 atm.")
        .arg(points.front().GridRow)
        .arg(points.back().GridRow)
        .arg(FormatFloat(u"0.000E+0", lowestI), FormatFloat(u"0.000E+0", highestI),
             FormatFloat(u"0.00E+0", lowestP), FormatFloat(u"0.00E+0", highestP));
}

QString Refusal(const TBlankRunFit& fit)
{
    // Each failed status gets its own explanation; Uncertain and NotPositive put the fitted values
    // first, so the operator sees what was rejected.
    switch (fit.Status) {
    case TBlankRunStatus::NoPressureChange:
        return QStringLiteral("The pO2 changed by %1 % within the blank run, less than the %2 % "
                              "a sensor offset of 1 mV makes: the gas volume cannot be told.")
            .arg(FormatFloat(u"0.0", 100 * fit.pO2Change),
                 FormatFloat(u"0.0", 100 * fit.SmallestpO2Change));
    case TBlankRunStatus::NoDrivingForce:
        return QStringLiteral("The pO2 stayed too close to the flush gas: a sensor offset of "
                              "1 mV would change the leak constant by ") +
               FormatFloat(u"0", 100 * fit.OffsetShare) + QStringLiteral(" %.");
    case TBlankRunStatus::Uncertain:
        return FitText(fit, fit.CellK) +
               QStringLiteral(" Refused: a constant is less sure than %1 %. Change the pO2 "
                              "more, or hold longer.")
                   .arg(FormatFloat(u"0", 100 * LargestConstantError));
    case TBlankRunStatus::NotPositive:
        return FitText(fit, fit.CellK) +
               QStringLiteral(" Refused: a constant is not positive. Nothing was stored.");
    case TBlankRunStatus::Undetermined:
        return QStringLiteral("The blank run cannot tell the gas volume and the leak laws apart: "
                              "hold at two or more pO2.");
    // TooFewPoints, and Ok if it ever reaches here, fall through to the shared message after the
    // switch.
    case TBlankRunStatus::TooFewPoints:
    case TBlankRunStatus::Ok:
        break;
    }
    return QStringLiteral("Not enough points of the blank run at this temperature yet.");
}

QString StoredText(const TCellCalibration& c)
{
    return QStringLiteral("The cell's constants are those of the blank run of ") + c.At +
           QStringLiteral(" at ") + Celsius(c.CellK) + QStringLiteral(".");
}

} // namespace

TBlankRunCalibration::TBlankRunCalibration(TExperimentInputs& aInputs, TOxygenContent& aBalance,
                                           QString aSettingsPath, QObject* parent)
    : QObject(parent), fInputs(aInputs), fBalance(aBalance),
      fSettingsPath(std::move(aSettingsPath))
{
}

void TBlankRunCalibration::LoadStored()
{
    // With no stored calibration, the start values, the balance and the text stay as they were.
    const std::optional<TCellCalibration> stored = TSettingsFile(fSettingsPath).CellCalibration();
    if (!stored) return;
    fInputs.SetNumber(TNumberInput::VHPS, stored->HotVolumeL);
    fBalance.SetLeakConstants(stored->LeakAlpha, stored->SealLeak, stored->CellK);
    Say(StoredText(*stored));
}

void TBlankRunCalibration::Calibrate()
{
    const TLeakLaw law = static_cast<TLeakLaw>(fInputs.LeakLaw());
    const std::vector<TBlankRunPoint> points = BlankRunPoints(fBalance.History());
    const TBlankRunFit fit = FitBlankRun(points, law, fInputs.Number(TNumberInput::FGpO2));
    if (fit.Status != TBlankRunStatus::Ok) {
        Say(Refusal(fit));
        return;
    }
    // The calibration temperature is the last point's, the cell's temperature when the run ended.
    const double cellK = points.back().CellK;
    TSettingsFile settings(fSettingsPath);
    // Captured before anything is overwritten, so Undo can restore both the inputs and what the
    // settings file held, including the case where it held no calibration.
    fBefore = {fInputs.Number(TNumberInput::VHPS), fInputs.Number(TNumberInput::LeakAlpha),
               fInputs.Number(TNumberInput::LeakSeal), settings.CellCalibration()};
    // The constant the chosen law does not use is stored as 0, not as whatever the fit gave for
    // it.
    const TCellCalibration stored{fit.VolumeL, law != TLeakLaw::Seal ? fit.Alpha : 0,
                                  law != TLeakLaw::Electrolyte ? fit.Seal : 0, cellK,
                                  QDateTime::currentDateTime().toString(Qt::ISODate)};
    fInputs.SetNumber(TNumberInput::VHPS, stored.HotVolumeL);
    fBalance.SetLeakConstants(stored.LeakAlpha, stored.SealLeak, cellK);
    settings.WriteCellCalibration(stored);
    Say(FitText(fit, cellK) + QStringLiteral(" ") + Inputs(points) +
        QStringLiteral(" Stored as the cell's constants."));
}

void TBlankRunCalibration::Undo()
{
    // Without a calibration since the last undo there is nothing to restore.
    if (!fBefore) return;
    const TBefore before = *fBefore;
    fInputs.SetNumber(TNumberInput::VHPS, before.VolumeL);
    fInputs.SetNumber(TNumberInput::LeakAlpha, before.Alpha);
    fInputs.SetNumber(TNumberInput::LeakSeal, before.Seal);
    TSettingsFile(fSettingsPath).WriteCellCalibration(before.Stored);
    // Cleared so that a second Undo does nothing and Undoable turns false.
    fBefore.reset();
    Say(QStringLiteral("The cell's constants from before the blank run are back."));
}

void TBlankRunCalibration::Say(const QString& aText)
{
    // The text is set before Changed is emitted, so slots that read Text() see the new message.
    fText = aText;
    emit Changed();
}

} // namespace oxtiva
