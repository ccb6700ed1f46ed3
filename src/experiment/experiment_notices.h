#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace oxtiva
{

// What the operator must notice without looking for it. Several can hold at once; a view
// shows every one that holds, in this order (the most urgent first).
enum class TCaptionNotice {
    InstrumentAlarm, // an instrument has given no good reading for too long
    JournalFailed,   // data points are not reaching the disk
    SaveFailed,      // the last save did not write its files
    StepProgram,     // a step program ended, or stopped at a line it could not read
    LogFailed,       // the log file could not be opened: nothing is logged
};
inline constexpr int CaptionNoticeCount = 5;

// The texts of the notices that hold, indexed by TCaptionNotice; an empty text does not hold.
using TCaptionNoticeTexts = std::array<QString, CaptionNoticeCount>;

// The one place where the experiment's notices meet: each concern sets or clears its own,
// and no concern overwrites another's. The window shows them in its caption; a run without
// a window prints them.
class TExperimentNotices : public QObject
{
    Q_OBJECT

  public:
    explicit TExperimentNotices(QObject* parent = nullptr) : QObject(parent) {}

    void Set(TCaptionNotice aNotice, const QString& aText);
    void Clear(TCaptionNotice aNotice) { Set(aNotice, QString()); }
    const QString& Text(TCaptionNotice aNotice) const
    {
        return fTexts[static_cast<std::size_t>(aNotice)];
    }
    bool Holds(TCaptionNotice aNotice) const { return !Text(aNotice).isEmpty(); }
    const TCaptionNoticeTexts& Texts() const { return fTexts; }

  signals:
    void Changed(oxtiva::TCaptionNotice notice, const QString& text);

  private:
    TCaptionNoticeTexts fTexts;
};

} // namespace oxtiva
