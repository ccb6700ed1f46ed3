/*
 * Holds each notice's text at its enum index, and signals only when that text actually changes.
 */
#include "experiment/experiment_notices.h"

namespace oxtiva
{

void TExperimentNotices::Set(TCaptionNotice aNotice, const QString& aText)
{
    QString& held = fTexts[static_cast<std::size_t>(aNotice)];
    if (held == aText) return;
    held = aText;
    emit Changed(aNotice, aText);
}

} // namespace oxtiva
