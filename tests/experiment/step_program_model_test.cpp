// The step program's progress and files as parts of the experiment, with no window.
#include "control/step_line.h"
#include "control/step_program_file.h"
#include "experiment/experiment.h"
#include "experiment/oxygen_content.h"
#include "experiment/step_program_files.h"
#include "experiment/step_program_progress.h"
#include "records/date_time.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace oxtiva
{
namespace
{

// The fixture's program has two lines, so index 1 is the last step and index 2 lies past the end.
class StepProgramModel : public ::testing::Test
{
  protected:
    QTemporaryDir fFolder;
    TExperiment fExperiment{fFolder.path()};

    void SetUp() override
    {
        fExperiment.BuildParts();
        fExperiment.Inputs().SetStepLines({StepLine(1, -4, 0), StepLine(2, -5, 0)});
    }
    TStepProgramProgress& Progress() { return fExperiment.StepProgramProgress(); }
    TStepProgramFiles& Files() { return fExperiment.StepProgramFiles(); }
};

// Update emits Updated on every call, three here, even when the shown step stays at -1 between the
// last two calls.
TEST_F(StepProgramModel, ProgressShowsTheRunningStepOnlyWhileAProgramRuns)
{
    QSignalSpy updated(&Progress(), &TStepProgramProgress::Updated);
    TSharedState& s = fExperiment.State();
    s.ProgramState = TProgramState::PIDStep;
    s.StepIndex = 1;
    s.StepStartTime = NowDays();
    Progress().Update();
    EXPECT_EQ(Progress().Step(), 1);
    // The shown number is the index plus one, out of the list's size: index 1 of two lines reads
    // Step 2 of 2.
    EXPECT_TRUE(Progress().Text().startsWith("Step 2 of 2")) << Progress().Text().toStdString();
    s.StepIndex = 2; // past the list's end
    Progress().Update();
    // An index past the list's end gives no step and empty text, even while PIDStep runs.
    EXPECT_EQ(Progress().Step(), -1);
    EXPECT_TRUE(Progress().Text().isEmpty());
    s.StepIndex = 0;
    // PIDSet is not a running program, so a valid index 0 still gives -1.
    s.ProgramState = TProgramState::PIDSet;
    Progress().Update();
    EXPECT_EQ(Progress().Step(), -1);
    EXPECT_EQ(updated.count(), 3);
}

TEST_F(StepProgramModel, AnEndedOrStoppedProgramIsANotice)
{
    // An ended program leaves a StepProgram notice that starts with the end time's wording; a stop
    // replaces it with the reason word for word.
    Progress().ProgramEnded();
    EXPECT_TRUE(fExperiment.Notices().Text(TCaptionNotice::StepProgram).startsWith(
        "Step program ended at "));
    Progress().ProgramStopped(QStringLiteral("Step 3 cannot run"));
    EXPECT_EQ(fExperiment.Notices().Text(TCaptionNotice::StepProgram), "Step 3 cannot run");
}

// The steps beside a data file become the inputs' program, unless a program runs or the
// file holds none.
TEST_F(StepProgramModel, TakesTheStepsBesideADataFile)
{
    const QString dataFile = QDir(fFolder.path()).filePath(QStringLiteral("run.dat"));
    // With no steps file beside the data file the call returns empty text and leaves the fixture's
    // two lines in force.
    EXPECT_TRUE(Files().TakeStepsBeside(dataFile).isEmpty()) << "no file beside it";
    const QStringList steps = {StepLine(1, -3, 0), StepLine(2, -6, 0), StepLine(3, -7, 0)};
    QString error;
    ASSERT_TRUE(WriteStepsBeside(dataFile, steps, error)) << error.toStdString();
    // While PIDStep runs the list is not replaced: the answer explains why and the inputs keep two
    // lines.
    fExperiment.State().ProgramState = TProgramState::PIDStep;
    EXPECT_TRUE(Files().TakeStepsBeside(dataFile).startsWith("The step list stays as it is"));
    EXPECT_EQ(fExperiment.Inputs().StepLines().size(), 2);
    // ZeroCurrent is not a running program, so the three lines are taken and the answer counts
    // them.
    fExperiment.State().ProgramState = TProgramState::ZeroCurrent;
    EXPECT_EQ(Files().TakeStepsBeside(dataFile), "The step list holds the run's 3 steps again.");
    EXPECT_EQ(fExperiment.Inputs().StepLines(), steps);
}

TEST_F(StepProgramModel, SavesAndReadsBackTheProgramWithinItsLimits)
{
    const QString path = QDir(fFolder.path()).filePath(QStringLiteral("two.steps"));
    // Save returns empty text on success and the problem otherwise.
    ASSERT_TRUE(Files().Save(path).isEmpty());
    const TStepProgramFiles::TRead read = Files().Read(path);
    EXPECT_TRUE(read.Problem.isEmpty()) << read.Problem.toStdString();
    EXPECT_EQ(read.Lines, fExperiment.Inputs().StepLines());
    TStepLimits narrow;
    narrow.LowestSetpoint = -4.5;
    // The saved file's second line goes below -4.5, so reading it with the narrow limits is
    // refused.
    Files().SetLimits(narrow);
    const QString refused = Files().Read(path).Problem;
    EXPECT_TRUE(refused.contains("was not loaded")) << refused.toStdString();
    EXPECT_TRUE(Files().Read(path + QStringLiteral("x")).Problem.contains("could not be read"));
    // The path is built under a file as if it were a folder, so the save cannot succeed and
    // reports a problem.
    EXPECT_FALSE(Files().Save(QDir(path).filePath(QStringLiteral("no/such.steps"))).isEmpty());
}

} // namespace
} // namespace oxtiva
