#pragma once

class QCheckBox;
class QPlainTextEdit;

namespace oxtiva
{

class TValidationState;

// The "Configuration" tab shows which instruments are validated in its "Validated" boxes,
// kept in step with the experiment both ways, and every line the validations report in
// its memo.
void BindValidationView(QCheckBox& aSmuValidated, QCheckBox& aDmmValidated,
                        QPlainTextEdit& aMemo, TValidationState& aValidation);

} // namespace oxtiva
