/*
 * Watches each instrument for missing readings. A reading is missing when it is expected and
 * neither its expected start nor its last good reading is more recent than the alarm delay.
 * TInstrumentAlarm::Update refreshes the watches on each pass and returns only the transitions: an
 * alarm raised, or one cleared. The free functions turn missing and cleared alarms into the texts
 * the notice and the trace pane show.
 */
#include "experiment/instrument_alarm.h"

#include "records/number_format.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace oxtiva
{

namespace
{

constexpr double ShortestAlarmDelaySeconds = 30;
constexpr int DataPointsWithoutReading = 3;
// Alarms the trace pane names one by one; earlier ones are only counted.
constexpr std::size_t TracedInFull = 3;

QString LocalTimeText(TDateTime aTime)
{
    return FormatDateTime(u"yyyy-mm-dd hh:mm:ss", WallTimeOf(aTime));
}

} // namespace

QString InstrumentName(TInstrument aInstrument)
{
    return aInstrument == TInstrument::SourceMeter2401 ? QStringLiteral("SourceMeter 2401")
                                                       : QStringLiteral("MultiMeter 2000");
}

double AlarmDelaySeconds(double aDataPointLength)
{
    // The delay is three data points but never under 30 s. A 5 s point gives max(30, 15) = 30 s; a
    // 20 s point gives 60 s.
    return std::max(ShortestAlarmDelaySeconds, DataPointsWithoutReading * aDataPointLength);
}

std::optional<TDateTime> MissingReadingsSince(const TReadingWatch& aWatch, TDateTime aNow,
                                              double aDelaySeconds)
{
    if (!aWatch.Expected) return std::nullopt;
    // Counting from the later of the two times means an instrument just expected again is not
    // alarmed over readings from before.
    const TDateTime since = std::max(aWatch.ExpectedSince, aWatch.LastGoodReading);
    // TDateTime differences are in days, so they are converted to seconds. Exactly the delay does
    // not yet alarm.
    if ((aNow - since) * SecondsPerDay > aDelaySeconds) return since;
    return std::nullopt;
}

bool AnyMissing(const TMissingReadings& aMissing)
{
    return std::any_of(aMissing.begin(), aMissing.end(),
                       [](const auto& m) { return m.has_value(); });
}

QString MissingReadingsText(const TMissingReadings& aMissing)
{
    QStringList parts;
    // Instruments are listed in index order, and only those that are missing.
    for (int i = 0; i < InstrumentCount; ++i) {
        if (!aMissing[i]) continue;
        parts << InstrumentName(static_cast<TInstrument>(i)) + QStringLiteral(" since ") +
                     LocalTimeText(*aMissing[i]);
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral("No reading from ") + parts.join(QStringLiteral(", "));
}

QString SilenceDurationText(double aSeconds)
{
    // A negative duration counts as 0; the rest is rounded to whole seconds.
    const auto total = static_cast<long long>(std::llround(std::max(0.0, aSeconds)));
    struct TUnit {
        long long Seconds;
        const char* Name;
    };
    static constexpr TUnit Units[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    // The loop stops before the last unit so next always exists. For 3725 s, the day unit is
    // skipped, then 3725 / 3600 = 1 and 3725 % 3600 / 60 = 2, giving "1 h 2 min". Anything under
    // 60 s falls through to "%1 s".
    for (std::size_t i = 0; i + 1 < std::size(Units); ++i) {
        if (total < Units[i].Seconds) continue;
        const TUnit& next = Units[i + 1];
        const long long rest = total % Units[i].Seconds / next.Seconds;
        return QStringLiteral("%1 %2 %3 %4")
            .arg(total / Units[i].Seconds)
            .arg(QLatin1String(Units[i].Name))
            .arg(rest)
            .arg(QLatin1String(next.Name));
    }
    return QStringLiteral("%1 s").arg(total);
}

QString ClearedAlarmText(const TClearedAlarm& aAlarm)
{
    return InstrumentName(aAlarm.Instrument) + QStringLiteral(" silent from ") +
           LocalTimeText(aAlarm.Since) + QStringLiteral(" for ") +
           SilenceDurationText((aAlarm.Cleared - aAlarm.Since) * SecondsPerDay) +
           (aAlarm.ReadAgain ? QStringLiteral(", reads again")
                             : QStringLiteral(", then no longer read"));
}

QString AlarmTraceText(const std::vector<TClearedAlarm>& aAlarms)
{
    QStringList parts;
    // Walks from the back, so the newest alarms are named first.
    for (auto it = aAlarms.rbegin();
         it != aAlarms.rend() && std::size_t(parts.size()) < TracedInFull; ++it)
        parts << ClearedAlarmText(*it);
    // With 5 alarms, the 3 newest are named and then "and 2 earlier".
    if (aAlarms.size() > TracedInFull)
        parts << QStringLiteral("and %1 earlier").arg(aAlarms.size() - TracedInFull);
    return parts.join(QStringLiteral("; "));
}

std::array<std::optional<TInstrumentAlarm::TChange>, InstrumentCount>
TInstrumentAlarm::Update(TDateTime aNow, const std::array<bool, InstrumentCount>& aExpected,
                         const std::array<TDateTime, InstrumentCount>& aLastGoodReading,
                         double aDelaySeconds)
{
    std::array<std::optional<TChange>, InstrumentCount> changes;
    for (int i = 0; i < InstrumentCount; ++i) {
        TReadingWatch& watch = fWatches[i];
        // ExpectedSince moves only when expectation turns on, not on every pass while it holds.
        if (aExpected[i] && !watch.Expected) watch.ExpectedSince = aNow;
        watch.Expected = aExpected[i];
        watch.LastGoodReading = aLastGoodReading[i];
        const std::optional<TDateTime> missing = MissingReadingsSince(watch, aNow, aDelaySeconds);
        const auto instrument = static_cast<TInstrument>(i);
        // A raise carries the time the silence is counted from.
        if (missing && !fMissing[i])
            changes[i] = TChange{instrument, true, *missing};
        else if (!missing && fMissing[i]) {
            // A good reading newer than the alarm's start means the instrument reads again, and
            // that reading ends the silence. Otherwise expectation was dropped and the silence
            // ends now.
            const bool readAgain = watch.LastGoodReading > *fMissing[i];
            changes[i] = TChange{instrument, false, *fMissing[i], readAgain,
                                 readAgain ? watch.LastGoodReading : aNow};
        }
        fMissing[i] = missing;
    }
    return changes;
}

} // namespace oxtiva
