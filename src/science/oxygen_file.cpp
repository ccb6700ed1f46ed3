/*
 * Writes a history's oxygen balance and its isotherm as CSV text. Each file is a head of "#" lines
 * naming the sample and listing each constant with the time it holds from, then a column header,
 * then one line per record or per isotherm point. Head and row are built apart, so a writer can
 * book points as it writes them. WriteOxygenFile hands its text to a sink in pieces of about a
 * megabyte, while the Build functions gather all of it into one array. Content without a history
 * is read as an empty history, which gives the head and no rows.
 */
#include "science/oxygen_file.h"

#include "records/date_time.h"
#include "records/safe_file_name.h"
#include "records/spreadsheet_text.h"
#include "science/oxygen_history.h"
#include "science/oxygen_sensor.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace oxtiva
{

namespace
{

// Each line is UTF-8 and ends in CR LF, the line end of RFC 4180 CSV.
void AppendLine(QByteArray& out, const QString& text)
{
    out.append(text.toUtf8());
    out.append("\r\n");
}

// Round-trip precision and "." whatever the locale.
QString Number(double value)
{
    // NaN and infinities become an empty field, so a value that cannot be computed leaves the cell
    // blank. FloatingPointShortest gives the fewest digits that read back to the same double: 0.1
    // prints as "0.1", not as 0.10000000000000001.
    return std::isfinite(value) ? QString::number(value, 'g', QLocale::FloatingPointShortest)
                                : QString();
}

// With the local clock's offset from UTC at that moment: when summer time ends the local
// hour repeats, and only the offset keeps the column in order and joinable.
QString IsoTime(const TOxygenFileContent& content, double seconds)
{
    // Seconds are turned into days and added to the run's start: 43200 s adds 0.5 day.
    const QDateTime local = ToLocalDateTime(content.RunStartDays + seconds / SecondsPerDay);
    const int offsetMinutes = local.offsetFromUtc() / 60;
    // The sign comes from the offset and the rest from its size: -330 minutes prints "-05:30",
    // with 330 / 60 = 5 and 330 % 60 = 30.
    const int minutes = std::abs(offsetMinutes);
    return local.toString(Qt::ISODateWithMs) + QString::asprintf("%c%02d:%02d",
                                                                 offsetMinutes < 0 ? '-' : '+',
                                                                 minutes / 60, minutes % 60);
}

const TOxygenHistory& HistoryOf(const TOxygenFileContent& content)
{
    // A function-local static stands in for a missing history, so every writer can read through
    // HistoryOf without a null check.
    static const TOxygenHistory empty;
    return content.History ? *content.History : empty;
}

void AppendAbout(QByteArray& out, const TOxygenFileContent& content, const QString& what)
{
    // Sample name and formula pass through OneLineText and SpreadsheetSafeText; SavedAt and
    // DataFileName go in as they are.
    AppendLine(out, QStringLiteral("# ") + what + QStringLiteral(" of ") +
                        SpreadsheetSafeText(OneLineText(content.SampleName)) +
                        QStringLiteral(" (") +
                        SpreadsheetSafeText(OneLineText(content.SampleFormula)) +
                        QStringLiteral("), saved ") +
                        content.SavedAt + QStringLiteral(" with ") + content.DataFileName);
}

QString AlphaLine(const TAlphaCalibration& calibration)
{
    // A NaN CellK marks a calibration that holds at every temperature; otherwise its temperature
    // is printed in kelvin.
    const QString where = std::isnan(calibration.CellK)
                              ? QStringLiteral("at every cell temperature")
                              : QStringLiteral("at Tc = %1 K").arg(Number(calibration.CellK));
    return QStringLiteral("# alpha = %1 mol/(s atm^0.25), leak through the electrolyte %2;")
        .arg(Number(calibration.Alpha), where);
}

// Each constant once with the time from which it holds, and again whenever it changed.
void AppendConstants(QByteArray& out, const TOxygenFileContent& content)
{
    AppendLine(out, QStringLiteral("# R = %1 L atm/(mol K); F = %2 C/mol")
                        .arg(Number(GasConstantLAtm), Number(FaradayConstant)));
    AppendLine(out, QStringLiteral("# alpha between calibrated cell temperatures: ln(alpha) "
                                   "linear in 1/T; outside them the nearest calibration"));
    // Points at the period before, so that each constant is written only where it changed. It is
    // null for the first period, which makes every previous value NaN; NaN equals nothing, so
    // every constant of the first period is written.
    const TConstantsPeriod* before = nullptr;
    for (const TConstantsPeriod& period : HistoryOf(content).ConstantsHistory()) {
        const QString from = QStringLiteral(" from ") + IsoTime(content, period.FromS);
        const TOxygenBalanceConstants& c = period.Constants;
        const TOxygenBalanceConstants* was = before ? &before->Constants : nullptr;
        const struct {
            const char* name;
            double value;
            double previous;
            const char* unit;
        } rows[] = {
            {"Vhp", c.HotVolumeL, was ? was->HotVolumeL : NAN, "L, gas volume of the hot part"},
            {"Vgp", c.GradientVolumeL, was ? was->GradientVolumeL : NAN,
             "L, gas volume of the gradient part"},
            {"Tl", c.ColdEndK, was ? was->ColdEndK : NAN, "K, cold end temperature"},
            {"FGpO2", c.FlushpO2, was ? was->FlushpO2 : NAN, "atm, flush gas pO2"},
            {"k_seal", c.SealLeak, was ? was->SealLeak : NAN, "mol/(s atm), leak through a seal"},
            {"b0", c.b0, was ? was->b0 : NAN, "mol/mol, initial oxygen content"},
            {"n0", c.n0, was ? was->n0 : NAN, "mol of compound"},
            {"bs", c.bs, was ? was->bs : NAN, "mol/mol, nominal stoichiometric oxygen content"},
        };
        // Vhp 0.5 in both periods and Tl 1073 then 1173 write only "# Tl = 1173 ..." for the
        // second period. A constant that is NaN in both periods compares unequal and is written
        // again. alpha is not among these rows; its calibrations follow below.
        for (const auto& row : rows)
            if (!(row.value == row.previous))
                AppendLine(out, QStringLiteral("# %1 = %2 %3;")
                                        .arg(QLatin1String(row.name), Number(row.value),
                                             QLatin1String(row.unit)) +
                                    from);
        // A calibration is written when no calibration of the period before is the same by
        // SameCalibration; in the first period, every one is written.
        for (const TAlphaCalibration& calibration : period.Alpha)
            if (!before || std::none_of(before->Alpha.begin(), before->Alpha.end(),
                                        [&calibration](const TAlphaCalibration& old) {
                                            return SameCalibration(old, calibration);
                                        }))
                AppendLine(out, AlphaLine(calibration) + from);
        before = &period;
    }
}

} // namespace

QString OxygenFileName(const QString& dataFileName)
{
    // Only a lowercase ".csv" is cut, since endsWith is case-sensitive here: "Run.CSV" gives
    // "Run.CSV_oxygen.csv".
    const QString stem = dataFileName.endsWith(u".csv") ? dataFileName.chopped(4) : dataFileName;
    return stem + QStringLiteral("_oxygen.csv");
}

QString IsothermFileName(const QString& dataFileName)
{
    const QString stem = dataFileName.endsWith(u".csv") ? dataFileName.chopped(4) : dataFileName;
    return stem + QStringLiteral("_isotherm.csv");
}

bool WriteOxygenFilesBeside(const QString& dataFilePath, TOxygenFileContent content,
                            QString& errorText)
{
    const QFileInfo dataFile(dataFilePath);
    // content is taken by value, so setting the name leaves the caller's copy as it was.
    content.DataFileName = dataFile.fileName();
    // The && writes the isotherm file only after the oxygen file succeeded. The oxygen file goes
    // out through WriteOxygenFile's pieces; the isotherm file is built whole in memory first.
    return WriteWholeFile(
               dataFile.dir().filePath(OxygenFileName(dataFile.fileName())),
               [&content](const TPieceSink& sink) { return WriteOxygenFile(content, sink); },
               errorText) &&
           WriteWholeFile(dataFile.dir().filePath(IsothermFileName(dataFile.fileName())),
                          BuildIsothermFile(content), errorText);
}

QByteArray BuildOxygenFile(const TOxygenFileContent& content)
{
    QByteArray out;
    // This sink never refuses, so WriteOxygenFile's result is always true here and is not checked.
    WriteOxygenFile(content, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

QByteArray OxygenFileHead(const TOxygenFileContent& content)
{
    QByteArray out;
    AppendAbout(out, content, QStringLiteral("Oxygen balance"));
    AppendConstants(out, content);
    // Fourteen columns, in the order of the fields AppendOxygenRow joins.
    AppendLine(out, QStringLiteral("time,time_s,grid_row,cell_T_C,pO2_atm,current_A,charge_C,"
                                   "gas_mol,leak_mol,released_mol,b,delta,gap,"
                                   "alpha_held_from_T_C"));
    return out;
}

void AppendOxygenRow(QByteArray& out, const TOxygenFileContent& content,
                     const TOxygenRecord& record, std::size_t& period)
{
    const TConstantsHistory& constants = HistoryOf(content).ConstantsHistory();
    const TOxygenPointInput& in = record.Input;
    const TOxygenPointResult& r = record.Result;
    // The mean current is charge over the point's span: 0.6 C over 60 s gives 0.01 A. A zero or
    // negative span gives NaN, an empty field.
    const double span = in.EndS - in.StartS;
    // alpha_held_from_T_C: the calibration alpha is held from, when it lies more than a
    // few kelvin from the point's temperature; empty where alpha was measured near it.
    period = PeriodIndexAt(constants, r.TimeS, period);
    const double heldFromK = AlphaHeldFromK(constants[period].Alpha, in.CellK);
    const QStringList fields = {IsoTime(content, r.TimeS),
                                Number(r.TimeS),
                                record.GridRow >= 0 ? QString::number(record.GridRow) : QString(),
                                Number(in.CellK - ZeroCelsiusK),
                                Number(in.pO2),
                                Number(span > 0 ? in.ChargeC / span : NAN),
                                Number(r.ChargeC),
                                Number(r.GasMol),
                                Number(r.LeakMol),
                                Number(r.ReleasedMol),
                                Number(r.b),
                                Number(r.Delta),
                                r.AfterGap ? QStringLiteral("1") : QStringLiteral("0"),
                                Number(heldFromK - ZeroCelsiusK)};
    AppendLine(out, fields.join(u','));
}

bool WriteOxygenFile(const TOxygenFileContent& content, const TPieceSink& aSink)
{
    // A piece is 1 << 20 = 1,048,576 bytes. The reserve leaves 4096 bytes past it for the row that
    // crosses the threshold.
    constexpr qsizetype Piece = 1 << 20;
    const TOxygenHistory& history = HistoryOf(content);
    QByteArray out = OxygenFileHead(content);
    out.reserve(Piece + 4096);
    std::size_t period = 0;
    for (std::size_t i = 0; i < history.Size(); ++i) {
        AppendOxygenRow(out, content, history.At(i), period);
        if (out.size() >= Piece) {
            // A refused piece stops the write there; no later rows are built.
            if (!aSink(out)) return false;
            out.resize(0);
        }
    }
    // The rest, which may be only the head or nothing, goes in the last call, and its answer is
    // the result.
    return aSink(out);
}

QByteArray IsothermFileHead(const TOxygenFileContent& content)
{
    QByteArray out;
    AppendAbout(out, content, QStringLiteral("Isotherm"));
    AppendConstants(out, content);
    // b, pO2 and the temperature are means over the step's last stability window, b_spread
    // the standard deviation of b; b_final is the b the step was heading for by the
    // exponential of its tail, with its time constant and the change still to come.
    AppendLine(out, QStringLiteral("step,time,time_s,cell_T_C,pO2_atm,b,b_spread,points,delta,"
                                   "b_final,tau_s,b_remaining"));
    return out;
}

void AppendIsothermRow(QByteArray& out, const TOxygenFileContent& content,
                       const TIsothermPoint& point)
{
    const TOxygenHistory& history = HistoryOf(content);
    // The point's record must not have been let go of by ForgetBefore, nor may any record of its
    // window that Content reads.
    const TOxygenRecord& record = history.At(point.Index);
    const TContentSpread b = history.Content(point);
    const QStringList fields = {QString::number(point.Step),
                                IsoTime(content, record.Result.TimeS),
                                Number(record.Result.TimeS),
                                Number(b.CellK - ZeroCelsiusK),
                                Number(b.pO2),
                                Number(b.Mean),
                                Number(b.Spread),
                                QString::number(point.Index - point.First + 1),
                                Number(history.Constants().bs - b.Mean),
                                Number(point.Tail.Final),
                                Number(point.Tail.TauS),
                                Number(point.Tail.Remaining)};
    AppendLine(out, fields.join(u','));
}

QByteArray BuildIsothermFile(const TOxygenFileContent& content)
{
    QByteArray out = IsothermFileHead(content);
    for (const TIsothermPoint& point : HistoryOf(content).Isotherm())
        AppendIsothermRow(out, content, point);
    return out;
}

} // namespace oxtiva
