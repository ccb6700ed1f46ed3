/*
 * Turns balance events into text fields and back, and does to a history what each event records.
 * The first field names the event's kind. Numbers are written by Exact and read by ReadExact,
 * which take the same forms: shortest full-precision text, "inf" and "-inf", and an empty field
 * for NaN. Parsers check the field count first and return nullopt on any field that does not read.
 * ApplyBalanceEvent calls the TOxygenHistory method that matches each kind; clock events change
 * nothing there.
 */
#include "science/oxygen_journal.h"

#include "science/oxygen_history.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace oxtiva
{

namespace
{

constexpr char PointKind[] = "point";
constexpr char ConstantsKind[] = "constants";
constexpr char StepKind[] = "step";
constexpr char ClockKind[] = "clock";

// Shortest text that reads back to the same double; infinities as "inf" and "-inf".
QString Exact(double value)
{
    // NaN is written as an empty field, which ReadExact turns back into a quiet NaN.
    if (std::isnan(value)) return {};
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool ReadExact(const QString& text, double& value)
{
    if (text.isEmpty()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // Only these two spellings are read as infinities, the same two that Exact writes.
    if (text == QLatin1String("inf") || text == QLatin1String("-inf")) {
        value = text.startsWith(u'-') ? -INFINITY : INFINITY;
        return true;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

// The constants in a fixed order, for Set and Change.
void AppendConstants(QStringList& fields, const TOxygenBalanceConstants& c)
{
    // The order must match the pointers in ReadConstants one for one. LeakAlpha is the fourth
    // value here.
    for (const double value : {c.HotVolumeL, c.GradientVolumeL, c.ColdEndK, c.LeakAlpha,
                               c.SealLeak, c.FlushpO2, c.b0, c.n0, c.bs})
        fields << Exact(value);
}
constexpr int ConstantsFields = 9;

// at is the index of the first constant; the caller must hold at + 9 fields. ParseConstants passes
// 5, after kind, subkind, FromS, CellK and WholeRun.
bool ReadConstants(const QStringList& fields, int at, TOxygenBalanceConstants& c)
{
    double* const values[] = {&c.HotVolumeL, &c.GradientVolumeL, &c.ColdEndK,
                              &c.LeakAlpha,  &c.SealLeak,        &c.FlushpO2,
                              &c.b0,         &c.n0,              &c.bs};
    for (int i = 0; i < ConstantsFields; ++i)
        if (!ReadExact(fields[at + i], *values[i])) return false;
    return true;
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

struct TFieldsOf {
    QStringList operator()(const TBalancePointEvent& e) const
    {
        const TOxygenPointInput& in = e.Input;
        // Eleven fields, the count ParsePoint checks for.
        return {QLatin1String(PointKind),    QString::number(e.GridRow), Exact(in.StartS),
                Exact(in.EndS),              Exact(in.ChargeC),          Exact(in.CellK),
                Exact(in.pO2),               Exact(in.MeanChargeC),      Exact(in.LongestUnmeasuredS),
                Flag(in.AfterPause),         Flag(e.Steady)};
    }
    QStringList operator()(const TBalanceConstantsEvent& e) const
    {
        // Indexed by the enum's value, so this order must follow TConstantsEventKind: Set, Change,
        // WholeRun.
        const char* kinds[] = {"set", "change", "wholerun"};
        // FromS, CellK, WholeRun and the constants are written for every kind, even kinds that do
        // not use them, so each constants line has 14 fields.
        QStringList fields{QLatin1String(ConstantsKind),
                           QLatin1String(kinds[static_cast<int>(e.Kind)]), Exact(e.FromS),
                           Exact(e.CellK), Flag(e.WholeRun)};
        AppendConstants(fields, e.Constants);
        return fields;
    }
    QStringList operator()(const TBalanceStepEvent& e) const
    {
        return {QLatin1String(StepKind), QString::number(e.Step), Exact(e.WindowS),
                Exact(e.StepStartS)};
    }
    QStringList operator()(const TBalanceClockEvent& e) const
    {
        return {QLatin1String(ClockKind), Exact(e.RunStartDays)};
    }
};

std::optional<TBalanceEvent> ParsePoint(const QStringList& f)
{
    TBalancePointEvent e;
    TOxygenPointInput& in = e.Input;
    bool ok = f.size() == 11;
    // GridRow -1 reads back as -1.
    if (ok) e.GridRow = f[1].toInt(&ok);
    if (!ok || !ReadExact(f[2], in.StartS) || !ReadExact(f[3], in.EndS) ||
        !ReadExact(f[4], in.ChargeC) || !ReadExact(f[5], in.CellK) || !ReadExact(f[6], in.pO2) ||
        !ReadExact(f[7], in.MeanChargeC) || !ReadExact(f[8], in.LongestUnmeasuredS))
        return std::nullopt;
    // Any text other than "1" reads as false.
    in.AfterPause = f[9] == QLatin1String("1");
    e.Steady = f[10] == QLatin1String("1");
    return e;
}

std::optional<TBalanceEvent> ParseConstants(const QStringList& f)
{
    // 5 leading fields and 9 constants make 14.
    if (f.size() != 5 + ConstantsFields) return std::nullopt;
    TBalanceConstantsEvent e;
    if (f[1] == QLatin1String("set"))
        e.Kind = TConstantsEventKind::Set;
    else if (f[1] == QLatin1String("change"))
        e.Kind = TConstantsEventKind::Change;
    else if (f[1] == QLatin1String("wholerun"))
        e.Kind = TConstantsEventKind::WholeRun;
    else
        return std::nullopt;
    if (!ReadExact(f[2], e.FromS) || !ReadExact(f[3], e.CellK) ||
        !ReadConstants(f, 5, e.Constants))
        return std::nullopt;
    e.WholeRun = f[4] == QLatin1String("1");
    return e;
}

} // namespace

QStringList BalanceEventFields(const TBalanceEvent& aEvent)
{
    return std::visit(TFieldsOf{}, aEvent);
}

std::optional<TBalanceEvent> ParseBalanceEvent(const QStringList& aFields)
{
    if (aFields.isEmpty()) return std::nullopt;
    const QString& kind = aFields.front();
    if (kind == QLatin1String(PointKind)) return ParsePoint(aFields);
    if (kind == QLatin1String(ConstantsKind)) return ParseConstants(aFields);
    // A step line must have exactly 4 fields; any other count falls through to nullopt.
    if (kind == QLatin1String(StepKind) && aFields.size() == 4) {
        TBalanceStepEvent e;
        bool ok = false;
        e.Step = aFields[1].toInt(&ok);
        if (ok && ReadExact(aFields[2], e.WindowS) && ReadExact(aFields[3], e.StepStartS))
            return e;
    }
    if (kind == QLatin1String(ClockKind) && aFields.size() == 2) {
        TBalanceClockEvent e;
        if (ReadExact(aFields[1], e.RunStartDays)) return e;
    }
    // An unknown kind or a wrong field count for a step or clock line ends here.
    return std::nullopt;
}

void ApplyBalanceEvent(TOxygenHistory& aHistory, const TBalanceEvent& aEvent)
{
    if (const auto* point = std::get_if<TBalancePointEvent>(&aEvent)) {
        aHistory.Add(point->Input, point->Steady, point->GridRow);
    } else if (const auto* c = std::get_if<TBalanceConstantsEvent>(&aEvent)) {
        switch (c->Kind) {
        case TConstantsEventKind::Set:
            aHistory.SetConstants(c->Constants);
            break;
        case TConstantsEventKind::Change:
            aHistory.ChangeConstants(c->Constants, c->FromS, c->CellK, c->WholeRun);
            break;
        // Takes no values from the event: the history applies its own newest constants.
        case TConstantsEventKind::WholeRun:
            aHistory.ApplyToWholeRun();
            break;
        }
    } else if (const auto* step = std::get_if<TBalanceStepEvent>(&aEvent)) {
        // MarkStepCompleted returns false when there is no point yet; that result is ignored here.
        aHistory.MarkStepCompleted(step->Step, step->WindowS, step->StepStartS);
    }
}

} // namespace oxtiva
