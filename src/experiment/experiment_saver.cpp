/*
 * Builds a data file's content from the experiment and writes saves on a pool limited to one
 * thread. Save packs snapshots into a shared request, and the worker runs WriteSave on it. The
 * worker then pushes the outcome into a mutex-guarded TFinished and posts TakeFinished to the
 * application's thread. There each outcome is reported through DataFileSaved, the notice and the
 * log, and then SaveEnded. The destructor clears TFinished::Saver, so a save that ends later
 * reports to nobody.
 */
#include "experiment/experiment_saver.h"

#include "control/step_program_file.h"
#include "experiment/experiment.h"
#include "records/date_time.h"
#include "records/day_folder.h"
#include "records/journal_format.h"
#include "records/number_format.h"
#include "records/safe_file_name.h"
#include "science/oxygen_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <exception>
#include <mutex>
#include <vector>

namespace oxtiva
{

namespace
{

// The VARIABLES row of the sensor ID, which holds its text.
constexpr int SensorIdRow = 11;

} // namespace

// Entry 11 is empty because the sensor-ID row holds text. FGpO2 fills both entry 19 and entry 28.
std::array<std::optional<TNumberInput>, DataFileVariableCount> DataFileVariableInputs()
{
    using enum TNumberInput;
    // Row 30 ("^0.25 leakage constant") carries the oxygen balance's alpha, so that the data
    // file and the balance beside it agree.
    return {bs,   M,    b0,         M0,         d,         mass0,     Vs,    n0,
            nO0,  mO0,  mM,         std::nullopt, SensorAx, SensorBx, VHPS,  Vhp,
            Vgp,  Tl,   PsO2,       FGpO2,      PIDP,      PIDI,      PIDD,  RCDuration,
            RCThreshold, PumpCurrentLimit, PumpVoltageLimit, DataPointLength, FGpO2,
            LeakAlpha, CTO};
}

TDataFileContent DataFileContentOf(const TExperiment& experiment)
{
    const TExperimentInputs& inputs = experiment.Inputs();
    TDataFileContent content;
    content.SampleName = inputs.Text(TTextInput::SampleName);
    content.SampleFormula = inputs.Text(TTextInput::SampleFormula);
    content.SavedAt = FormatDateTime(u"yyyy-mm-dd hh:mm", WallNow());
    const auto variables = DataFileVariableInputs();
    // Row 11 is the only empty entry and takes the sensor-ID text instead, so the optional is
    // dereferenced only where an input exists.
    for (int i = 0; i < DataFileVariableCount; ++i) {
        content.VariableValues[i] = i == SensorIdRow
                                        ? inputs.Text(TTextInput::SensorID)
                                        : FormatGeneral(inputs.Number(*variables[i]));
    }
    content.Notes = inputs.Text(TTextInput::Notes);
    const TGridModel* rows = &experiment.Rows();
    content.RowCount = rows->RowCount();
    content.ColumnCount = rows->ColCount();
    // This reads the live rows through a pointer, so it is valid only while the experiment lives;
    // Save replaces it with a snapshot.
    content.Cell = [rows](int col, int row) { return rows->Cell(col, row); };
    return content;
}

namespace
{

// However the disk misbehaves, closing the program never waits longer than this for a save.
constexpr int StopTimeoutMs = 5000;

// Fills outcome as each step succeeds and returns the first failure. Without a published data file
// it stops at once; after that it still tries every side file.
std::optional<TSaveFailure> WriteFiles(const TSaveRequest& request, TSaveOutcome& outcome)
{
    const QDir userdata(QDir(request.ProgramFolder).filePath(QStringLiteral("Userdata")));
    QString error;
    const QString dayPath = EnsureDayFolder(userdata, request.Today, &error);
    // On failure, the path named is the day folder it would have used.
    if (dayPath.isEmpty())
        return TSaveFailure{userdata.filePath(DayFolderName(request.Today)), error};
    const QDir day(dayPath);
    TNewFile csv(dayPath);
    if (!csv.Open(error) || !WriteDataFile(csv, request.Content, error))
        return TSaveFailure{day.filePath(request.Stem), error};
    // An empty result means the data file got no name, so CsvPath stays empty and Report emits no
    // DataFileSaved.
    const QString counted = PublishAtFreeCounter(csv, day, request.Stem, error);
    if (counted.isEmpty()) return TSaveFailure{day.filePath(request.Stem), error};
    // These fields are set only once the data file is published, so a non-empty CsvPath means it
    // is on the disk.
    outcome.CsvPath = day.filePath(counted + QStringLiteral(".csv"));
    outcome.CountedStem = counted;
    outcome.Size = csv.Size();
    outcome.Checksum = csv.Checksum();
    outcome.RowsOffset = DataFileRowOffset(request.Content, FixedGridRows);
    // The balance files go with every data file that has a name, a lost picture or not.
    std::optional<TSaveFailure> failure;
    const QString pngPath = day.filePath(counted + QStringLiteral(".png"));
    if (request.Picture && !request.Picture(pngPath, error))
        failure = TSaveFailure{pngPath, error};
    // The write runs before the !failure test, so it is tried even after an earlier side file
    // failed; the test only keeps the first failure recorded.
    if (request.Oxygen && !WriteOxygenFiles(outcome.CsvPath, *request.Oxygen, error) && !failure)
        failure =
            TSaveFailure{day.filePath(OxygenFileName(counted + QStringLiteral(".csv"))), error};
    if (!request.StepLines.isEmpty() &&
        !WriteStepsBeside(outcome.CsvPath, request.StepLines, error) && !failure)
        failure = TSaveFailure{StepsFileBeside(outcome.CsvPath), error};
    // A thermodynamics input with no points writes no file. The file is named from the plain stem,
    // not the counted one.
    if (request.Thermodynamics && !AllPoints(*request.Thermodynamics).empty() &&
        !WriteThermodynamicsFileBeside(outcome.CsvPath, request.Stem, *request.Thermodynamics,
                                       error) &&
        !failure)
        failure = TSaveFailure{day.filePath(ThermodynamicsFileName(request.Stem)), error};
    return failure;
}

} // namespace

TSaveOutcome WriteSave(const TSaveRequest& request)
{
    TSaveOutcome outcome;
    // Rows is set before writing, so it is reported even when the save fails.
    outcome.Rows = request.Content.RowCount;
    try {
        outcome.Failure = WriteFiles(request, outcome);
    } catch (const std::exception& e) {
        outcome.Failure = TSaveFailure{request.ProgramFolder, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        outcome.Failure = TSaveFailure{request.ProgramFolder, QStringLiteral("unexpected error")};
    }
    return outcome;
}

// Outcomes of saves that ended, waiting for the experiment's thread; shared with the save
// thread, which may outlive the saver on a hung disk.
struct TExperimentSaver::TFinished {
    // Guards Outcomes only; Saver is not touched from the worker.
    std::mutex Mutex;
    std::vector<TSaveOutcome> Outcomes;
    TExperimentSaver* Saver = nullptr; // read and cleared on the experiment's thread only
};

TExperimentSaver::TExperimentSaver(TExperiment& experiment, QString programFolder,
                                   QObject* parent)
    : QObject(parent), fExperiment(experiment), fProgramFolder(std::move(programFolder)),
      fFinished(std::make_shared<TFinished>()), fThread(std::make_unique<QThreadPool>())
{
    fFinished->Saver = this;
    // A single thread runs saves one after another in start order, and an expiry of -1 keeps that
    // thread alive between saves.
    fThread->setMaxThreadCount(1);
    fThread->setExpiryTimeout(-1);
    fLog.SetDestination(experiment.LogDestination());
}

TExperimentSaver::~TExperimentSaver()
{
    // Cleared first, so a TakeFinished still queued finds no saver to call.
    fFinished->Saver = nullptr;
    if (!fThread->waitForDone(StopTimeoutMs)) {
        fLog.Send(QStringLiteral("Closing while a save is still writing"));
        (void)fThread.release(); // its thread still runs the save; the pool must not wait
    }
}

void TExperimentSaver::AddSaveEndedListener(std::function<void(bool saved)> listener)
{
    // With this as context, the listener runs on the saver's thread and is disconnected when the
    // saver goes.
    connect(this, &TExperimentSaver::SaveEnded, this, std::move(listener));
}

TDataFileContent TExperimentSaver::Content() const
{
    return DataFileContentOf(fExperiment);
}

void TExperimentSaver::Save()
{
    fExperiment.State().LastSaveTime = NowDays();
    auto request = std::make_shared<TSaveRequest>();
    request->ProgramFolder = fProgramFolder;
    request->Today = WallNow().date();
    request->Stem = SafeFileName(fExperiment.Inputs().Text(TTextInput::SampleName));
    request->Content = Content();
    request->StepLines = fExperiment.Inputs().StepLines();
    // Content() set Cell to read the live rows; a snapshot replaces it so the worker never reads
    // rows the experiment is still changing.
    request->Content.Cell = [rows = fExperiment.Rows().Snapshot()](int col, int row) {
        return rows.Cell(col, row);
    };
    if (fPictureSource) request->Picture = fPictureSource();
    request->Oxygen = fExperiment.OxygenContent().FileSnapshot();
    if (fThermodynamicsSource) request->Thermodynamics = fThermodynamicsSource();
    // The task captures the shared TFinished, not this, so it never touches a destroyed saver.
    fThread->start([request, finished = fFinished] {
        TSaveOutcome outcome = WriteSave(*request);
        // Lets the grid's and the history's chunks go before the report.
        request->Content.Cell = nullptr;
        request->Oxygen.reset();
        request->Picture = nullptr;
        {
            std::lock_guard lock(finished->Mutex);
            finished->Outcomes.push_back(std::move(outcome));
        }
        // Posted to the application object rather than the saver, so the call runs on the
        // application's thread even after the saver is gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [finished] {
                if (finished->Saver) finished->Saver->TakeFinished();
            },
            Qt::QueuedConnection);
    });
}

