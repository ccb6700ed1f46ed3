/*
 * Reads, saves and adopts step programs. Read only parses and reports, and Take makes the lines
 * the inputs' step program, so a caller can show a problem before anything changes.
 * TakeStepsBeside reads and adopts in one go, but leaves the list alone while a step program runs.
 * Every read is bounded by MostStepFileBytes and parsed against fLimits, and only a parse with no
 * problems replaces the step lines.
 */
#include "experiment/step_program_files.h"

#include "control/modes.h"
#include "experiment/experiment.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace oxtiva
{

namespace
{

// A step program of thousands of steps is a few hundred kilobytes; anything larger is some
// other file chosen by mistake, and is not read into memory.
constexpr qint64 MostStepFileBytes = 1 << 20;

} // namespace

TStepProgramFiles::TStepProgramFiles(TExperiment& aExperiment) : fExperiment(aExperiment)
{
    fLog.SetDestination(fExperiment.LogDestination());
}

TStepProgramFiles::TRead TStepProgramFiles::Read(const QString& aPath) const
{
    const QString shown = QDir::toNativeSeparators(aPath);
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("The step program %1 could not be read: %2")
                        .arg(shown, file.errorString())};
    // The size is checked before readAll, so a file over 1,048,576 bytes (1 << 20) is never read
    // into memory.
    if (file.size() > MostStepFileBytes)
        return {{}, QStringLiteral("%1 is too large to be a step program.").arg(shown)};
    const TStepFileContents contents = ParseStepProgramFile(file.readAll(), fLimits);
    // Any single problem rejects the whole file; Lines comes back empty and the caller's list
    // stays as it was.
    if (!contents.Ok())
        return {{},
                QStringLiteral("The step program %1 was not loaded; the list is unchanged.\n\n")
                        .arg(shown) +
                    DescribeStepFileProblems(contents.Problems)};
    // An empty Problem is how a caller tells that Lines holds the file's program.
    return {contents.Lines, {}};
}

void TStepProgramFiles::Take(const QStringList& aLines, const QString& aPath)
{
    fExperiment.Inputs().SetStepLines(aLines);
    fLog.Send(QStringLiteral("Step program loaded from %1: %2 steps").arg(aPath).arg(aLines.size()));
}

QString TStepProgramFiles::Save(const QString& aPath)
{
    // Written aside and renamed into place, so a failed save never leaves half a program
    // where a whole one was.
    QSaveFile file(aPath);
    // The checks short-circuit, so commit runs only after a successful write; when open or write
    // fails, QSaveFile discards its temporary file and the old program stays in place.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(StepProgramFileText(fExperiment.Inputs().StepLines())) < 0 || !file.commit())
        return QStringLiteral("The step program could not be saved to %1: %2")
            .arg(QDir::toNativeSeparators(aPath), file.errorString());
    fLog.Send(QStringLiteral("Step program saved to ") + aPath);
    return {};
}

QString TStepProgramFiles::TakeStepsBeside(const QString& aDataFilePath)
{
    QFile file(StepsFileBeside(aDataFilePath));
    // No file beside the data file gives an empty text, meaning there is nothing to report.
    if (!file.exists()) return {};
    const QString shown = QDir::toNativeSeparators(file.fileName());
    // The running program goes on with the list it started with.
    if (IsStepProgramState(fExperiment.State().ProgramState))
        return QStringLiteral("The step list stays as it is while a step program runs; the "
                              "file's steps are in %1.")
            .arg(shown);
    // Unlike Read, a failure here gives only a one-sentence note without the parser's problem
    // list.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MostStepFileBytes)
        return QStringLiteral("The step list stays as it is: %1 could not be read.").arg(shown);
    const TStepFileContents contents = ParseStepProgramFile(file.readAll(), fLimits);
    // An empty program also leaves the list as it is, so a blank steps file cannot clear the
    // operator's steps.
    if (!contents.Ok() || contents.Lines.isEmpty())
        return QStringLiteral("The step list stays as it is: %1 holds no readable step program.")
            .arg(shown);
    fExperiment.Inputs().SetStepLines(contents.Lines);
    fLog.Send(QStringLiteral("Step program taken from %1: %2 steps")
                  .arg(file.fileName())
                  .arg(contents.Lines.size()));
    return QStringLiteral("The step list holds the run's %1 steps again.")
        .arg(contents.Lines.size());
}

} // namespace oxtiva
