#pragma once

#include "control/step_program_file.h"
#include "records/logging.h"

#include <QString>
#include <QStringList>

namespace oxtiva
{

class TExperiment;

// The step program's files: ".steps" files the operator saves and loads, and the one a
// data file keeps beside it. A program taken from a file becomes the inputs' step lines.
class TStepProgramFiles
{
  public:
    explicit TStepProgramFiles(TExperiment& aExperiment);

    // What a step may hold, as the set point edits accept it.
    void SetLimits(const TStepLimits& aLimits) { fLimits = aLimits; }

    // A file's steps, or why they cannot be loaded.
    struct TRead {
        QStringList Lines;
        QString Problem; // empty when Lines is the file's program
    };
    TRead Read(const QString& aPath) const;
    // Makes aLines, read from aPath, the step program.
    void Take(const QStringList& aLines, const QString& aPath);
    // Writes the step program to aPath; empty, or why it could not be saved.
    QString Save(const QString& aPath);
    // Takes the steps of a ".steps" file beside a data file; what it did, in a sentence, or
    // an empty text when there is no such file.
    QString TakeStepsBeside(const QString& aDataFilePath);

  private:
    TExperiment& fExperiment;
    TStepLimits fLimits;
    TLogger fLog{QStringLiteral("Form"), true};
};

} // namespace oxtiva
