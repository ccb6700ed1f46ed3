/*
 * Keeps the pump limits in step with what the SourceMeter confirms, and polls the pump thread four
 * times a second. An edit of either limit input, once the SourceMeter is validated, becomes a
 * request to the pump thread. Each poll passes on the thread's notices, then its answer to the
 * request, then any compliance change. An answer applies the confirmed limits to the PID and, if
 * refused, writes them back into the inputs under fRestoring, so that write is not sent out again
 * as a fresh request.
 */
#include "experiment/pump_limits_control.h"

#include "experiment/experiment.h"
#include "instruments/thread2401.h"

#include <QStringList>

namespace oxtiva
{

namespace
{

constexpr int PollMs = 250;

bool IsLimit(TNumberInput aInput)
{
    return aInput == TNumberInput::PumpCurrentLimit || aInput == TNumberInput::PumpVoltageLimit;
}

TPumpLimits InputLimits(const TExperimentInputs& aInputs)
{
    return {aInputs.Number(TNumberInput::PumpCurrentLimit),
            aInputs.Number(TNumberInput::PumpVoltageLimit)};
}

} // namespace

TPumpLimitsControl::TPumpLimitsControl(TExperiment& experiment)
    : fExperiment(experiment)
{
    fLog.SetDestination(experiment.LogDestination());
    // Only the two limit inputs are watched; any other number changing leaves the pump alone.
    connect(&experiment.Inputs(), &TExperimentInputs::NumberChanged, this,
            [this](TNumberInput input) {
                if (IsLimit(input)) LimitEdited();
            });
    connect(&fTimer, &QTimer::timeout, this, &TPumpLimitsControl::Poll);
    fTimer.start(PollMs);
}

void TPumpLimitsControl::Apply(const TPumpLimits& aLimits)
{
    fExperiment.State().PID.SetCurrentLimit(aLimits.CurrentA);
    emit LimitsApplied(aLimits);
}

TThread2401* TPumpLimitsControl::Pump() const { return fExperiment.Threads().Thread2401.get(); }

// Before validation the inputs only hold what the validation will send.
void TPumpLimitsControl::LimitEdited()
{
    // fRestoring is set while ShowLimitsAnswer writes the held limits back into the inputs;
    // without it, that write would come back here and send them again as a new request.
    if (fRestoring || !fExperiment.Validation().Validated(TInstrument::SourceMeter2401) ||
        !Pump())
        return;
    Pump()->RequestLimits(InputLimits(fExperiment.Inputs()));
    fAnswerText = QStringLiteral("Sending the new limits to the SourceMeter…");
    fAnswerRefused = false;
    emit TextChanged();
}

void TPumpLimitsControl::Poll()
{
    // This guard also covers ShowLimitsAnswer and ShowCompliance, which call Pump() without
    // checking it.
    if (!Pump()) return;
    for (const QString& notice : Pump()->TakeNotices())
        Tell(notice, false);
    ShowLimitsAnswer();
    ShowCompliance();
}

void TPumpLimitsControl::ShowLimitsAnswer()
{
    const auto answer = Pump()->TakeLimitsAnswer();
    if (!answer) return;
    const TPumpLimits held = Pump()->ConfirmedLimits();
    // The confirmed limits go to the PID whether the request was taken or refused, so the PID
    // always follows what the instrument holds.
    Apply(held);
    if (!answer->Taken) {
        fRestoring = true;
        fExperiment.Inputs().SetNumber(TNumberInput::PumpCurrentLimit, held.CurrentA);
        fExperiment.Inputs().SetNumber(TNumberInput::PumpVoltageLimit, held.VoltageV);
        fRestoring = false;
    }
    Tell(answer->Text, !answer->Taken);
}

void TPumpLimitsControl::ShowCompliance()
{
    const TCompliance compliance = Pump()->Compliance();
    const QString text = compliance == TCompliance::None
                             ? QString()
                             : QStringLiteral("SourceMeter in compliance: ") +
                                   ComplianceText(compliance, Pump()->ConfirmedLimits());
    // Only a change is logged and signalled, so a compliance that lasts many polls is told once,
    // and its end once.
    if (text == fComplianceText) return;
    fLog.Send(text.isEmpty() ? QStringLiteral("SourceMeter no longer in compliance") : text);
    fComplianceText = text;
    emit TextChanged();
}

void TPumpLimitsControl::Tell(const QString& text, bool refused)
{
    fLog.Send(text);
    fExperiment.Validation().AppendLine(text);
    fAnswerText = text;
    fAnswerRefused = refused;
    emit TextChanged();
}

QString TPumpLimitsControl::Text() const
{
    QStringList lines;
    // An empty part adds no line, so with neither answer nor compliance the text is empty.
    if (!fAnswerText.isEmpty()) lines << fAnswerText;
    if (!fComplianceText.isEmpty()) lines << fComplianceText;
    return lines.join(QLatin1Char('\n'));
}

} // namespace oxtiva
