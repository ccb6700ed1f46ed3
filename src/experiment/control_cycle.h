#pragma once

#include "control/modes.h"
#include "records/date_time.h"
#include "records/logging.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace oxtiva
{

class TExperiment;

// What a pass of the cycle drives besides the state: the data point's row, the save, the
// journal and the step program's progress. Whoever assembles the experiment hands them over.
struct TCycleSteps {
    std::function<void()> AddDataUpdates; // a ready data point becomes a row
    std::function<void()> Save;
    std::function<void()> SyncJournal; // the rows so far reach the disk
    std::function<void()> StepProgramStarted;
    std::function<void()> UpdateStepProgress;
    std::function<void()> StepProgramEnded;
    std::function<void(const QString& why)> StepProgramStopped;
};

// The 250 ms control cycle and the program states chosen. Everything here runs on the main
// thread; the threads see the outcome only through their request fields.
class TControlCycle : public QObject
{
    Q_OBJECT

  public:
    TControlCycle(TExperiment& experiment, TCycleSteps steps);

    // One pass of the cycle, at each tick of its 250 ms clock ("Timer1"), which whoever runs
    // the experiment starts and stops.
    void Timer1Timer();
    QTimer& Timer() { return fTimer; }

    // The operator's choice of a new state, once confirmed: a state row marks it in the
    // data, and a step program chosen starts at its first step.
    void ChooseState(TProgramState aChosen);

  signals:
    // The pass's rows are in: the status panes may be refreshed.
    void StatusDue();
    // The pass is handed to the threads: new points may be drawn.
    void ReplotDue();
    // The PID gains in force, and its debug lines, at each pass.
    void PidGainsChanged(const QString& text);
    void PidDebugLinesChanged(const QString& text);
    // The experiment changed the state on its own (a step program ended or stopped): the
    // view shows it, asking nothing.
    void StateTakenWithoutChoice(oxtiva::TProgramState state);

  private:
    void ExitHandling();
    void ActivePass();
    void NoteWallClockStep();
    enum class TStepLoad { Loaded, Ended, Unreadable };
    TStepLoad LoadStepSetpoint();
    void EndStepProgram();
    void StopAtUnreadableLine();
    void FallBackToZeroCurrent();
    void PidGains();
    void CopyOperatorSettings();
    void HandStateToThreads();
    void WriteStateRow();

    TExperiment& fExperiment;
    TCycleSteps fSteps;
    QTimer fTimer;
    TWallClockWatch fWallClock;
    TLogger fLog{QStringLiteral("Form"), true};
};

} // namespace oxtiva
