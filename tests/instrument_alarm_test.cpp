/*
 * Tests the alarm for an instrument that stops answering. AlarmDelaySeconds sets how long silence
 * is tolerated, MissingReadingsSince decides from a TReadingWatch whether that delay is passed,
 * counting only the time readings are expected, and the text functions render the pane status,
 * silence durations and the trace of cleared alarms. TInstrumentAlarm combines these over repeated
 * Update calls: it raises once, ends on a good reading or a pause, and restarts its clock on
 * resuming. Every time is a day-based TDateTime offset from the fixed Now, so whole texts can be
 * compared.
 */
#include "app/experiment/instrument_alarm_view.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oxtiva;

namespace
{

// A fixed local time, so the texts can be compared whole.
const TDateTime Now = ToDays(QDateTime(QDate(2024, 5, 6), QTime(14, 3, 27)));

// TDateTime counts days, so seconds are divided by SecondsPerDay; 3600 gives Now minus 1/24 day,
// which shows as 13:03:27.
TDateTime SecondsAgo(double aSeconds)
{
    return Now - aSeconds / SecondsPerDay;
}

// Three points of 10 s make exactly 30 s, so 1 and 10 both land on the floor; 15 gives 45 and 600
// gives 1800.
TEST(AlarmDelay, IsThreeDataPointsButNeverUnderHalfAMinute)
{
    EXPECT_DOUBLE_EQ(AlarmDelaySeconds(1), 30);
    EXPECT_DOUBLE_EQ(AlarmDelaySeconds(10), 30);
    EXPECT_DOUBLE_EQ(AlarmDelaySeconds(15), 45);
    EXPECT_DOUBLE_EQ(AlarmDelaySeconds(600), 1800);
}

// The cases show the alarm starting at the later of the two moments: SilentLonger starts at the
// reading 31 s ago, SilentSinceResuming and NeverRead at the resume 40 s ago.
struct TWatchCase {
    const char* Name;
    bool Expected;
    double ExpectedForS; // seconds since readings began to be expected
    double LastReadingS; // seconds since the last good reading; NaN: never
    double DelayS;
    double MissingSinceS; // seconds ago; NaN: no alarm
};

class MissingReadings : public ::testing::TestWithParam<TWatchCase>
{
};

TEST_P(MissingReadings, CountOnlyTheTimeReadingsAreExpected)
{
    const TWatchCase c = GetParam();
    // A never-read instrument gets 0, the TDateTime epoch, far before readings were expected, so
    // the moment expectation began governs.
    const TReadingWatch watch{c.Expected, SecondsAgo(c.ExpectedForS),
                              std::isnan(c.LastReadingS) ? 0 : SecondsAgo(c.LastReadingS)};
    const std::optional<TDateTime> since = MissingReadingsSince(watch, Now, c.DelayS);
    // A NaN case means no alarm; otherwise the start is compared in seconds within a millisecond,
    // since day fractions carry rounding.
    if (std::isnan(c.MissingSinceS)) {
        EXPECT_FALSE(since.has_value());
    } else {
        ASSERT_TRUE(since.has_value());
        EXPECT_NEAR((Now - *since) * SecondsPerDay, c.MissingSinceS, 1e-3);
    }
}

// NaN marks an absent time and is tested with std::isnan, because NaN compares unequal even to
// itself.
constexpr double None = NAN;

// Each case's Name becomes its parameter name, so a failure reports as
// Cases/MissingReadings/SilentLonger and not as a bare index.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingReadings,
    ::testing::Values(TWatchCase{"ReadingRecently", true, 3600, 10, 30, None},
                      TWatchCase{"SilentJustUnderHalfAMinute", true, 3600, 29.9, 30, None},
                      TWatchCase{"SilentLonger", true, 3600, 31, 30, 31},
                      TWatchCase{"NotExpectedWhilePaused", false, 3600, 3600, 30, None},
                      TWatchCase{"ResumedRecently", true, 20, 3600, 30, None},
                      TWatchCase{"SilentSinceResuming", true, 40, 3600, 30, 40},
                      TWatchCase{"NeverRead", true, 40, None, 30, 40},
                      TWatchCase{"LongDataPoints", true, 3600, 40, 45, None}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MissingReadingsText, NamesEachSilentInstrumentWithItsLocalTime)
{
    TMissingReadings missing;
    EXPECT_TRUE(MissingReadingsText(missing).isEmpty());
    const TStatusText usual{QStringLiteral("Valid instruments"), PictureGood};
    EXPECT_EQ(InstrumentPaneStatus(missing, usual).Text, usual.Text);
    EXPECT_EQ(InstrumentPaneStatus(missing, usual).Picture, PictureGood);

    // The array is indexed by int(TInstrument); an entry that holds a time names that instrument
    // as silent since then.
    missing[int(TInstrument::MultiMeter2000)] = Now;
    EXPECT_EQ(MissingReadingsText(missing),
              "No reading from MultiMeter 2000 since 2024-05-06 14:03:27");
    missing[int(TInstrument::SourceMeter2401)] = SecondsAgo(3600);
    // The SourceMeter is listed first although it was set second, and any silent instrument turns
    // the picture bad.
    const TStatusText pane = InstrumentPaneStatus(missing, usual);
    EXPECT_EQ(pane.Text, "No reading from SourceMeter 2401 since 2024-05-06 13:03:27, "
                         "MultiMeter 2000 since 2024-05-06 14:03:27");
    EXPECT_EQ(pane.Picture, PictureBad);
}

TEST(SilenceDuration, NamesTheTwoLargestUnits)
{
    // 59.6 rounds up to 60 and shows as 1 min 0 s, never 60 s; negatives show as 0 s; past a day
    // the minutes and seconds are dropped.
    const std::pair<double, const char*> cases[] = {{0, "0 s"},
                                                    {-3, "0 s"},
                                                    {42.4, "42 s"},
                                                    {59.6, "1 min 0 s"},
                                                    {252, "4 min 12 s"},
                                                    {3600, "1 h 0 min"},
                                                    {7530, "2 h 5 min"},
                                                    {86399, "23 h 59 min"},
                                                    {3 * 86400 + 4 * 3600 + 59, "3 d 4 h"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(SilenceDurationText(seconds), text) << seconds;
}

TEST(AlarmTrace, TellsSinceWhenHowLongAndHowEachAlarmEndedTheNewestFirst)
{
    // Silent 252 s before 14:03:27 gives 13:59:15 and 4 min 12 s; the last flag picks "reads
    // again" over "then no longer read".
    const TClearedAlarm smu{TInstrument::SourceMeter2401, SecondsAgo(252), Now, true};
    EXPECT_EQ(ClearedAlarmText(smu),
              "SourceMeter 2401 silent from 2024-05-06 13:59:15 for 4 min 12 s, reads again");
    const TClearedAlarm dmm{TInstrument::MultiMeter2000, SecondsAgo(7200), SecondsAgo(3600), false};
    EXPECT_EQ(ClearedAlarmText(dmm), "MultiMeter 2000 silent from 2024-05-06 12:03:27 for 1 h "
                                     "0 min, then no longer read");

    EXPECT_TRUE(AlarmTraceText({}).isEmpty());
    // Given oldest first, the trace names the newest first, joined by "; ".
    EXPECT_EQ(AlarmTraceText({dmm, smu}), ClearedAlarmText(smu) + "; " + ClearedAlarmText(dmm));
    // Of six alarms only three are named, and the other three are counted at the end.
    const std::vector<TClearedAlarm> many(6, smu);
    const QString trace = AlarmTraceText(many);
    EXPECT_EQ(trace.count("SourceMeter 2401"), 3);
    EXPECT_TRUE(trace.endsWith("; and 3 earlier")) << trace.toStdString();
}

// One instrument through a run: silent, paused, resumed, silent again, then answering.
TEST(InstrumentAlarm, RaisesOnceClearsOnAGoodReadingAndRestartsItsClockAfterAPause)
{
    TInstrumentAlarm alarm;
    constexpr int smu = int(TInstrument::SourceMeter2401);
    const TDateTime start = Now;
    auto at = [&](double s) { return start + s / SecondsPerDay; };
    // Each look updates both instruments with a delay of 30 s; only the SourceMeter is expected,
    // and its event for this look, if any, is returned.
    auto look = [&](double s, bool expected, double lastGoodS) {
        return alarm.Update(at(s), {expected, false}, {at(lastGoodS), 0}, 30)[smu];
    };

    EXPECT_FALSE(look(0, true, 0));
    EXPECT_FALSE(look(29.9, true, 0));
    // At 31 s the 30 s delay is passed; Since is the start of expectation, not the look.
    const auto raised = look(31, true, 0);
    ASSERT_TRUE(raised);
    EXPECT_TRUE(raised->Raised);
    EXPECT_DOUBLE_EQ(raised->Since, at(0));
    EXPECT_EQ(alarm.Missing()[smu], at(0));
    EXPECT_FALSE(look(60, true, 0)) << "raised once, not on every look";

    // A pause ends the alarm with neither Raised nor ReadAgain, Until being the moment of the look
    // that saw it.
    const auto paused = look(61, false, 0);
    ASSERT_TRUE(paused);
    EXPECT_FALSE(paused->Raised);
    EXPECT_FALSE(paused->ReadAgain);
    EXPECT_DOUBLE_EQ(paused->Since, at(0));
    EXPECT_DOUBLE_EQ(paused->Until, at(61));
    EXPECT_FALSE(look(500, false, 0));
    // Resuming at 501 s restarts the clock, so 530.9 s is still quiet and 532 s raises with Since
    // at 501 s.
    EXPECT_FALSE(look(501, true, 0)) << "resumed: the clock starts again";
    EXPECT_FALSE(look(530.9, true, 0));
    const auto again = look(532, true, 0);
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->Since, at(501));

    // A good reading at 539 s clears the alarm and empties the Missing entry.
    const auto answered = look(540, true, 539);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(answered->Raised);
    EXPECT_TRUE(answered->ReadAgain);
    EXPECT_DOUBLE_EQ(answered->Since, at(501)) << "how long it lasted, for the trace";
    EXPECT_DOUBLE_EQ(answered->Until, at(539)) << "the reading, not the look";
    EXPECT_FALSE(alarm.Missing()[smu]);
    // The reading 1 s before the look is well within the delay, so no new alarm begins.
    EXPECT_FALSE(look(560, true, 559));
}

} // namespace
