#pragma once

#include "instruments/smu_setup_check.h"
#include "records/logging.h"

#include <QObject>
#include <QTimer>

namespace oxtiva
{

class TExperiment;
class TThread2401;

// The pump limits held by what the SourceMeter confirms. Validation sets them up and reads
// them back; a change of the limit inputs while the SourceMeter is validated goes to the
// pump thread, which sends and reads them back, and only once the instrument holds them
// does the PID follow (and whoever bounds the set current and the set voltage by them); a
// change it does not take puts the inputs back to the limits that hold and says why. What
// the pump thread reports of its set-up (an instrument found switched off and on, set up
// again) goes to the validation's lines and the log, and a reading at a protection level
// is told for as long as it lasts.
class TPumpLimitsControl : public QObject
{
    Q_OBJECT

  public:
    explicit TPumpLimitsControl(TExperiment& experiment);

    // The limits the SourceMeter holds now are the limits in force.
    void Apply(const TPumpLimits& aLimits);

    // The newest word on the limits or the set-up, and the compliance while it lasts, one
    // line each; alarming while the newest word is a refusal or compliance holds.
    QString Text() const;
    bool Alarming() const { return fAnswerRefused || !fComplianceText.isEmpty(); }

  signals:
    void LimitsApplied(const oxtiva::TPumpLimits& limits);
    void TextChanged();

  private:
    TThread2401* Pump() const;
    void LimitEdited();
    void Poll();
    void ShowLimitsAnswer();
    void ShowCompliance();
    void Tell(const QString& text, bool refused);

    TExperiment& fExperiment;
    QTimer fTimer;
    bool fRestoring = false;
    QString fAnswerText;
    bool fAnswerRefused = false;
    QString fComplianceText;
    TLogger fLog{QStringLiteral("Form"), true};
};

} // namespace oxtiva
