/*
 * Edits a step program held as numbered list lines, and saves and loads it through the
 * experiment's step-program files. Choosing a line copies its set point and millivolts into the
 * two edits, and Apply writes them back into that line or appends a new one. The files get their
 * step limits from the edits' ranges once, at construction. Before acting, the code refuses steps
 * built from rejected entries and asks before replacing a file or loading over a running program.
 */
#include "app/pages/step_program_editor.h"

#include "app/window/numeric_edits.h"
#include "control/step_line.h"
#include "control/step_program_file.h"
#include "control/step_progress.h"
#include "experiment/experiment.h"
#include "experiment/step_program_files.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <limits>

namespace oxtiva
{

namespace
{

int SelectedRow(const QListWidget& list)
{
    const QList<QListWidgetItem*> selected = list.selectedItems();
    // Only the first selected item counts; −1 means nothing is selected, which Apply takes as
    // "append".
    return selected.isEmpty() ? -1 : list.row(selected.first());
}

const QString StepFileFilter = QStringLiteral("Step programs (*.steps);;All files (*)");

// What the list's edits let the operator type.
TStepLimits LimitsOfEdits(const TRtDoubleEdit& aLogpO2, const TRtDoubleEdit& aMillivolts)
{
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    TStepLimits limits;
    // An edit without a bound yields an infinite limit, so the files check nothing on that side.
    limits.LowestSetpoint = aLogpO2.minimum().value_or(-unlimited);
    limits.HighestSetpoint = aLogpO2.maximum().value_or(unlimited);
    limits.LowestMillivolts = aMillivolts.minimum().value_or(-unlimited);
    limits.HighestMillivolts = aMillivolts.maximum().value_or(unlimited);
    return limits;
}

} // namespace

TStepProgramEditor::TStepProgramEditor(QWidget& window, const TStepProgramControls& controls,
                                       TExperiment& experiment)
    : fWindow(window), fControls(controls), fExperiment(experiment),
      fFiles(experiment.StepProgramFiles())
{
    // The edits' ranges are read only here; a range changed later does not reach the files.
    fFiles.SetLimits(LimitsOfEdits(*fControls.Setpoint, *fControls.Millivolts));
    QListWidget* list = fControls.List;
    // The list is the context object, so these connections end when the list is destroyed.
    QObject::connect(fControls.Apply, &QPushButton::clicked, list,
                     [this] { ButtonProgramPumpVoltageClick(); });
    QObject::connect(fControls.DeleteStep, &QPushButton::clicked, list,
                     [this] { ButtonProgramDeleteStepClick(); });
    QObject::connect(fControls.Save, &QPushButton::clicked, list,
                     [this] { ButtonSaveStepsClick(); });
    QObject::connect(fControls.Load, &QPushButton::clicked, list,
                     [this] { ButtonLoadStepsClick(); });
    // A click and a keyboard move both choose a line.
    QObject::connect(list, &QListWidget::itemClicked, list, [this] { ListBoxStepProgramClick(); });
    QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                     [this] { ListBoxStepProgramClick(); });
    // A value taken again answers the refusal.
    for (TNumericEdit* edit : {static_cast<TNumericEdit*>(fControls.Setpoint),
                               static_cast<TNumericEdit*>(fControls.Millivolts)})
        QObject::connect(edit, &TNumericEdit::notTakenChanged, list, [this] {
            // The refusal text is cleared only once neither edit still holds a refused entry. If
            // one still does, the old text stays.
            if (RefusedEntries().isEmpty()) ShowRefusal({});
        });
}

// An edit whose last entry was refused still holds the value before it; a step made of
// that value is not what the operator typed.
QString TStepProgramEditor::RefusedEntries() const
{
    QStringList refused;
    for (const TNumericEdit* edit : {static_cast<TNumericEdit*>(fControls.Setpoint),
                                     static_cast<TNumericEdit*>(fControls.Millivolts)})
        if (!edit->NotTakenReason().isEmpty()) refused << edit->NotTakenReason();
    return refused.join(u'\n');
}

void TStepProgramEditor::ShowRefusal(const QString& aText)
{
    fControls.Refusal->setText(aText);
    fControls.Refusal->setVisible(!aText.isEmpty());
}

void TStepProgramEditor::ButtonProgramPumpVoltageClick()
{
    // A refused edit keeps its previous value, so applying now would store a step the operator did
    // not type.
    const QString refused = RefusedEntries();
    if (!refused.isEmpty()) {
        ShowRefusal(QStringLiteral("No step was applied: a set point above holds a value that "
                                   "was not taken. Type a value within its range first."));
        return;
    }
    ShowRefusal({});
    QListWidget* list = fControls.List;
    const double setpoint = fControls.Setpoint->value();
    const double millivolts = fControls.Millivolts->value();
    const int selected = SelectedRow(*list);
    // With no selection a new line is numbered count + 1. Otherwise the selected line keeps its
    // position and number, selected + 1.
    if (selected < 0) {
        list->addItem(StepLine(list->count() + 1, setpoint, millivolts));
    } else {
        list->item(selected)->setText(StepLine(selected + 1, setpoint, millivolts));
    }
    // Dropping the selection makes the next Apply append rather than overwrite the line just
    // edited.
    list->clearSelection();
    list->setCurrentRow(-1);
}

