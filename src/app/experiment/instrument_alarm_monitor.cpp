/*
 * On each refresh, passes the alarm the time, which instruments should be delivering readings,
 * their last good reading times and a delay derived from the data point length. Each raised or
 * cleared change is logged. Only cleared alarms are kept, for the trace pane, until the operator
 * acknowledges them. Every refresh also sets the caption notice and returns the instrument pane's
 * status.
 */
#include "app/experiment/instrument_alarm_monitor.h"

#include "app/main_window.h"
#include "app/window/window_caption.h"
#include "instruments/thread2000.h"
#include "instruments/thread2401.h"

#include <QPushButton>
#include <QStringList>

namespace oxtiva
{

namespace
{

// Neither instrument is read while paused, nor before validation or after the close.
bool InstrumentsRead(TProgramState aState)
{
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

TInstrumentAlarmMonitor::TInstrumentAlarmMonitor(TfrmOxtiva& window) : fWindow(window)
{
    fLog.SetDestination(window.LogDestination());
    QObject::connect(fWindow.ButtonAcknowledgeAlarm, &QPushButton::clicked,
                     fWindow.ButtonAcknowledgeAlarm, [this] { Acknowledge(); });
}

void TInstrumentAlarmMonitor::Acknowledge()
{
    // Acknowledging drops every kept alarm, and ShowTrace then hides the pane and the button.
    fCleared.clear();
    ShowTrace();
}

void TInstrumentAlarmMonitor::ShowTrace()
{
    const bool any = !fCleared.empty();
    QStringList all;
    for (const TClearedAlarm& alarm : fCleared)
        all << ClearedAlarmText(alarm);
    fWindow.GlyphStatusAlarmTrace->SetStatus({AlarmTraceText(fCleared), PictureWarning});
    fWindow.GlyphStatusAlarmTrace->setToolTip(all.join(u'\n'));
    fWindow.GlyphStatusAlarmTrace->setVisible(any);
    fWindow.ButtonAcknowledgeAlarm->setVisible(any);
}

std::array<bool, InstrumentCount> TInstrumentAlarmMonitor::ReadingsExpected() const
{
    const bool read = InstrumentsRead(fWindow.State().ProgramState);
    const TInstrumentThreads& threads = fWindow.Experiment().Threads();
    // The order is the 2401 first, then the 2000, the same order as the reading pair passed to
    // Update.
    return {read && threads.Thread2401 != nullptr, read && threads.Thread2000 != nullptr};
}

TStatusText TInstrumentAlarmMonitor::Refresh()
{
    const TSharedState& state = fWindow.State();
    const auto changes = fAlarm.Update(NowDays(), ReadingsExpected(),
                                       {state.LastGoodReading2401, state.LastGoodReading2000},
                                       AlarmDelaySeconds(state.DataPointLength));
    bool ended = false;
    for (const auto& change : changes) {
        // An empty entry means this instrument's alarm did not change on this pass.
        if (!change) continue;
        Log(*change);
        // Raised alarms are only logged; only ended ones enter the trace.
        if (change->Raised) continue;
        fCleared.push_back({change->Instrument, change->Since, change->Until, change->ReadAgain});
        ended = true;
    }
    if (ended) ShowTrace();
    // The notice is rewritten on every refresh from what is missing now, so it clears itself once
    // readings return.
    fWindow.Caption().SetNotice(TCaptionNotice::InstrumentAlarm,
                                MissingReadingsText(fAlarm.Missing()));
    return InstrumentPaneStatus(fAlarm.Missing(), InstrumentStatus(state.ProgramState));
}

void TInstrumentAlarmMonitor::Log(const TInstrumentAlarm::TChange& aChange)
{
    if (aChange.Raised) {
        TMissingReadings missing;
        // Only this instrument's entry is set, so the logged text names just the alarm that was
        // raised.
        missing[static_cast<int>(aChange.Instrument)] = aChange.Since;
        fLog.Send(QStringLiteral("Instrument alarm: ") + MissingReadingsText(missing));
        return;
    }
    fLog.Send(QStringLiteral("Instrument alarm cleared: ") + InstrumentName(aChange.Instrument) +
              (aChange.ReadAgain ? QStringLiteral(" reads again")
                                 : QStringLiteral(" is no longer read")));
}

} // namespace oxtiva
