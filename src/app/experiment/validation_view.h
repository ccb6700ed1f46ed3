#pragma once

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace oxtiva
{

class TExperiment;
class TInstrumentValidation;
class TValidationState;

// The "Configuration" tab shows which instruments are validated in its "Validated" boxes,
// kept in step with the experiment both ways, and every line the validations report in
// its memo.
void BindValidationView(QCheckBox& aSmuValidated, QCheckBox& aDmmValidated,
                        QPlainTextEdit& aMemo, TValidationState& aValidation);

// The two "Validate instrument" buttons: while a program runs the operator is asked
// first, in a box over aDialogParent, and a no is noted in the memo.
void BindValidationButtons(QPushButton& aSmuTest, QPushButton& aDmmTest, QWidget& aDialogParent,
                           TExperiment& aExperiment, TInstrumentValidation& aValidation);

} // namespace oxtiva
