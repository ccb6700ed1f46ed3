/*
 * Each Refresh gathers the program state, which instrument threads exist and the last good reading
 * times from the experiment, and passes them to TInstrumentAlarm::Update with a delay derived from
 * the data point length. Each change it reports is logged, ended alarms join the list awaiting
 * acknowledgement, and the caption notice is reset from what is still missing.
 */
#include "experiment/instrument_alarm_monitor.h"

#include "experiment/experiment.h"

namespace oxtiva
{

namespace
{

// Neither instrument is read while paused, nor before validation or after the close.
bool InstrumentsRead(TProgramState aState)
{
    // Only these five states count as reading: any state not listed, Paused among them, turns
    // every expectation off.
    switch (aState) {
    case TProgramState::ZeroCurrent:
    case TProgramState::SetVoltage:
    case TProgramState::PIDSet:
    case TProgramState::PIDStep:
    case TProgramState::PPS:
        return true;
    default:
        return false;
    }
}

} // namespace

TInstrumentAlarmMonitor::TInstrumentAlarmMonitor(TExperiment& experiment)
    : fExperiment(experiment)
{
    fLog.SetDestination(experiment.LogDestination());
}

void TInstrumentAlarmMonitor::Acknowledge()
{
    fCleared.clear();
    emit ClearedChanged();
}

std::array<bool, InstrumentCount> TInstrumentAlarmMonitor::ReadingsExpected() const
{
    const bool read = InstrumentsRead(fExperiment.State().ProgramState);
    const TInstrumentThreads& threads = fExperiment.Threads();
    // An instrument is expected only while reading is on and its thread exists.
    return {read && threads.Thread2401 != nullptr, read && threads.Thread2000 != nullptr};
}

void TInstrumentAlarmMonitor::Refresh()
{
    const TSharedState& state = fExperiment.State();
    const auto changes = fAlarm.Update(NowDays(), ReadingsExpected(),
                                       {state.LastGoodReading2401, state.LastGoodReading2000},
                                       AlarmDelaySeconds(state.DataPointLength));
    bool ended = false;
    for (const auto& change : changes) {
        if (!change) continue;
        Log(*change);
        if (change->Raised) continue;
        fCleared.push_back({change->Instrument, change->Since, change->Until, change->ReadAgain});
        ended = true;
    }
    if (ended) emit ClearedChanged();
    fExperiment.Notices().Set(TCaptionNotice::InstrumentAlarm,
                              MissingReadingsText(fAlarm.Missing()));
}

void TInstrumentAlarmMonitor::Log(const TInstrumentAlarm::TChange& aChange)
{
    if (aChange.Raised) {
        TMissingReadings missing;
        // A one-entry missing list gives the log the caption's wording for this instrument alone.
        missing[static_cast<int>(aChange.Instrument)] = aChange.Since;
        fLog.Send(QStringLiteral("Instrument alarm: ") + MissingReadingsText(missing));
        return;
    }
    fLog.Send(QStringLiteral("Instrument alarm cleared: ") + InstrumentName(aChange.Instrument) +
              (aChange.ReadAgain ? QStringLiteral(" reads again")
                                 : QStringLiteral(" is no longer read")));
}

} // namespace oxtiva
