// The balance files written while the events are replayed point by point, letting go of
// the records no step still looks at, against the files of a history that was given the
// same events and kept every record.
#include "science/oxygen_file.h"
#include "science/oxygen_history.h"
#include "science/oxygen_journal.h"
#include "science/oxygen_replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace oxtiva
{
namespace
{

TOxygenBalanceConstants Constants()
{
    TOxygenBalanceConstants c;
    c.HotVolumeL = 0.012;
    c.GradientVolumeL = 0.004;
    c.LeakAlpha = 1e-9;
    c.b0 = 2;
    c.n0 = 0.01;
    c.bs = 2;
    return c;
}

// A run of 1 s points over several chunks of records, the sample relaxing after each
// step, with steps of unlike lengths, pauses, a step marked without its start and changes
// of the constants from now on and over the whole run.
std::vector<TBalanceEvent> RunWithSteps()
{
    std::vector<TBalanceEvent> events;
    events.push_back(TBalanceConstantsEvent{TConstantsEventKind::Set, Constants()});
    events.push_back(TBalanceClockEvent{46000.25});
    const int stepEnds[] = {700, 5000, 5003, 9100, 13000};
    const int pauses[] = {3000, 9500};
    double stepStartS = 0;
    std::size_t nextStep = 0;
    TOxygenBalanceConstants c = Constants();
    for (int i = 0; i < 14000; ++i) {
        TBalancePointEvent p;
        p.Input.StartS = i;
        p.Input.EndS = i + 0.98;
        p.Input.ChargeC = 1e-4 * std::exp(-(i - stepStartS) / 300) * 0.98;
        p.Input.MeanChargeC = p.Input.ChargeC * 0.5;
        p.Input.CellK = 1073.15 + 0.01 * i;
        p.Input.pO2 = 1e-3 * (1 + 0.2 * std::sin(i / 500.0));
        p.Input.AfterPause = std::find(std::begin(pauses), std::end(pauses), i) != std::end(pauses);
        p.Steady = i % 7 == 0;
        p.GridRow = i + 2;
        events.push_back(p);
        if (nextStep < std::size(stepEnds) && i == stepEnds[nextStep]) {
            // The third step is marked without its start: from the end of the step before.
            const double from = nextStep == 2 ? -INFINITY : stepStartS;
            events.push_back(TBalanceStepEvent{int(nextStep + 1), 100, from});
            stepStartS = i + 1;
            ++nextStep;
        }
        if (i == 4000 || i == 11000) {
            c.HotVolumeL *= 1.1;
            c.LeakAlpha *= 1.5;
            events.push_back(TBalanceConstantsEvent{TConstantsEventKind::Change, c, i + 0.98,
                                                    p.Input.CellK, false});
        }
        if (i == 8000) {
            c.SealLeak = 2e-10;
            events.push_back(TBalanceConstantsEvent{TConstantsEventKind::Change, c, i + 0.98,
                                                    p.Input.CellK, true});
        }
    }
    return events;
}

TEST(StreamedOxygenFiles, AreTheFilesOfAHistoryThatKeptEveryRecord)
{
    const std::vector<TBalanceEvent> events = RunWithSteps();
    TOxygenHistory whole;
    for (const TBalanceEvent& e : events)
        ApplyBalanceEvent(whole, e);
    // Every event through the journal's text and back.
    std::vector<TBalanceEvent> read;
    for (const TBalanceEvent& e : events) {
        const std::optional<TBalanceEvent> back = ParseBalanceEvent(BalanceEventFields(e));
        ASSERT_TRUE(back.has_value());
        read.push_back(*back);
    }
    TOxygenFileContent about;
    about.SampleName = QStringLiteral("Ceria");
    about.SavedAt = QStringLiteral("2026-01-02 03:04");
    about.DataFileName = QStringLiteral("Ceria_0000.csv");

    TBalanceReplayPlan plan;
    for (const TBalanceEvent& e : read)
        plan.Add(e);
    EXPECT_TRUE(plan.StartsWithConstants());
    EXPECT_EQ(plan.Points(), whole.Size());
    QByteArray oxygen;
    TStreamedOxygenFiles files(plan, about, [&oxygen](QByteArrayView piece) {
        oxygen.append(piece);
        return true;
    });
    for (const TBalanceEvent& e : read)
        ASSERT_TRUE(files.Add(e));
    ASSERT_TRUE(files.Finish());

    TOxygenFileContent expected = about;
    expected.History = &whole;
    expected.RunStartDays = 46000.25;
    ASSERT_EQ(whole.Isotherm().size(), 5u);
    EXPECT_EQ(files.IsothermFile(), BuildIsothermFile(expected));
    EXPECT_EQ(oxygen, BuildOxygenFile(expected));
}

} // namespace
} // namespace oxtiva
