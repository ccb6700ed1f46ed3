#pragma once

#include "experiment/oxygen_content.h"
#include "records/data_file.h"
#include "records/journal_format.h"
#include "records/logging.h"
#include "science/thermodynamics_file.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace oxtiva
{

class TExperiment;
enum class TNumberInput;

// Why a save failed: the folder or file it could not write, and the system's reason.
struct TSaveFailure {
    QString Path;
    QString Cause;
};

// Writes one file of a save on the save thread, from what was taken at the moment of the
// save: false with the reason. It is given the path the file is to have.
using TSaveFileWriter = std::function<bool(const QString& path, QString& error)>;

// Everything a save writes, taken from the experiment at one moment: the rows and the
// balance's points are snapshots that share the rows' and the history's chunks, so taking
// them costs no copy of a month's rows.
struct TSaveRequest {
    QString ProgramFolder;
    QDate Today;
    QString Stem; // the sample name as a file name
    TDataFileContent Content;
    // The picture of the graph, "<sample>_<nnnn>.png"; none without a graph to draw.
    TSaveFileWriter Picture;
    std::optional<TOxygenFileSnapshot> Oxygen; // the balance files beside the data file
    QStringList StepLines; // the step program, in a ".steps" file beside the data file
    // "<sample>_thermodynamics.csv" beside it, when there are isotherm points to fit.
    std::optional<TThermodynamicsInput> Thermodynamics;
};

// What a save wrote.
struct TSaveOutcome {
    std::optional<TSaveFailure> Failure;
    QString CsvPath; // empty when no data file was written
    QString CountedStem;
    int Rows = 0;
    qint64 Size = 0;
    quint32 Checksum = 0;
    qint64 RowsOffset = -1; // where the run's own rows start in the data file
};

// The input behind each VARIABLES row of the data file, in file order; none for the sensor
// ID, whose row holds a text.
std::array<std::optional<TNumberInput>, DataFileVariableCount> DataFileVariableInputs();

// What a save of the experiment would write now, its rows read where they are.
TDataFileContent DataFileContentOf(const TExperiment& experiment);

// Writes the data file, the picture and the balance files of one request; runs on any thread.
TSaveOutcome WriteSave(const TSaveRequest& request);

// Save: writes the experiment as "<sample>_<nnnn>.csv" with a picture of the graph
// "<sample>_<nnnn>.png" into the day folder "Userdata/yyyy-mm-dd" of the program folder,
// never overwriting an earlier snapshot.
//
// It runs inside the control cycle of an experiment that may last weeks: a save takes a
// snapshot and a thread of the saver's own writes it, one save after the other, so neither
// the window nor the instrument hand-overs wait for the disk. No failure may escape into
// the event loop: a save that fails sets the experiment's notice and the experiment goes on.
class TExperimentSaver : public QObject
{
    Q_OBJECT

  public:
    TExperimentSaver(TExperiment& experiment, QString programFolder, QObject* parent = nullptr);
    // Waits a few seconds for a save under way; a hung disk keeps its thread.
    ~TExperimentSaver() override;

    // Starts a save of the experiment as it is now. LastSaveTime is set at once and whatever
    // comes of it, so a failing disk is retried by the autosave rule only after its
    // interval, not on every pass.
    void Save();
    // "Manual save" on the Debug tab.
    void ButtonSaveTestClick() { Save(); }

    // Waits until every save started has ended and its outcome is reported; false when
    // the time ran out or the last save failed.
    bool WaitUntilSaved(int timeoutMs = 60000);
    // Called after each save has ended and been reported (SaveEnded), with whether it wrote
    // every file.
    void AddSaveEndedListener(std::function<void(bool saved)> listener);

    // Whoever shows the graph gives the picture a save writes: called at the moment of the
    // save, it returns the writer that puts that picture into a file. Without it a save
    // writes no picture.
    void SetPictureSource(std::function<TSaveFileWriter()> source)
    {
        fPictureSource = std::move(source);
    }
    // The isotherm points a save fits into the thermodynamics file.
    void SetThermodynamicsSource(std::function<std::optional<TThermodynamicsInput>()> source)
    {
        fThermodynamicsSource = std::move(source);
    }

    const QString& ProgramFolder() const { return fProgramFolder; }
    void SetProgramFolder(const QString& folder) { fProgramFolder = folder; }
    // The ".csv" file of the last successful save, empty before one.
    const QString& LastSavedPath() const { return fLastSavedPath; }
    // What a save would write now; the journal records its head lines from here.
    TDataFileContent Content() const;

  signals:
    // A save put its data file on the disk: the journal may start afresh from it. Comes
    // before SaveEnded.
    void DataFileSaved(const oxtiva::TSavedFile& saved);
    void SaveEnded(bool saved);

  private:
    struct TFinished;
    void TakeFinished();
    void Report(const TSaveOutcome& outcome);
    void ReportFailure(const TSaveFailure& failure);

    TExperiment& fExperiment;
    QString fProgramFolder;
    QString fLastSavedPath;
    bool fLastSaveSucceeded = true;
    std::function<TSaveFileWriter()> fPictureSource;
    std::function<std::optional<TThermodynamicsInput>()> fThermodynamicsSource;
    std::shared_ptr<TFinished> fFinished;
    std::unique_ptr<QThreadPool> fThread;       // one thread: saves never overlap
    TLogger fLog{QStringLiteral("Form"), true}; // failures, on the experiment's log destination
};

inline const QString SaveFailedCaption = QStringLiteral(
    "Autosave has failed, Check available space etc. and save data manually before closing "
    "the program");

} // namespace oxtiva