bool TExperimentSaver::WaitUntilSaved(int timeoutMs)
{
    const bool ended = fThread->waitForDone(timeoutMs);
    // Called directly because the posted call may not have run yet; when it does run later, it
    // finds the list empty.
    TakeFinished();
    return ended && fLastSaveSucceeded;
}

void TExperimentSaver::TakeFinished()
{
    std::vector<TSaveOutcome> outcomes;
    {
        std::lock_guard lock(fFinished->Mutex);
        // Swapped under the lock and reported outside it, so a save ending meanwhile can push
        // without waiting.
        outcomes.swap(fFinished->Outcomes);
    }
    for (const TSaveOutcome& outcome : outcomes) {
        Report(outcome);
        // Report runs first, so DataFileSaved always precedes the SaveEnded of the same outcome.
        emit SaveEnded(fLastSaveSucceeded);
    }
}

// The journal may start afresh only from a data file on the disk.
void TExperimentSaver::Report(const TSaveOutcome& outcome)
{
    // A data file on disk is announced even when a side file failed; fLastSaveSucceeded is then
    // false.
    if (!outcome.CsvPath.isEmpty()) {
        fLastSavedPath = outcome.CsvPath;
        emit DataFileSaved(
            {outcome.Rows, outcome.CsvPath, outcome.Size, outcome.Checksum, outcome.RowsOffset});
    }
    fLastSaveSucceeded = !outcome.Failure;
    if (outcome.Failure) ReportFailure(*outcome.Failure);
}

void TExperimentSaver::ReportFailure(const TSaveFailure& failure)
{
    // The caption carries only the cause; the path goes to the log alone.
    fExperiment.Notices().Set(TCaptionNotice::SaveFailed,
                                SaveFailedCaption + QStringLiteral(": ") + failure.Cause);
    fLog.Send(QStringLiteral("Save failed: ") + QDir::toNativeSeparators(failure.Path) +
              QStringLiteral(": ") + failure.Cause);
}

} // namespace oxtiva
