#pragma once

#include <QString>
#include <QStringList>

namespace oxtiva
{

class TfrmOxtiva;

// Reads the data file and puts its settings into the window's experiment, and the step
// program saved beside it; false with the reason when the file cannot be read as a data
// file. A value an edit of the window would refuse, or one fixed now, is left as it was and
// named in notTaken; stepsOutcome says what became of the step list.
bool TakeExperimentSettings(TfrmOxtiva& window, const QString& dataFilePath, QStringList& notTaken,
                            QString& errorText, QString* stepsOutcome = nullptr);

// The operator's way to it: chooses a data file, takes its settings and says what happened.
void ChooseAndTakeExperimentSettings(TfrmOxtiva& window);

// Asks after a recovery whether the recovered file's settings are to be taken; a yes takes
// them.
void OfferRecoveredSettings(TfrmOxtiva& window, const QString& recoveredFile,
                            const QString& sampleShown);

// The offer's text, with the warning that the pump may still be sourcing.
QString RecoveredSettingsOfferText(const QString& recoveredFile, const QString& sampleShown);

} // namespace oxtiva
