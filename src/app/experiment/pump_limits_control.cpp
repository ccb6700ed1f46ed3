/*
 * Keeps the SourceMeter's pump limits in line with the two limit edits. A timer polls the 2401
 * thread every 250 ms, once the thread exists, for notices, the answer to the last limits request
 * and the compliance state. A label added below GroupBox13 shows the newest answer and any
 * compliance, in red when the answer was refused or the SourceMeter is in compliance. An edit
 * sends new limits only after the SMU is validated. A refused answer puts the edits back to the
 * confirmed limits, with fRestoring set so that those setValue calls send nothing.
 */
#include "app/experiment/pump_limits_control.h"

#include "app/experiment/instrument_validation.h"
#include "app/main_window.h"
#include "app/window/numeric_edits.h"
#include "instruments/thread2401.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

namespace oxtiva
{

namespace
{

constexpr int PollMs = 250;

TPumpLimits EditedLimits(const TfrmOxtiva& w)
{
    return {w.RtDoubleEditPumpCurrentLimit->value(), w.RtDoubleEditPumpVoltageLimit->value()};
}

} // namespace

// Carries confirmed limits to the PID's current limit and to the ranges of the current and voltage
// edits.
void ApplyPumpLimits(TfrmOxtiva& window, const TPumpLimits& limits)
{
    window.State().PID.SetCurrentLimit(limits.CurrentA);
    // Example: 0.0025 A times 1e6 gives 2500 µA, so the current edit ranges from −2500 to 2500;
    // 1.5 V gives 1500 mV.
    const int microamperes = LimitInWholeUnits(limits.CurrentA, 1e6);
    const int millivolts = LimitInWholeUnits(limits.VoltageV, 1e3);
    window.RtIntegerEditCurrentmA->SetLimits(-microamperes, microamperes);
    window.RtIntegerEditSetVoltage->SetLimits(-millivolts, millivolts);
}

TPumpLimitsControl::TPumpLimitsControl(TfrmOxtiva& window) : QObject(&window), fWindow(window)
{
    fLabel = new QLabel;
    fLabel->setObjectName(QStringLiteral("LabelPumpLimits"));
    fLabel->setWordWrap(true);
    // The label takes a new bottom row spanning every column; if the layout is not a grid, the
    // label is not placed.
    if (auto* grid = qobject_cast<QGridLayout*>(window.GroupBox13->layout()))
        grid->addWidget(fLabel, grid->rowCount(), 0, 1, grid->columnCount());
    for (TRtDoubleEdit* edit :
         {window.RtDoubleEditPumpCurrentLimit, window.RtDoubleEditPumpVoltageLimit})
        connect(edit, &TRtDoubleEdit::valueChanged, this, &TPumpLimitsControl::LimitEdited);
    connect(&fTimer, &QTimer::timeout, this, &TPumpLimitsControl::Poll);
    fTimer.start(PollMs);
}

// Before validation the edits only hold what the validation will send.
TThread2401* TPumpLimitsControl::Pump() const
{
    return fWindow.Experiment().Threads().Thread2401.get();
}

void TPumpLimitsControl::LimitEdited()
{
    // fRestoring is set while refused limits are being put back, so those value changes do not
    // send a new request.
    if (fRestoring || !fWindow.CheckBoxSMUValidated->isChecked() || !Pump()) return;
    const TPumpLimits limits = EditedLimits(fWindow);
    Pump()->RequestLimits(limits);
    fAnswerText = QStringLiteral("Sending the new limits to the SourceMeter…");
    fAnswerRefused = false;
    ShowLabel();
}

void TPumpLimitsControl::Poll()
{
    // Before validation starts the thread, polling does nothing.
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
    ApplyPumpLimits(fWindow, held);
    // A refused request puts the edits back to what the SourceMeter holds.
    if (!answer->Taken) {
        fRestoring = true;
        fWindow.RtDoubleEditPumpCurrentLimit->setValue(held.CurrentA);
        fWindow.RtDoubleEditPumpVoltageLimit->setValue(held.VoltageV);
        fRestoring = false;
    }
    Tell(answer->Text, !answer->Taken);
}

void TPumpLimitsControl::ShowCompliance()
{
    const TCompliance compliance = Pump()->Compliance();
    const QString text =
        compliance == TCompliance::None
            ? QString()
            : QStringLiteral("SourceMeter in compliance: ") +
                  ComplianceText(compliance, Pump()->ConfirmedLimits());
    // Logs and redraws only when the compliance text changes, not on every 250 ms poll.
    if (text == fComplianceText) return;
    fLog.Send(text.isEmpty() ? QStringLiteral("SourceMeter no longer in compliance") : text);
    fComplianceText = text;
    ShowLabel();
}

// The newest word on the limits or the set-up, and the compliance while it lasts.
void TPumpLimitsControl::Tell(const QString& text, bool refused)
{
    fLog.Send(text);
    fWindow.MemoConfLog->appendPlainText(text);
    fAnswerText = text;
    fAnswerRefused = refused;
    ShowLabel();
}

void TPumpLimitsControl::ShowLabel()
{
    QStringList lines;
    if (!fAnswerText.isEmpty()) lines << fAnswerText;
    if (!fComplianceText.isEmpty()) lines << fComplianceText;
    fLabel->setText(lines.join(QLatin1Char('\n')));
    const bool alarming = fAnswerRefused || !fComplianceText.isEmpty();
    fLabel->setStyleSheet(alarming ? QStringLiteral("color: red") : QString());
}

} // namespace oxtiva
