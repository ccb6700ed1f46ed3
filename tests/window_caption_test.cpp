/*
 * Checks how the window title is built from a title, the notices that hold and an optional closing
 * text. With no notice it is just the title. Held notices are joined by " | " in a fixed order by
 * kind, whatever order they were set in. A closing text replaces everything. TWindowCaption keeps
 * a QWidget's title in step with notices set through the caption itself or through a shared
 * TExperimentNotices.
 */
#include "app/window/window_caption.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace oxtiva;

namespace
{

// Fills the texts array at each notice's enum index; notices left out keep the default text, which
// the first test shows counts as not holding.
TCaptionNoticeTexts Notices(std::initializer_list<std::pair<TCaptionNotice, QString>> held)
{
    TCaptionNoticeTexts texts;
    for (const auto& [notice, text] : held)
        texts[static_cast<std::size_t>(notice)] = text;
    return texts;
}

TEST(ComposeCaption, ShowsTheTitleOnlyWhileNoNoticeHolds)
{
    EXPECT_EQ(ComposeCaption("Oxtiva", {}, {}), "Oxtiva");
    // One notice replaces the title rather than being added to it.
    EXPECT_EQ(ComposeCaption("Oxtiva", Notices({{TCaptionNotice::SaveFailed, "Save failed"}}), {}),
              "Save failed");
}

TEST(ComposeCaption, ShowsEveryNoticeThatHoldsMostUrgentFirst)
{
    const auto notices = Notices({{TCaptionNotice::StepProgram, "Program ended"},
                                  {TCaptionNotice::InstrumentAlarm, "No readings"},
                                  {TCaptionNotice::SaveFailed, "Save failed"}});
    // Alarm first, then save failure, then step program, although the pairs were listed in another
    // order.
    EXPECT_EQ(ComposeCaption("Oxtiva", notices, {}), "No readings | Save failed | Program ended");
}

TEST(ComposeCaption, ClosingReplacesEverything)
{
    const auto notices = Notices({{TCaptionNotice::InstrumentAlarm, "No readings"}});
    EXPECT_EQ(ComposeCaption("Oxtiva", notices, "Waiting"), "Waiting");
}

TEST(WindowCaption, NoticesOfOneConcernLeaveTheOthersInPlace)
{
    QWidget window;
    TExperimentNotices notices;
    // The caption sets the window title as soon as it is built.
    TWindowCaption caption(window, "Oxtiva", notices);
    EXPECT_EQ(window.windowTitle(), "Oxtiva");
    caption.SetNotice(TCaptionNotice::SaveFailed, "Save failed");
    // The experiment's own notice shows as one the window set.
    notices.Set(TCaptionNotice::JournalFailed, "Journal failed");
    EXPECT_EQ(window.windowTitle(), "Journal failed | Save failed");
    // Clearing through the caption removes a notice that was set through the shared notices.
    caption.ClearNotice(TCaptionNotice::JournalFailed);
    EXPECT_EQ(window.windowTitle(), "Save failed");
    EXPECT_TRUE(caption.Holds(TCaptionNotice::SaveFailed));
    EXPECT_FALSE(caption.Holds(TCaptionNotice::JournalFailed));
    caption.SetClosing("Waiting for communication threads to close");
    // Once closing is set, clearing notices leaves the closing text in the title.
    caption.ClearNotice(TCaptionNotice::SaveFailed);
    EXPECT_EQ(window.windowTitle(), "Waiting for communication threads to close");
}

} // namespace
