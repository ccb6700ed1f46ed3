#pragma once

#include "control/modes.h"
#include "control/step_progress.h"
#include "records/logging.h"

#include <QObject>
#include <QString>

#include <optional>

namespace oxtiva
{

class TExperiment;

// How far a running step program has come: the running step and what the line above the
// step list says of it, why it waits included. When the program ends, the notices and the
// log say when.
class TStepProgramProgress : public QObject
{
    Q_OBJECT

  public:
    explicit TStepProgramProgress(TExperiment& aExperiment, QObject* parent = nullptr);

    // Once per control-cycle pass; with no program running there is no step to show.
    void Update();
    // The running step's line, from 0, and what is said of it; -1 and nothing when no
    // program runs.
    int Step() const { return fStep; }
    const QString& Text() const { return fText; }
    // The operator has chosen a step program; its first step begins once the pump thread
    // takes the new mode over, between two data points.
    void ProgramStarted();
    // The program has run past its last step and falls back to zero current.
    void ProgramEnded();
    // The program was stopped at a step it could not run; aWhy says which and why.
    void ProgramStopped(const QString& aWhy);
    // How much the current of grid row aRow changed over the RC duration (amperes, none
    // when unknown) against the change that counts as steady whatever the current.
    void NoteCurrentChange(int aRow, std::optional<double> aChangeA, double aFloorA);

  signals:
    // After each Update.
    void Updated();

  private:
    double SecondsInStep();
    std::optional<double> SecondsSettled();
    TStepWait WaitOfNewestRow() const;

    TExperiment& fExperiment;
    int fStep = -1;
    QString fText;
    TLogger fLog{QStringLiteral("Form"), true};
    // The step start of the mode that ran before the program, until the pump thread
    // replaces it with the first step's.
    std::optional<double> fStaleStepStart;
    // The settled time changes only with a new grid row, so it is read from the grid then
    // and not on every pass.
    struct TSettledCache {
        int RowCount = -1;
        int StepIndex = -1;
        TProgramState State = TProgramState::Uninitialized;
        std::optional<double> Seconds;
    } fSettled;
    struct TCurrentChange {
        int Row = -1;
        std::optional<double> ChangeA;
        double FloorA = 0;
    } fCurrentChange;
};

} // namespace oxtiva
