#pragma once

#include "control/modes.h"

#include <QObject>

#include <array>

class QRadioButton;
class QWidget;

namespace oxtiva
{

class TControlCycle;
class TExperiment;
class TNumericEdit;

// The controls the program state is chosen with: a radio button for each state the
// operator can choose, in the order of the buttons, and the edits the states run on.
struct TStateControls {
    std::array<QRadioButton*, 6> Buttons{}; // Paused, ZeroCurrent, SetVoltage, PIDSet, PIDStep, PPS
    const TNumericEdit* CurrentEdit = nullptr;   // ZeroCurrent's µA
    const TNumericEdit* VoltageEdit = nullptr;   // SetVoltage's mV
    const TNumericEdit* SetpointEdit = nullptr;  // PIDSet's log(pO2)
    QWidget* DialogParent = nullptr;             // whose title the questions carry
};

// The radio buttons are the view of the program state: a click asks the operator to
// confirm and then chooses the state in the cycle; a state the experiment takes on its own
// shows without a question.
class TControlStateView : public QObject
{
    Q_OBJECT

  public:
    TControlStateView(TStateControls controls, TExperiment& experiment, TControlCycle& cycle);

    // Turns the selected radio button into a program state, with confirmation.
    void ChangeModeConfirm();

    // The radio button of a program state, and the state a radio button stands for.
    QRadioButton* ButtonOf(TProgramState state) const;
    const TNumericEdit* EditOf(TProgramState state) const;
    TProgramState StateOf(const QRadioButton* button) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void RadioButtonModeOffClick();
    void ShowTakenState(TProgramState state);
    void SelectAsClick(QRadioButton* button);
    QRadioButton* SelectedButton() const;
    bool Confirm(const QString& question);

    TStateControls fControls;
    TExperiment& fExperiment;
    TControlCycle& fCycle;
    bool fHandlersAttached = true;
};

} // namespace oxtiva
