/*
 * Wires the configuration tab's validation controls to the experiment. Each "Validated" box and
 * the validation state follow each other both ways, and every line the state appends goes to the
 * memo. Each "Validate instrument" button first checks the program state. When ValidationStopsARun
 * says a validation would stop the running program, the operator is asked first; a no becomes a
 * line in the validation log instead of a validation.
 */
#include "app/experiment/validation_view.h"

#include "experiment/experiment.h"
#include "experiment/instrument_validation.h"
#include "experiment/validation_state.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace oxtiva
{

namespace
{

void BindValidatedBox(QCheckBox& aBox, TInstrument aInstrument, TValidationState& aValidation)
{
    // The box takes the state's value before the toggled connection exists, so this first
    // setChecked sends nothing back to the state.
    aBox.setChecked(aValidation.Validated(aInstrument));
    // The state is the connection's context, so the connection ends when the state is destroyed;
    // the box and state captured by reference must live at least as long.
    QObject::connect(&aBox, &QCheckBox::toggled, &aValidation,
                     [&aValidation, aInstrument](bool checked) {
                         aValidation.SetValidated(aInstrument, checked);
                     });
    // The signal reports changes for any instrument; only this box's instrument is acted on, and
    // the box is set only when it differs, so a change the box itself made is not applied to it
    // again.
    QObject::connect(&aValidation, &TValidationState::ValidatedChanged, &aBox,
                     [&aBox, aInstrument](TInstrument changed, bool validated) {
                         if (changed == aInstrument && aBox.isChecked() != validated)
                             aBox.setChecked(validated);
                     });
}

// A validation resets the instrument under a running experiment; the operator says so first.
bool ConfirmDuringRun(QWidget& aDialogParent, TExperiment& aExperiment, const QString& aInstrument,
                      const QString& aWhatStops)
{
    const TProgramState running = aExperiment.State().ProgramState;
    // In a program state where a validation stops nothing, no question is asked and the caller
    // validates at once.
    if (!ValidationStopsARun(running)) return true;
    const bool yes =
        QMessageBox::question(&aDialogParent, aDialogParent.windowTitle(),
                              ValidationDuringRunQuestion(aInstrument, running, aWhatStops),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
    // The refusal reaches the memo through the state's LineAppended signal, bound in
    // BindValidationView.
    if (!yes) aExperiment.Validation().AppendLine(ValidationNotStartedLine(aInstrument, running));
    return yes;
}

} // namespace

void BindValidationButtons(QPushButton& aSmuTest, QPushButton& aDmmTest, QWidget& aDialogParent,
                           TExperiment& aExperiment, TInstrumentValidation& aValidation)
{
    // Each lambda captures the parent, experiment and validation by reference, with the validation
    // as context, so those objects must outlive the buttons' clicks.
    QObject::connect(&aDmmTest, &QPushButton::clicked, &aValidation,
                     [&aDialogParent, &aExperiment, &aValidation] {
                         if (ConfirmDuringRun(aDialogParent, aExperiment,
                                              QStringLiteral("MultiMeter 2000"),
                                              QStringLiteral("Its readings stop while it is set "
                                                             "up again, so the running program "
                                                             "loses its pO2 and temperature.")))
                             aValidation.ValidateMultimeter();
                     });
    QObject::connect(&aSmuTest, &QPushButton::clicked, &aValidation,
                     [&aDialogParent, &aExperiment, &aValidation] {
                         if (ConfirmDuringRun(aDialogParent, aExperiment,
                                              QStringLiteral("SourceMeter 2401"),
                                              QStringLiteral("The pump is stopped at 0 A and the "
                                                             "instrument is reset, so the running "
                                                             "program ends.")))
                             aValidation.ValidateSourceMeter();
                     });
}

void BindValidationView(QCheckBox& aSmuValidated, QCheckBox& aDmmValidated,
                        QPlainTextEdit& aMemo, TValidationState& aValidation)
{
    BindValidatedBox(aSmuValidated, TInstrument::SourceMeter2401, aValidation);
    BindValidatedBox(aDmmValidated, TInstrument::MultiMeter2000, aValidation);
    // Lines are appended in the order the state reports them; the memo is never cleared here.
    QObject::connect(&aValidation, &TValidationState::LineAppended, &aMemo,
                     [&aMemo](const QString& line) { aMemo.appendPlainText(line); });
}

} // namespace oxtiva
