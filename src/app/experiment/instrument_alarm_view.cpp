/*
 * Chooses the instrument pane's text, preferring the missing-readings alarm over the usual status.
 * It also wires the trace pane and its button to a monitor, so that each ClearedChanged redraws
 * them from the monitor's cleared list.
 */
#include "app/experiment/instrument_alarm_view.h"

#include "experiment/instrument_alarm_monitor.h"

#include <QPushButton>
#include <QStringList>

namespace oxtiva
{

TStatusText InstrumentPaneStatus(const TMissingReadings& aMissing, const TStatusText& aUsual)
{
    // With nothing missing, the usual status is returned unchanged.
    if (!AnyMissing(aMissing)) return aUsual;
    return {MissingReadingsText(aMissing), PictureBad};
}

void BindAlarmTrace(TGlyphStatusPane& aTrace, QPushButton& aAcknowledge,
                    TInstrumentAlarmMonitor& aMonitor)
{
    // The acknowledge connection lasts as long as the monitor, and the redraw connection lasts as
    // long as the trace pane.
    QObject::connect(&aAcknowledge, &QPushButton::clicked, &aMonitor,
                     [&aMonitor] { aMonitor.Acknowledge(); });
    QObject::connect(&aMonitor, &TInstrumentAlarmMonitor::ClearedChanged, &aTrace,
                     [&aTrace, &aAcknowledge, &aMonitor] {
                         const std::vector<TClearedAlarm>& cleared = aMonitor.Cleared();
                         QStringList all;
                         for (const TClearedAlarm& alarm : cleared)
                             all << ClearedAlarmText(alarm);
                         aTrace.SetStatus({AlarmTraceText(cleared), PictureWarning});
                         aTrace.setToolTip(all.join(u'\n'));
                         aTrace.setVisible(!cleared.empty());
                         aAcknowledge.setVisible(!cleared.empty());
                     });
}

} // namespace oxtiva
