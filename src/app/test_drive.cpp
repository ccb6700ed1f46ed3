/*
 * Drives the main window for an automated test and reports each event as one line on standard
 * output. The constructor starts a 10 ms poll that answers message boxes, hooks the grid model's
 * row insertions to echo rows and save every N data points, and prints the end of each save. Begin
 * runs after the start-up questions: it sets the point length, validates the instruments through
 * their Test buttons and clicks the requested state's button.
 */
#include "app/test_drive.h"

#include "app/experiment/control_state_view.h"
#include "app/experiment/experiment_saver.h"
#include "app/experiment/journal_keeper.h"
#include "app/main_window.h"
#include "app/window/data_grid.h"
#include "app/window/numeric_edits.h"
#include "records/data_file.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace oxtiva
{

namespace
{

// One line on standard output, at once: the test reads it while the program runs and may
// kill the program right after.
void Print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QMessageBox::StandardButton RecoveryButton(const QString& answer)
{
    // "recover" maps to Yes and "discard" to Discard; any other answer maps to No.
    if (answer == QLatin1String("recover")) return QMessageBox::Yes;
    if (answer == QLatin1String("discard")) return QMessageBox::Discard;
    return QMessageBox::No;
}

} // namespace

TTestDrive::TTestDrive(TfrmOxtiva& window, TTestDriveOptions options)
    : QObject(&window), fWindow(window), fOptions(std::move(options))
{
    // A message box's exec() blocks the code that opened it, so the drive polls for the active
    // modal box instead of waiting for a signal.
    fBoxWatch.setInterval(10);
    connect(&fBoxWatch, &QTimer::timeout, this, &TTestDrive::AnswerMessageBox);
    fBoxWatch.start();
    // Queued: the row's cells are written after it is added.
    connect(&fWindow.StringGridData->Model(), &QAbstractItemModel::rowsInserted, this,
            &TTestDrive::RowsEntered, Qt::QueuedConnection);
    // Runs for every ended save; the success flag is ignored, and the line names the saver's last
    // saved path.
    fWindow.Saver().AddSaveEndedListener(
        [this](bool) { Print(QStringLiteral("save ends ") + fWindow.Saver().LastSavedPath()); });
}

void TTestDrive::Begin()
{
    Print(QStringLiteral("start-up questions answered"));
    // A point length of zero or less leaves the window's own value unchanged.
    if (fOptions.PointLengthSeconds > 0)
        fWindow.RtDoubleEditDataPointLength->setValue(fOptions.PointLengthSeconds);
    if (!fOptions.SmuPort.isEmpty()) {
        fWindow.EditSMUCOMPort->setText(fOptions.SmuPort);
        fWindow.ButtonSMUTest->click();
    }
    if (!fOptions.DmmPort.isEmpty()) {
        fWindow.Edit2000COMPort->setText(fOptions.DmmPort);
        fWindow.Button2000Test->click();
    }
    // The validated check boxes are read right after the Test clicks above; a port left empty
    // skips that instrument's test.
    const bool smu = fWindow.CheckBoxSMUValidated->isChecked();
    const bool dmm = fWindow.CheckBox2000Validated->isChecked();
    Print(QStringLiteral("validated SourceMeter %1 MultiMeter %2").arg(smu).arg(dmm));
    if (!smu || !dmm)
        Print(QStringLiteral("validation memo: ") +
              fWindow.MemoConfLog->toPlainText().replace(u'\n', QStringLiteral(" / ")));
    // Without a requested state nothing is clicked; otherwise the program state in force after the
    // click is printed.
    if (fOptions.State) {
        fWindow.ControlStateView().ButtonOf(*fOptions.State)->click();
        Print(QStringLiteral("state ") + ProgramStateName(fWindow.State().ProgramState));
    }
}

void TTestDrive::AnswerMessageBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Polls with no visible modal message box do nothing.
    if (!box || !box->isVisible()) return;
    Print(QStringLiteral("box ") + box->windowTitle() + QStringLiteral(": ") +
          QString(box->text()).replace(u'\n', QStringLiteral(" / ")));
    QAbstractButton* answer = nullptr;
    // A box offering Discard gets the configured recovery answer; others get Yes, or else Ok. When
    // the chosen button is not on the box, answer stays null and the box is rejected.
    if (box->button(QMessageBox::Discard))
        answer = box->button(RecoveryButton(fOptions.RecoveryAnswer));
    else if (box->button(QMessageBox::Yes))
        answer = box->button(QMessageBox::Yes);
    else
        answer = box->button(QMessageBox::Ok);
    if (answer)
        answer->click();
    else
        box->reject();
}

void TTestDrive::RowsEntered()
{
    const TStringGrid& grid = *fWindow.StringGridData;
    // fEchoedRows counts rows already handled, so one queued call handles every row added since
    // the last one, each exactly once.
    for (; fEchoedRows < grid.RowCount(); ++fEchoedRows) {
        const int row = fEchoedRows;
        if (fOptions.EchoRows) {
            Print(QStringLiteral("row %1 ").arg(row) +
                  DataLine(grid.ColCount(), [&grid, row](int col) { return grid.Cell(col, row); }));
        }
        // The counter advances only for data point rows when saving is on; with SaveEveryPoints 3,
        // the 3rd, 6th and 9th data points each trigger a save.
        if (IsDataPointRow(grid, row) && fOptions.SaveEveryPoints > 0 &&
            ++fDataPoints % fOptions.SaveEveryPoints == 0)
            SaveNow();
    }
}

void TTestDrive::SaveNow()
{
    Print(QStringLiteral("save begins"));
    // Saving goes through the window's own button, the same path an operator's click takes.
    fWindow.ButtonSaveTest->click();
}

} // namespace oxtiva
