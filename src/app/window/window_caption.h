#pragma once

#include "experiment/experiment_notices.h"

#include <QString>

class QWidget;

namespace oxtiva
{

// The caption for a set of notices: the plain title when none holds, otherwise the notices
// joined by " | ". While the window closes, the closing text replaces everything, since the
// program then only waits for its threads.
QString ComposeCaption(const QString& title, const TCaptionNoticeTexts& notices,
                       const QString& closingText);

// The window caption shows the experiment's notices; setting one here sets it there.
class TWindowCaption
{
  public:
    TWindowCaption(QWidget& window, QString title, TExperimentNotices& notices);

    void SetNotice(TCaptionNotice notice, const QString& text);
    void ClearNotice(TCaptionNotice notice) { SetNotice(notice, QString()); }
    const QString& Notice(TCaptionNotice notice) const;
    bool Holds(TCaptionNotice notice) const { return !Notice(notice).isEmpty(); }

    // From now on the caption says only that the window waits for its threads.
    void SetClosing(const QString& text);

  private:
    void Show();

    QWidget& fWindow;
    QString fTitle;
    TExperimentNotices& fNotices;
    QString fClosing;
};

} // namespace oxtiva
