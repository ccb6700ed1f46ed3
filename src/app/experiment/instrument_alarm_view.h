#pragma once

#include "app/window/status_bar.h"
#include "experiment/instrument_alarm.h"

class QPushButton;

namespace oxtiva
{

class TInstrumentAlarmMonitor;

// The instrument pane: the alarm with the bad picture while readings are missing,
// otherwise aUsual.
TStatusText InstrumentPaneStatus(const TMissingReadings& aMissing, const TStatusText& aUsual);

// The trace pane beside the instrument pane shows the ended alarms not yet acknowledged,
// each in full in its tool tip, and the button beside it acknowledges them; both are
// hidden while there is none.
void BindAlarmTrace(TGlyphStatusPane& aTrace, QPushButton& aAcknowledge,
                    TInstrumentAlarmMonitor& aMonitor);

} // namespace oxtiva
