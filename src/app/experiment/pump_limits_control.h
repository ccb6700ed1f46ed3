#pragma once

#include "instruments/smu_setup_check.h"
#include "records/logging.h"

#include <QObject>
#include <QTimer>

class QLabel;

namespace oxtiva
{

class TfrmOxtiva;
class TThread2401;

// The pump limits held by what the SourceMeter confirms. Validation sets them up and reads
// them back; a change of the limit edits while the SourceMeter is validated goes to the
// pump thread, which sends and reads them back, and only once the instrument holds them do
// the PID and the set-current and set-voltage edits follow; a change it does not take puts
// the edits back to the limits that hold and says why under them ("LabelPumpLimits").
// What the pump thread reports of its set-up (an instrument found switched off and on, set
// up again) goes to the validation memo and the log, and a reading at a protection level
// shows under the limits for as long as it lasts.
class TPumpLimitsControl : public QObject
{
  public:
    explicit TPumpLimitsControl(TfrmOxtiva& window);

    QLabel* Label() const { return fLabel; }

  private:
    TThread2401* Pump() const;
    void LimitEdited();
    void Poll();
    void ShowLimitsAnswer();
    void ShowCompliance();
    void Tell(const QString& text, bool refused);
    void ShowLabel();

    TfrmOxtiva& fWindow;
    QLabel* fLabel = nullptr;
    QTimer fTimer;
    bool fRestoring = false;
    QString fAnswerText;
    bool fAnswerRefused = false;
    QString fComplianceText;
    TLogger fLog{QStringLiteral("Form"), true};
};

// The limits in the window: the PID's current limit and the bounds of the set-current
// (µA) and set-voltage (mV) edits follow the limits the SourceMeter holds.
void ApplyPumpLimits(TfrmOxtiva& window, const TPumpLimits& limits);

} // namespace oxtiva
