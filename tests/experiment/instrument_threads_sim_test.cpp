// The experiment owns the instrument threads and ends them with the pump at 0 A, with no
// window to do it: a core application and the simulated cell are all it needs.
#include "experiment/experiment.h"
#include "instruments/thread2000.h"
#include "instruments/thread2401.h"
#include "support/cell_sim.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace oxtiva
{
namespace
{

using testing::TCellSim;
using testing::WaitFor;

// An experiment with both instruments set up and both threads running, the pump sourcing
// 50 µA, as a validation leaves them once the operator has chosen a current.
class TRunningThreads
{
  public:
    TRunningThreads() : Sim(NoiselessCell())
    {
        TSharedState& state = Experiment->State();
        state.DataPointLength = 1;
        InitializeMultimeter(Sim.DmmPort());
        InitializeSMU(Sim.SmuPort(), 0.001, 0.9);
        TInstrumentThreads& threads = Experiment->Threads();
        threads.Thread2000 = std::make_unique<TThread2000>(state, Experiment->HandOverInputs());
        threads.Thread2000->Port = Sim.DmmPort();
        threads.Thread2000->start();
        threads.Thread2401 = std::make_unique<TThread2401>(state, Experiment->HandOverInputs());
        threads.Thread2401->Port = Sim.SmuPort();
        state.GSCurrent = 50;
        threads.Thread2401->SetModeEx(TMode::SetCurrent);
        threads.Thread2401->start();
    }

    bool Sourcing() { return Sim.State()[QStringLiteral("level")] != 0; }

    static testing::TCellSimOptions NoiselessCell()
    {
        testing::TCellSimOptions options;
        options.timeScale = 10;
        options.extraArgs = {QStringLiteral("--noise"), QStringLiteral("0")};
        return options;
    }

    TCellSim Sim;
    QTemporaryDir Folder;
    std::unique_ptr<TExperiment> Experiment = std::make_unique<TExperiment>(Folder.path());
};

// Validating the SourceMeter again takes the running pump thread down first: the pump is
// at 0 A and confirmed so, the thread is gone, and the multimeter's thread runs on.
TEST(InstrumentThreadsSim, PumpThreadReleasedWhenStoppedLeavesZeroCurrentConfirmed)
{
    TRunningThreads rig;
    ASSERT_TRUE(WaitFor([&] { return rig.Sourcing(); }, 5000));
    TInstrumentThreads& threads = rig.Experiment->Threads();
    QSignalSpy unconfirmed(&threads, &TInstrumentThreads::PumpNotConfirmed);
    threads.ReleaseThread2401WhenStopped();
    EXPECT_TRUE(threads.Thread2401 == nullptr);
    EXPECT_TRUE(threads.Thread2000 != nullptr);
    EXPECT_TRUE(threads.AnyRunning());
    EXPECT_EQ(rig.Experiment->State().GSCurrent, 0);
    EXPECT_FALSE(rig.Sourcing());
    EXPECT_EQ(unconfirmed.count(), 0);
}

// A SourceMeter that stops answering cannot confirm the 0 A: whoever watches the
// experiment is told once, with the words the operator reads.
TEST(InstrumentThreadsSim, UnconfirmedZeroCurrentIsSignalledOnce)
{
    TRunningThreads rig;
    ASSERT_TRUE(WaitFor([&] { return rig.Sourcing(); }, 5000));
    ASSERT_EQ(rig.Sim.Command(QStringLiteral("fault smu no-reply")), QStringLiteral("ok"));
    TInstrumentThreads& threads = rig.Experiment->Threads();
    QSignalSpy unconfirmed(&threads, &TInstrumentThreads::PumpNotConfirmed);
    threads.ReleaseThread2401WhenStopped();
    EXPECT_TRUE(threads.Thread2401 == nullptr);
    ASSERT_EQ(unconfirmed.count(), 1);
    EXPECT_TRUE(unconfirmed.at(0).at(0).toString().startsWith(
        QStringLiteral("The SourceMeter did not confirm 0 A")));
}

// An experiment ended without a window's close still stops both threads and leaves the
// pump at 0 A.
TEST(InstrumentThreadsSim, EndingTheExperimentStopsBothThreadsAtZeroCurrent)
{
    TRunningThreads rig;
    ASSERT_TRUE(WaitFor([&] { return rig.Sourcing(); }, 5000));
    rig.Experiment.reset();
    EXPECT_FALSE(rig.Sourcing());
    EXPECT_EQ(rig.Sim.State()[QStringLiteral("source")], 0);
}

} // namespace
} // namespace oxtiva
