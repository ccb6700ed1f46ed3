/*
 * Takes an experiment's settings from a saved data file into the window, either from a file the
 * operator picks or, after a recovery, from the recovered file once the operator agrees.
 * TakeExperimentSettings reads the file's settings and applies them to the experiment's inputs,
 * with TEditAcceptance judging each value against the window's edit for that input. It then reruns
 * the sample calculations and takes the step program saved beside the file. ReportTaken logs the
 * outcome and tells the operator what was taken, what was not, and why.
 */
#include "app/experiment/settings_import_view.h"

#include "app/main_window.h"
#include "app/pages/step_program_editor.h"
#include "app/window/numeric_edits.h"
#include "experiment/experiment.h"
#include "experiment/experiment_settings_import.h"
#include "records/logging.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace oxtiva
{

namespace
{

// The window's edits say what they would take: their limits, and whether they are open now.
class TEditAcceptance : public TInputAcceptance
{
  public:
    // Holds the window by reference, so an instance must not outlive it; here it only lives
    // through one ApplyExperimentSettings call.
    explicit TEditAcceptance(const TfrmOxtiva& window) : fWindow(window) {}
    // An input counts as fixed only when its edit exists and is disabled; an input with no edit
    // found counts as open.
    bool Fixed(TNumberInput input) const override
    {
        const TRtDoubleEdit* edit = Edit(input);
        return edit && !edit->isEnabled();
    }
    // Refused only when the edit's Refusal gives a reason for this value; with no edit, every
    // value is accepted.
    bool Refuses(TNumberInput input, double value) const override
    {
        const TRtDoubleEdit* edit = Edit(input);
        return edit && edit->Refusal(value).has_value();
    }

  private:
    const TRtDoubleEdit* Edit(TNumberInput input) const
    {
        // The edit is looked up among all the window's descendants by the name ControlNameOf gives
        // the input; a name that matches no TRtDoubleEdit yields null.
        return fWindow.findChild<TRtDoubleEdit*>(ControlNameOf(input));
    }
    const TfrmOxtiva& fWindow;
};

} // namespace

bool TakeExperimentSettings(TfrmOxtiva& window, const QString& dataFilePath, QStringList& notTaken,
                            QString& errorText, QString* stepsOutcome)
{
    TDataFileSettings settings;
    // An unreadable file returns false before any input is touched, so the window keeps every
    // value it had.
    if (!ReadExperimentSettings(dataFilePath, settings, errorText)) return false;
    // Values the acceptance turns away come back by name and keep what the window had.
    notTaken = ApplyExperimentSettings(window.Experiment().Inputs(), settings,
                                       TEditAcceptance(window));
    // Reruns the window's sample calculations now that the inputs may have changed.
    window.SampleCalculations();
    // The step program is taken even when some values were refused; an empty outcome means no step
    // program was saved with the file.
    const QString steps = window.StepProgramEditor().TakeStepsBeside(dataFilePath);
    // The outcome is handed back only when the caller asks for it.
    if (stepsOutcome) *stepsOutcome = steps;
    return true;
}

namespace
{

// Says what was taken; a refusal leaves every edit as it was.
void ReportTaken(TfrmOxtiva& window, const QString& path, bool taken, const QStringList& notTaken,
                 const QString& error, const QString& steps)
{
    const QString shown = QDir::toNativeSeparators(path);
    TLogger log(QStringLiteral("Form"), true);
    log.SetDestination(window.LogDestination());
    if (!taken) {
        // The log gets the path as given, while the message box shows it with native separators.
        log.Send(QStringLiteral("Settings not taken from %1: %2").arg(path, error));
        QMessageBox::warning(
            &window, window.windowTitle(),
            QStringLiteral("No settings were taken from %1: %2").arg(shown, error));
        return;
    }
    log.Send(QStringLiteral("Settings taken from ") + path);
    const QString stepsText =
        steps.isEmpty() ? QStringLiteral("No step program was saved with it; the step list stays "
                                         "as it is.")
                        : steps;
    // With every value taken, an information box is shown; otherwise a warning lists the refused
    // values one per line.
    if (notTaken.isEmpty()) {
        QMessageBox::information(
            &window, window.windowTitle(),
            QStringLiteral("Taken from %1: the sample's name and formula, the values of "
                           "\"Experiment data\" and the notes.\n\n%2")
                .arg(shown, stepsText));
        return;
    }
    QMessageBox::warning(&window, window.windowTitle(),
                         QStringLiteral("The settings of %1 were taken, except these values, "
                                        "which keep what the window had:\n%2\n\n%3")
                             .arg(shown, notTaken.join(u'\n'), stepsText));
}

} // namespace

void ChooseAndTakeExperimentSettings(TfrmOxtiva& window)
{
    // The dialog opens in the program folder's Userdata and shows only .csv files.
    QFileDialog dialog(&window, QStringLiteral("Take settings from a data file"),
                       QDir(window.ProgramFolder()).filePath(QStringLiteral("Userdata")),
                       QStringLiteral("Data files (*.csv)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog, or one with no file selected, leaves everything unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    QStringList notTaken;
    QString error;
    QString steps;
    const bool taken = TakeExperimentSettings(window, path, notTaken, error, &steps);
    ReportTaken(window, path, taken, notTaken, error, steps);
}

QString RecoveredSettingsOfferText(const QString& recoveredFile, const QString& sampleShown)
{
    return QStringLiteral(
               "The unsaved data of %1 was written to\n%2\n\n"
               "Take the settings puts that experiment's \"Experiment data\" values, sample, "
               "notes and step program into this window.\n\n"
               "Caution: the SourceMeter may still be sourcing the last current or voltage of "
               "the earlier session. The pump keeps that level until the SourceMeter is "
               "validated again, which resets it.")
        .arg(sampleShown, QDir::toNativeSeparators(recoveredFile));
}

void OfferRecoveredSettings(TfrmOxtiva& window, const QString& recoveredFile,
                            const QString& sampleShown)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Data recovered"),
                    RecoveredSettingsOfferText(recoveredFile, sampleShown), QMessageBox::NoButton,
                    &window);
    // Yes is relabelled "Take the settings" and is the default; Close, also reached with Escape,
    // declines and nothing is taken.
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Close);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Take the settings"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Close);
    if (box.exec() != QMessageBox::Yes) return;
    QStringList notTaken;
    QString error;
    QString steps;
    const bool taken = TakeExperimentSettings(window, recoveredFile, notTaken, error, &steps);
    ReportTaken(window, recoveredFile, taken, notTaken, error, steps);
}

} // namespace oxtiva
