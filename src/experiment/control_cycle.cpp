#include "experiment/control_cycle.h"

#include "control/step_line.h"
#include "experiment/column_table.h"
#include "experiment/experiment.h"
#include "instruments/thread2000.h"
#include "instruments/thread2401.h"
#include "records/number_format.h"

#include <cmath>

namespace oxtiva
{

namespace
{
constexpr double AutosaveIntervalMinutes = 30;
constexpr double MinutesPerDay = 1440;
constexpr int CycleMs = 250;
} // namespace

TControlCycle::TControlCycle(TExperiment& experiment, TCycleSteps steps)
    : fExperiment(experiment), fSteps(std::move(steps))
{
    fLog.SetDestination(experiment.LogDestination());
    fTimer.setObjectName(QStringLiteral("Timer1"));
    fTimer.setInterval(CycleMs);
    connect(&fTimer, &QTimer::timeout, this, &TControlCycle::Timer1Timer);
}

void TControlCycle::ChooseState(TProgramState aChosen)
{
    TSharedState& state = fExperiment.State();
    if (state.ProgramState != TProgramState::PIDSet && state.ProgramState != TProgramState::PIDStep)
        state.PID.Reset();
    if (IsStepProgramState(aChosen) && state.ProgramState != aChosen) {
        state.StepIndex = 0;
        fSteps.StepProgramStarted();
    }
    state.ProgramState = aChosen;
    // Choosing a program state is the operator's answer to an ended program.
    fExperiment.Notices().Clear(TCaptionNotice::StepProgram);
    WriteStateRow();
}

void TControlCycle::WriteStateRow()
{
    TGridModel& rows = fExperiment.Rows();
    const int row = rows.AddRow();
    rows.SetCell(ColumnOf(TProperty::Time).ColID, row,
                 FormatDateTime(u"yyyy-mm-dd hh:mm:ss", WallNow()));
    rows.SetCell(ColumnOf(TProperty::Mode).ColID, row,
                 FormatFloat(ColumnOf(TProperty::Mode).Format,
                             static_cast<int>(fExperiment.State().ProgramState)));
    fSteps.SyncJournal();
}

void TControlCycle::Timer1Timer()
{
    NoteWallClockStep();
    switch (fExperiment.State().ProgramState) {
    case TProgramState::Uninitialized:
        return;
    case TProgramState::ToExit:
        ExitHandling();
        return;
    default:
        ActivePass();
    }
}

// Durations never read the wall clock; a step of it only moves the rows' time stamps, and
// the log says where, for whoever joins them to other records.
void TControlCycle::NoteWallClockStep()
{
    const std::optional<double> step = fWallClock.Step();
    if (!step) return;
    fLog.Send(QStringLiteral("Wall clock stepped by %1 s; durations go on by the steady clock")
                  .arg(QString::asprintf("%+.1f", *step)));
}

void TControlCycle::ExitHandling()
{
    TInstrumentThreads& threads = fExperiment.Threads();
    threads.AskToStop();
    if (threads.Thread2000 && threads.Thread2000->IsStopped()) threads.ReleaseThread2000();
    if (threads.Thread2401 && threads.Thread2401->IsStopped()) threads.ReleaseThread2401();
}

void TControlCycle::ActivePass()
{
    TSharedState& state = fExperiment.State();
    fSteps.AddDataUpdates();
    emit StatusDue();
    // Every state that records saves by time: a week-long hold under PID control or PPS
    // needs its data file on the disk, and its journal cut at each save, as much as a
    // constant current does. A step program saves at each step besides.
    const bool timedSaveState = state.ProgramState != TProgramState::Paused;
    if (timedSaveState &&
        (NowDays() - state.LastSaveTime) * MinutesPerDay > AutosaveIntervalMinutes)
        fSteps.Save();
    if (IsStepProgramState(state.ProgramState)) {
        const TStepLoad load = LoadStepSetpoint();
        if (load == TStepLoad::Ended) EndStepProgram();
        if (load == TStepLoad::Unreadable) StopAtUnreadableLine();
    }
    fSteps.UpdateStepProgress();
    if (state.ProgramState == TProgramState::PIDSet)
        state.PID.SetSetpoint(fExperiment.Inputs().Number(TNumberInput::PISSP));
    PidGains();
    CopyOperatorSettings();
    emit PidDebugLinesChanged(state.PID.SL().join(QLatin1Char('\n')));
    HandStateToThreads();
    emit ReplotDue();
    fSteps.SyncJournal(); // the pass's rows are on the disk before the next pass
}

// A line whose number cannot be read leaves the set point as it was, for the program to
// be stopped: the value left over may be another line's, or a log(pO2) that PPS would
// source as volts.
TControlCycle::TStepLoad TControlCycle::LoadStepSetpoint()
{
    TSharedState& state = fExperiment.State();
    const QStringList& lines = fExperiment.Inputs().StepLines();
    if (state.StepIndex > lines.size() - 1) return TStepLoad::Ended;
    const QString& line = lines[state.StepIndex];
    double value = 0;
    if (state.ProgramState == TProgramState::PIDStep) {
        if (!StepLineSetpoint(line, value)) return TStepLoad::Unreadable;
        state.PID.SetSetpoint(value);
    } else {
        if (!StepLineMillivolts(line, value)) return TStepLoad::Unreadable;
        state.PID.SetSetpoint(value / 1000.0);
    }
    return TStepLoad::Loaded;
}

// Unlike the program's own end, this one is a fault: the state row marks in the data
// where the program stopped, and the caption tells the operator which line to mend.
void TControlCycle::StopAtUnreadableLine()
{
    const int index = fExperiment.State().StepIndex;
    const QString line = fExperiment.Inputs().StepLines()[index];
    FallBackToZeroCurrent();
    WriteStateRow();
    fSteps.StepProgramStopped(
        QStringLiteral("Step program stopped: line %1 cannot be read (\"%2\") at %3")
            .arg(index + 1)
            .arg(line, FormatDateTime(u"yyyy-mm-dd hh:mm:ss", WallNow())));
}

void TControlCycle::EndStepProgram()
{
    fSteps.StepProgramEnded();
    FallBackToZeroCurrent();
}

// The end of a step program: zero current without asking, without a state row and
// without resetting the PID; the hand-over below then takes the pump to 0 µA.
void TControlCycle::FallBackToZeroCurrent()
{
    fExperiment.Inputs().SetNumber(TNumberInput::CurrentmA, 0);
    fExperiment.State().ProgramState = TProgramState::ZeroCurrent;
    emit StateTakenWithoutChoice(TProgramState::ZeroCurrent);
}

// The gains the operator typed are the gains in force. A proportional gain typed as 0
// derives both gains from the pO2, as it always did; an integral gain typed as 0 beside a
// typed proportional one derives that one alone (the derivative has no such rule: 0 is no
// derivative term).
void TControlCycle::PidGains()
{
    const TExperimentInputs& inputs = fExperiment.Inputs();
    TPID& pid = fExperiment.State().PID;
    const double pv = std::fabs(pid.ProcessVariable());
    const double typedP = inputs.Number(TNumberInput::PIDP);
    const double typedI = inputs.Number(TNumberInput::PIDI);
    pid.SetP(typedP != 0 ? typedP : AutomaticProportionalGain(pv));
    if (typedP != 0 && typedI != 0)
        pid.SetI(typedI);
    else if (pv != 0)
        pid.SetI(AutomaticIntegralGain(pv));
    pid.SetD(inputs.Number(TNumberInput::PIDD));
    emit PidGainsChanged(PidGainsText(pid));
}

void TControlCycle::CopyOperatorSettings()
{
    TSharedState& state = fExperiment.State();
    state.RCDuration = fExperiment.Inputs().Number(TNumberInput::RCDuration);
    state.RCThreshold = fExperiment.Inputs().Number(TNumberInput::RCThreshold);
}

void TControlCycle::HandStateToThreads()
{
    TSharedState& state = fExperiment.State();
    const TProgramState programState = state.ProgramState;
    TInstrumentThreads& threads = fExperiment.Threads();
    if (threads.Thread2401) {
        // For Paused to PPS the pump mode has the program state's ordinal.
        const auto mode = programState == TProgramState::ZeroCurrent
                              ? TMode::SetCurrent
                              : static_cast<TMode>(static_cast<int>(programState));
        if (programState == TProgramState::ZeroCurrent)
            state.GSCurrent = fExperiment.Inputs().Number(TNumberInput::CurrentmA);
        threads.Thread2401->SetModeEx(mode);
    }
    if (threads.Thread2000) threads.Thread2000->SetToPauseEx(programState == TProgramState::Paused);
}

} // namespace oxtiva
