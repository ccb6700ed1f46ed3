// The control cycle runs on the experiment alone: its state rows, its step program and the
// pump it drives, with no window and no widget.
#include "control/step_line.h"
#include "experiment/column_table.h"
#include "experiment/control_cycle.h"
#include "experiment/experiment.h"
#include "instruments/thread2000.h"
#include "instruments/thread2401.h"
#include "support/cell_sim.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace oxtiva
{
namespace
{

using testing::WaitFor;

// An experiment with its cycle, and a note of what the cycle asked of the parts it drives.
class CycleRig
{
  public:
    CycleRig()
        : Cycle(Experiment, TCycleSteps{[] {}, [this] { ++Saves; }, [this] { ++JournalSyncs; },
                                        [this] { Progress << QStringLiteral("started"); },
                                        [] {},
                                        [this] { Progress << QStringLiteral("ended"); },
                                        [this](const QString& why) { Progress << why; }})
    {
        Experiment.Validation().SetValidated(TInstrument::SourceMeter2401, true);
        Experiment.Validation().SetValidated(TInstrument::MultiMeter2000, true);
        Experiment.State().ProgramState = TProgramState::Paused;
        Experiment.State().LastSaveTime = NowDays(); // no autosave in the test's time
    }

    // The program states the state rows record, in order.
    QList<int> StateRows() const
    {
        QList<int> states;
        const TGridModel& rows = Experiment.Rows();
        for (int row = 2; row < rows.RowCount(); ++row)
            states << rows.Cell(ColumnOf(TProperty::Mode).ColID, row).toInt();
        return states;
    }

    QTemporaryDir Folder;
    TExperiment Experiment{Folder.path()};
    int Saves = 0;
    int JournalSyncs = 0;
    QStringList Progress;
    TControlCycle Cycle;
};

// A chosen state is marked by a state row on the disk; a step program falls back to zero
// current at its end without one, and at a line it cannot read with one and the reason.
TEST(ControlCycle, StepProgramEndsOrStopsAtZeroCurrent)
{
    struct TCase {
        const char* Name;
        QStringList Lines;
        QString Progress;
        QList<int> StateRows;
    };
    const int pps = static_cast<int>(TProgramState::PPS);
    const int zero = static_cast<int>(TProgramState::ZeroCurrent);
    const TCase cases[] = {
        {"ends", {}, QStringLiteral("ended"), {pps}},
        {"stops", {QStringLiteral("garbage")},
         QStringLiteral("Step program stopped: line 1 cannot be read (\"garbage\") at "),
         {pps, zero}},
    };
    for (const TCase& c : cases) {
        CycleRig rig;
        rig.Experiment.Inputs().SetStepLines(c.Lines);
        rig.Experiment.Inputs().SetNumber(TNumberInput::CurrentmA, 25);
        QSignalSpy shown(&rig.Cycle, &TControlCycle::StateTakenWithoutChoice);
        rig.Cycle.ChooseState(TProgramState::PPS);
        ASSERT_EQ(rig.Progress, QStringList{QStringLiteral("started")}) << c.Name;
        EXPECT_EQ(rig.JournalSyncs, 1) << c.Name;
        rig.Cycle.Timer1Timer();
        EXPECT_EQ(rig.Experiment.State().ProgramState, TProgramState::ZeroCurrent) << c.Name;
        EXPECT_EQ(rig.Experiment.Inputs().Number(TNumberInput::CurrentmA), 0) << c.Name;
        ASSERT_EQ(shown.count(), 1) << c.Name;
        EXPECT_EQ(shown.at(0).at(0).value<TProgramState>(), TProgramState::ZeroCurrent);
        ASSERT_EQ(rig.Progress.size(), 2) << c.Name;
        EXPECT_TRUE(rig.Progress[1].startsWith(c.Progress)) << rig.Progress[1].toStdString();
        EXPECT_EQ(rig.StateRows(), c.StateRows) << c.Name;
        EXPECT_EQ(rig.Saves, 0) << c.Name;
    }
}

// A step's set point comes from its line; the gains in force are told at each pass.
TEST(ControlCycle, PassTakesTheStepsSetpointAndTellsTheGains)
{
    CycleRig rig;
    rig.Experiment.Inputs().SetStepLines({StepLine(0, -4, 150), StepLine(1, -5, 250)});
    rig.Experiment.Inputs().SetNumber(TNumberInput::PIDP, 0.5);
    rig.Experiment.Inputs().SetNumber(TNumberInput::PIDI, 0.25);
    QSignalSpy gains(&rig.Cycle, &TControlCycle::PidGainsChanged);
    rig.Cycle.ChooseState(TProgramState::PIDStep);
    rig.Cycle.Timer1Timer();
    EXPECT_DOUBLE_EQ(rig.Experiment.State().PID.Setpoint(), -4);
    rig.Cycle.ChooseState(TProgramState::PPS);
    rig.Experiment.State().StepIndex = 1;
    rig.Cycle.Timer1Timer();
    EXPECT_DOUBLE_EQ(rig.Experiment.State().PID.Setpoint(), 0.25);
    ASSERT_EQ(gains.count(), 2);
    EXPECT_EQ(gains.last().at(0).toString(), PidGainsText(rig.Experiment.State().PID));
    EXPECT_DOUBLE_EQ(rig.Experiment.State().PID.P(), 0.5);
}

// Against the simulated cell: the current chosen reaches the pump, and the exit state
// takes it back to 0 A and ends both threads.
TEST(ControlCycleSim, ChosenCurrentReachesThePumpAndTheExitEndsTheThreads)
{
    testing::TCellSimOptions options;
    options.timeScale = 10;
    options.extraArgs = {QStringLiteral("--noise"), QStringLiteral("0")};
    testing::TCellSim sim(options);
    CycleRig rig;
    TExperiment& experiment = rig.Experiment;
    experiment.State().DataPointLength = 1;
    InitializeMultimeter(sim.DmmPort());
    InitializeSMU(sim.SmuPort(), 0.001, 0.9);
    TInstrumentThreads& threads = experiment.Threads();
    threads.Thread2000 = std::make_unique<TThread2000>(experiment.State(), experiment.HandOverInputs());
    threads.Thread2000->Port = sim.DmmPort();
    threads.Thread2000->SetToPauseEx(true);
    threads.Thread2000->start();
    threads.Thread2401 = std::make_unique<TThread2401>(experiment.State(), experiment.HandOverInputs());
    threads.Thread2401->Port = sim.SmuPort();
    threads.Thread2401->start();
    rig.Cycle.Timer().start();

    experiment.Inputs().SetNumber(TNumberInput::CurrentmA, 40);
    rig.Cycle.ChooseState(TProgramState::ZeroCurrent);
    EXPECT_TRUE(WaitFor([&] { return std::abs(sim.State()["level"] - 40e-6) < 1e-9; }, 10000))
        << sim.State()["level"];
    EXPECT_FALSE(threads.Thread2000->ToPauseEx());

    experiment.State().ProgramState = TProgramState::ToExit;
    EXPECT_TRUE(WaitFor([&] { return !threads.AnyRunning(); }, 15000));
    EXPECT_EQ(sim.State()["level"], 0);
}

} // namespace
} // namespace oxtiva
