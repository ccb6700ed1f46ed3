/*
 * Stores per-instrument validated flags and report lines, signalling each appended line and each
 * flag change.
 */
#include "experiment/validation_state.h"

namespace oxtiva
{

void TValidationState::SetValidated(TInstrument aInstrument, bool aValidated)
{
    bool& held = fValidated[static_cast<std::size_t>(aInstrument)];
    // Setting a flag to its current value emits nothing.
    if (held == aValidated) return;
    held = aValidated;
    emit ValidatedChanged(aInstrument, aValidated);
}

void TValidationState::AppendLine(const QString& aLine)
{
    fLines << aLine;
    emit LineAppended(aLine);
}

} // namespace oxtiva
