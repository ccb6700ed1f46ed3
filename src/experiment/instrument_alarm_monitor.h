#pragma once

#include "experiment/instrument_alarm.h"
#include "records/logging.h"

#include <QObject>

namespace oxtiva
{

class TExperiment;

// Watches the instruments for good readings: the caption notice while an alarm holds, and
// one log line as each alarm begins and ends. An alarm that ended is kept until the
// operator acknowledges it: whoever was away while it held would otherwise never learn of
// it. A window shows the alarms in its status bar.
class TInstrumentAlarmMonitor : public QObject
{
    Q_OBJECT

  public:
    explicit TInstrumentAlarmMonitor(TExperiment& experiment);

    // One look, at each refresh of the status bar.
    void Refresh();
    // Since when each instrument's readings are missing, as of the last look.
    const TMissingReadings& Missing() const { return fAlarm.Missing(); }

    // The ended alarms not yet acknowledged, the oldest first.
    const std::vector<TClearedAlarm>& Cleared() const { return fCleared; }
    void Acknowledge();
    // Whether each instrument should be giving readings now.
    std::array<bool, InstrumentCount> ReadingsExpected() const;

  signals:
    // An alarm ended, or the operator acknowledged the ended ones.
    void ClearedChanged();

  private:
    void Log(const TInstrumentAlarm::TChange& aChange);

    TExperiment& fExperiment;
    TInstrumentAlarm fAlarm;
    std::vector<TClearedAlarm> fCleared;
    TLogger fLog{QStringLiteral("Form"), true};
};

} // namespace oxtiva
