#include "app/experiment/control_state_view.h"

#include "app/window/numeric_edits.h"
#include "experiment/control_cycle.h"
#include "experiment/experiment.h"

#include <QEvent>
#include <QMessageBox>
#include <QRadioButton>

namespace oxtiva
{

namespace
{
// The states the operator chooses with the radio buttons, in the buttons' order.
constexpr TProgramState ChoosableStates[] = {TProgramState::Paused,     TProgramState::ZeroCurrent,
                                             TProgramState::SetVoltage, TProgramState::PIDSet,
                                             TProgramState::PIDStep,    TProgramState::PPS};
} // namespace

TControlStateView::TControlStateView(TStateControls controls, TExperiment& experiment,
                                     TControlCycle& cycle)
    : QObject(controls.DialogParent), fControls(controls), fExperiment(experiment), fCycle(cycle)
{
    for (QRadioButton* button : fControls.Buttons) {
        connect(button, &QRadioButton::clicked, this, &TControlStateView::RadioButtonModeOffClick);
        button->installEventFilter(this);
    }
    connect(&cycle, &TControlCycle::StateTakenWithoutChoice, this,
            &TControlStateView::ShowTakenState);
}

// A keyboard choice runs the confirmation on the click that the arrow key produces and
// again on the key release; the second run finds the state already matching.
bool TControlStateView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease && qobject_cast<QRadioButton*>(watched) &&
        fHandlersAttached)
        ChangeModeConfirm();
    return QObject::eventFilter(watched, event);
}

void TControlStateView::RadioButtonModeOffClick()
{
    if (!fHandlersAttached) return;
    // A click on the running state changes nothing, yet it answers an ended program's
    // notice: the zero current the program fell back to is now the operator's choice.
    const TSharedState& state = fExperiment.State();
    if (state.ProgramState != TProgramState::ToExit &&
        StateOf(SelectedButton()) == state.ProgramState)
        fExperiment.Notices().Clear(TCaptionNotice::StepProgram);
    ChangeModeConfirm();
}

QRadioButton* TControlStateView::ButtonOf(TProgramState state) const
{
    for (std::size_t i = 0; i < std::size(ChoosableStates); ++i)
        if (ChoosableStates[i] == state) return fControls.Buttons[i];
    return fControls.Buttons[0];
}

// The edit whose value a state runs on, if any.
const TNumericEdit* TControlStateView::EditOf(TProgramState state) const
{
    switch (state) {
    case TProgramState::ZeroCurrent:
        return fControls.CurrentEdit;
    case TProgramState::SetVoltage:
        return fControls.VoltageEdit;
    case TProgramState::PIDSet:
        return fControls.SetpointEdit;
    default:
        return nullptr;
    }
}

TProgramState TControlStateView::StateOf(const QRadioButton* button) const
{
    for (TProgramState state : ChoosableStates)
        if (ButtonOf(state) == button) return state;
    return TProgramState::Paused;
}

QRadioButton* TControlStateView::SelectedButton() const
{
    for (QRadioButton* button : fControls.Buttons)
        if (button->isChecked()) return button;
    return ButtonOf(TProgramState::Paused);
}

// Selecting a radio button from code behaves like the operator's click on it: it runs the
// confirmation again, but only when the selection really changes.
void TControlStateView::SelectAsClick(QRadioButton* button)
{
    if (button->isChecked()) return;
    button->setChecked(true);
    if (fHandlersAttached) ChangeModeConfirm();
}

// The experiment changed the state itself: the button follows, and nothing is asked.
void TControlStateView::ShowTakenState(TProgramState state)
{
    fHandlersAttached = false;
    ButtonOf(state)->setChecked(true);
    fHandlersAttached = true;
}

bool TControlStateView::Confirm(const QString& question)
{
    // Modal, but the cycle's timer keeps firing: the cycle goes on in the previous state
    // until the operator answers.
    QWidget* parent = fControls.DialogParent;
    return QMessageBox::question(parent, parent->windowTitle(), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TControlStateView::ChangeModeConfirm()
{
    const TSharedState& state = fExperiment.State();
    // Once the close is confirmed the threads are being stopped; no click may undo that.
    if (state.ProgramState == TProgramState::ToExit) return;
    if (!fExperiment.Validation().BothValidated()) {
        SelectAsClick(ButtonOf(TProgramState::Paused));
        return;
    }
    QRadioButton* selected = SelectedButton();
    const TProgramState chosen = StateOf(selected);
    // Choosing the running state again is no change: a state row would end the relative-
    // change run (and hold up a step program's advance), and a reset would drop the PID's
    // integral.
    if (chosen == state.ProgramState) return;
    if (const TNumericEdit* edit = EditOf(chosen); edit && !edit->NotTakenReason().isEmpty()) {
        QWidget* parent = fControls.DialogParent;
        QMessageBox::information(
            parent, parent->windowTitle(),
            QStringLiteral("The program state was not changed: the value beside \"%1\" was "
                           "not taken (%2). Type a value within its range first.")
                .arg(selected->text(), edit->NotTakenReason()));
        SelectAsClick(ButtonOf(state.ProgramState));
        return;
    }
    if (!Confirm(
            QStringLiteral("Change program state? This will also reset current step to zero"))) {
        SelectAsClick(ButtonOf(state.ProgramState));
        return;
    }
    fCycle.ChooseState(chosen);
}

} // namespace oxtiva