void TStepProgramEditor::ButtonProgramDeleteStepClick()
{
    QListWidget* list = fControls.List;
    // Only the last line is removed, whatever is selected, and a single remaining line is never
    // deleted.
    if (list->count() >= 2) delete list->takeItem(list->count() - 1);
}

void TStepProgramEditor::ListBoxStepProgramClick()
{
    const QListWidget* list = fControls.List;
    const int selected = SelectedRow(*list);
    if (selected < 0) return;
    const QString line = list->item(selected)->text();
    double setpoint = 0;
    double millivolts = 0;
    // A line that does not parse leaves that edit's value as it was, so the edits may show a mix
    // of old and new values.
    if (StepLineSetpoint(line, setpoint)) fControls.Setpoint->setValue(setpoint);
    if (StepLineMillivoltsToEnd(line, millivolts)) fControls.Millivolts->setValue(millivolts);
}

void TStepProgramEditor::ButtonSaveStepsClick()
{
    const QString chosen = ChooseFile(true);
    if (chosen.isEmpty()) return;
    const QString path = WithStepsExtension(chosen);
    // The save dialog confirms replacing the name it returned. When WithStepsExtension changes
    // that name, the file actually written was never asked about, so the question is asked here.
    if (path != chosen && QFileInfo::exists(path) && !ConfirmReplace(path)) return;
    // An empty string means the save succeeded; otherwise it is the reason shown to the operator.
    const QString failed = fFiles.Save(path);
    if (!failed.isEmpty()) Warn(failed);
}

void TStepProgramEditor::ButtonLoadStepsClick()
{
    const QString path = ChooseFile(false);
    if (path.isEmpty()) return;
    const TStepProgramFiles::TRead read = fFiles.Read(path);
    if (!read.Problem.isEmpty()) {
        Warn(read.Problem);
        return;
    }
    // The confirmation is asked only while a step program runs. A file with a read problem never
    // reaches it or Take.
    if (IsStepProgramState(fExperiment.State().ProgramState) &&
        !ConfirmLoadWhileRunning(int(read.Lines.size())))
        return;
    fFiles.Take(read.Lines, path);
}

QString TStepProgramEditor::TakeStepsBeside(const QString& aDataFilePath)
{
    return fFiles.TakeStepsBeside(aDataFilePath);
}

QString TStepProgramEditor::StartFolder(bool aSaving) const
{
    // The last folder is reused only while it still exists as a directory.
    if (!fLastFolder.isEmpty() && QFileInfo(fLastFolder).isDir()) return fLastFolder;
    const QDir userdata(QDir(fExperiment.ProgramFolder()).filePath(QStringLiteral("Userdata")));
    const QString programs = userdata.filePath(QStringLiteral("Step programs"));
    // The folder is created only for saving. When loading and it is missing, the dialog opens in
    // Userdata.
    if (aSaving) QDir().mkpath(programs);
    return QFileInfo(programs).isDir() ? programs : userdata.path();
}

QString TStepProgramEditor::ChooseFile(bool aSaving)
{
    QFileDialog dialog(&fWindow,
                       aSaving ? QStringLiteral("Save step program")
                               : QStringLiteral("Load step program"),
                       StartFolder(aSaving), StepFileFilter);
    dialog.setAcceptMode(aSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(aSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("steps"));
    // Cancelling returns an empty path, which both callers treat as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString path = dialog.selectedFiles().constFirst();
    // The chosen file's folder becomes the start of the next dialog, for saving and loading alike.
    fLastFolder = QFileInfo(path).absolutePath();
    return path;
}

bool TStepProgramEditor::ConfirmReplace(const QString& aPath)
{
    return QMessageBox::question(&fWindow, fWindow.windowTitle(),
                                 QStringLiteral("%1 already exists. Replace it?")
                                     .arg(QDir::toNativeSeparators(aPath)),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The running step keeps its number and its start time: the control cycle takes the set
// point of the same line of the new list on its next pass, and a list too short for it
// ends the program there.
bool TStepProgramEditor::ConfirmLoadWhileRunning(int aLoadedCount)
{
    // StepIndex counts from zero and the message counts from one: with StepIndex 4 and 3 loaded
    // lines, step 5 exceeds 3, so the "program ends" text is shown.
    const int step = fExperiment.State().StepIndex + 1;
    const QString outcome =
        step <= aLoadedCount
            ? QStringLiteral("The program goes on at step %1 of the loaded list, with the time "
                             "already spent in the step.")
                  .arg(step)
            : QStringLiteral("The loaded list has only %1 steps, fewer than the running step %2, "
                             "so the program ends and the pump falls back to 0 µA.")
                  .arg(aLoadedCount)
                  .arg(step);
    return QMessageBox::question(
               &fWindow, fWindow.windowTitle(),
               QStringLiteral("Load these steps in place of the running step program? ") + outcome,
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TStepProgramEditor::Warn(const QString& aText)
{
    // Read and save problems reach the operator only through this box, which uses the window's
    // title.
    QMessageBox::warning(&fWindow, fWindow.windowTitle(), aText);
}

} // namespace oxtiva
