/*
 * Builds the control names of every input from the same X-macro lists that define the enums, so an
 * input's enum value is also its index into the name arrays and into the held values.
 * TExperimentInputs stores what is in force, and each setter emits its change signal only when the
 * new value differs from the held one.
 */
#include "experiment/experiment_inputs.h"

namespace oxtiva
{

namespace
{

const std::array<QString, NumberInputCount>& NumberControlNames()
{
    // Double names come first, then the integer ones, in the same order as the enum: CurrentmA
    // gives "RtIntegerEditCurrentmA". The static is built once, on the first call.
    static const std::array<QString, NumberInputCount> names = {
#define OXTIVA_DOUBLE_NAME(name) QStringLiteral("RtDoubleEdit" #name),
#define OXTIVA_INTEGER_NAME(name) QStringLiteral("RtIntegerEdit" #name),
        OXTIVA_NUMBER_INPUTS(OXTIVA_DOUBLE_NAME) OXTIVA_WHOLE_NUMBER_INPUTS(OXTIVA_INTEGER_NAME)
#undef OXTIVA_DOUBLE_NAME
#undef OXTIVA_INTEGER_NAME
    };
    return names;
}

const std::array<QString, TextInputCount>& TextControlNames()
{
    // The name comes from the macro's second argument, the control, not the enum name: SampleName
    // gives "EditSampleName".
    static const std::array<QString, TextInputCount> names = {
#define OXTIVA_TEXT_NAME(name, control) QStringLiteral(#control),
        OXTIVA_TEXT_INPUTS(OXTIVA_TEXT_NAME)
#undef OXTIVA_TEXT_NAME
    };
    return names;
}

} // namespace

QString ControlNameOf(TNumberInput aInput)
{
    // aInput must be a real input, not Count, which is one past the end of the array.
    return NumberControlNames()[static_cast<int>(aInput)];
}

QString ControlNameOf(TTextInput aInput)
{
    return TextControlNames()[static_cast<int>(aInput)];
}

bool IsWholeNumber(TNumberInput aInput)
{
    return aInput == TNumberInput::CurrentmA || aInput == TNumberInput::SetVoltage;
}

TExperimentInputs::TExperimentInputs(QObject* parent) : QObject(parent) {}

void TExperimentInputs::SetNumber(TNumberInput aInput, double aValue)
{
    double& held = fNumbers[Index(aInput)];
    // Setting the value already held, as an edit that follows NumberChanged may do, emits nothing.
    if (held == aValue) return;
    held = aValue;
    emit NumberChanged(aInput, aValue);
}

void TExperimentInputs::SetText(TTextInput aInput, const QString& aText)
{
    QString& held = fTexts[Index(aInput)];
    if (held == aText) return;
    held = aText;
    emit TextChanged(aInput, aText);
}

void TExperimentInputs::SetLeakLaw(int aLaw)
{
    if (fLeakLaw == aLaw) return;
    fLeakLaw = aLaw;
    emit LeakLawChanged(aLaw);
}

void TExperimentInputs::SetConstantsWholeRun(bool aWholeRun)
{
    if (fConstantsWholeRun == aWholeRun) return;
    fConstantsWholeRun = aWholeRun;
    emit ConstantsWholeRunChanged(aWholeRun);
}

void TExperimentInputs::SetStepLines(const QStringList& aLines)
{
    if (fStepLines == aLines) return;
    fStepLines = aLines;
    emit StepLinesChanged();
}

} // namespace oxtiva
