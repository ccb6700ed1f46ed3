#include "app/main_window.h"

#include "experiment/blank_run_calibration.h"

#include "experiment/experiment_saver.h"
#include "experiment/instrument_validation.h"
#include "app/experiment/journal_keeper.h"
#include "app/window/numeric_edits.h"
#include "app/window/start_values.h"
#include "app/window/window_caption.h"
#include "records/settings_file.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace oxtiva
{

void TfrmOxtiva::FormCreate()
{
    // The grid has been formatted by the constructor before anything reads it.
    LoadSettings();
    fState.PID.SetP(0.001);
    fState.PID.SetI(0.001);
    fState.PID.SetD(0.001);
    LabelPidGainsInForce->setText(PidGainsText(fState.PID));
    QDir::setCurrent(fProgramFolder);
    CreateFolder(QStringLiteral("Userdata"), QStringLiteral("Could not create 'Userdata' folder"));
    CreateFolder(QStringLiteral("Logs"), QStringLiteral("Could not create 'Logs' folder"));
    const QString logs = QDir(fProgramFolder).filePath(QStringLiteral("Logs"));
    if (!fLogDestination->OpenLogFile(logs, QStringLiteral("Log.csl"), 1024, 20)) {
        // Weeks without a log leave a fault nothing to explain it: the operator must know.
        const QString text = QStringLiteral("Log file cannot be opened in ") +
                             QDir::toNativeSeparators(logs);
        fCaption->SetNotice(TCaptionNotice::LogFailed, text);
        statusBar()->showMessage(text);
    }
    // Without it the lines about threads that would not end never reach the log file.
    fShutdownLog.SetDestination(fLogDestination);
    connect(&fExperiment->Threads(), &TInstrumentThreads::PumpNotConfirmed, this,
            [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); });
    Statusbar();
    SampleCalculations();
    PageControlMain->setCurrentIndex(0);
    EditSensorID->setText(DefaultSensorID);
    RtDoubleEditSensorAx->setValue(fState.SensorAx);
    RtDoubleEditSensorBx->setValue(fState.SensorBx);
    fValidation->GetAvailableComPorts();
    Timer1->start();
}

void TfrmOxtiva::CreateFolder(const QString& name, const QString& failureMessage)
{
    const QDir program(fProgramFolder);
    if (program.exists(name) || program.mkpath(name)) return;
    QMessageBox::warning(this, windowTitle(), failureMessage);
}

void TfrmOxtiva::LoadSettings()
{
    const TSettingsFile settings(SettingsPath());
    EditSMUCOMPort->setText(settings.SmuPort());
    Edit2000COMPort->setText(settings.MultimeterPort());
    const QStringList notTaken = ApplyStartValues(*this, settings.StartValues());
    if (!notTaken.isEmpty())
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("These start values of %1 were not taken; the edits "
                                            "keep their defaults:\n%2")
                                 .arg(QDir::toNativeSeparators(settings.Path()),
                                      notTaken.join(u'\n')));
    // A blank run's calibration is newer knowledge of the cell than a start value.
    fExperiment->BlankRunCalibration().LoadStored();
}

void TfrmOxtiva::SaveSettings() { SaveInstrumentPorts(*fExperiment); }

QString TfrmOxtiva::SettingsPath() const
{
    return fExperiment->SettingsPath();
}

void TfrmOxtiva::closeEvent(QCloseEvent* event)
{
    if (fState.ProgramState != TProgramState::ToExit && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TfrmOxtiva::FormCloseQuery()
{
    return QMessageBox::question(this, windowTitle(),
                                 CloseQuestion(fJournal->UnsavedRows(),
                                               fCaption->Holds(TCaptionNotice::JournalFailed)),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Unsaved rows outlive the window in the journal, unless the journal itself has failed.
QString CloseQuestion(int aUnsavedRows, bool aJournalFailed)
{
    if (aUnsavedRows == 0) return QStringLiteral("Close the form? Every row of the grid is saved.");
    const QString rows = aUnsavedRows == 1 ? QStringLiteral("1 row of the grid is")
                                           : QStringLiteral("%1 rows of the grid are").arg(aUnsavedRows);
    if (aJournalFailed)
        return QStringLiteral("Close the form? %1 not saved, and the journal cannot be written, "
                              "so they will be lost.")
            .arg(rows);
    return QStringLiteral("Close the form? %1 not saved yet; they stay in the journal and are "
                          "offered for recovery at the next start.")
        .arg(rows);
}

// The control cycle does the stopping in the exit state: the pump is asked for 0 µA, both
// threads for a stop, and each is freed once it reports that it has stopped.
void TfrmOxtiva::FormClose()
{
    fState.ProgramState = TProgramState::ToExit;
    // The journal may go only once the saves it relies on are on the disk.
    fSaver->WaitUntilSaved(ThreadStopTimeoutMs);
    fJournal->CloseSession(); // no row enters the grid from now on
    fCaption->SetClosing(QStringLiteral("Waiting for communication threads to close"));
    QElapsedTimer elapsed;
    elapsed.start();
    while (fExperiment->Threads().AnyRunning() && elapsed.elapsed() < ThreadStopTimeoutMs)
        WaitServingEvents(150);
    if (fExperiment->Threads().AnyRunning())
        fShutdownLog.Send(
            QStringLiteral("Closing without waiting longer for the communication threads"));
}

// Normally the threads are gone by now (FormClose); a window destroyed without closing
// stops them the same way, with the pump at 0 µA.
void TfrmOxtiva::FormDestroy()
{
    Timer1->stop();
    fExperiment->Threads().StopAndRelease();
    fState.SyncI.reset();
    fState.SyncV.reset();
    fState.SyncT.reset();
    fState.SyncpO2.reset();
}

} // namespace oxtiva
