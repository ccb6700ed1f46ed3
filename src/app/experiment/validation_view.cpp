#include "app/experiment/validation_view.h"

#include "experiment/validation_state.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace oxtiva
{

namespace
{

void BindValidatedBox(QCheckBox& aBox, TInstrument aInstrument, TValidationState& aValidation)
{
    aBox.setChecked(aValidation.Validated(aInstrument));
    QObject::connect(&aBox, &QCheckBox::toggled, &aValidation,
                     [&aValidation, aInstrument](bool checked) {
                         aValidation.SetValidated(aInstrument, checked);
                     });
    QObject::connect(&aValidation, &TValidationState::ValidatedChanged, &aBox,
                     [&aBox, aInstrument](TInstrument changed, bool validated) {
                         if (changed == aInstrument && aBox.isChecked() != validated)
                             aBox.setChecked(validated);
                     });
}

} // namespace

void BindValidationView(QCheckBox& aSmuValidated, QCheckBox& aDmmValidated,
                        QPlainTextEdit& aMemo, TValidationState& aValidation)
{
    BindValidatedBox(aSmuValidated, TInstrument::SourceMeter2401, aValidation);
    BindValidatedBox(aDmmValidated, TInstrument::MultiMeter2000, aValidation);
    QObject::connect(&aValidation, &TValidationState::LineAppended, &aMemo,
                     [&aMemo](const QString& line) { aMemo.appendPlainText(line); });
}

} // namespace oxtiva
