/*
 * Keeps a window's caption in step with the shared notices. SetNotice only writes into
 * TExperimentNotices and does not redraw; the caption is redrawn by Show, which runs on the
 * notices' Changed signal and on SetClosing.
 */
#include "app/window/window_caption.h"

#include <QStringList>
#include <QWidget>

namespace oxtiva
{

QString ComposeCaption(const QString& title, const TCaptionNoticeTexts& notices,
                       const QString& closingText)
{
    if (!closingText.isEmpty()) return closingText;
    QStringList holding;
    for (const QString& text : notices)
        if (!text.isEmpty()) holding << text;
    // Empty notices are dropped before joining: notices "A", "" and "B" give "A | B", and all
    // empty gives the title.
    return holding.isEmpty() ? title : holding.join(QStringLiteral(" | "));
}

TWindowCaption::TWindowCaption(QWidget& window, QString title, TExperimentNotices& notices)
    : fWindow(window), fTitle(std::move(title)), fNotices(notices)
{
    // The window is the connection's context, so Qt drops the connection once the window is
    // destroyed; the direct Show draws the notices already set.
    QObject::connect(&notices, &TExperimentNotices::Changed, &window, [this] { Show(); });
    Show();
}

void TWindowCaption::SetNotice(TCaptionNotice notice, const QString& text)
{
    fNotices.Set(notice, text);
}

const QString& TWindowCaption::Notice(TCaptionNotice notice) const
{
    return fNotices.Text(notice);
}

void TWindowCaption::SetClosing(const QString& text)
{
    fClosing = text;
    Show();
}

void TWindowCaption::Show()
{
    fWindow.setWindowTitle(ComposeCaption(fTitle, fNotices.Texts(), fClosing));
}

} // namespace oxtiva
