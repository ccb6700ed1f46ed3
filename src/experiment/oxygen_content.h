#pragma once

#include "experiment/column_table.h"
#include "science/oxygen_file.h"
#include "science/oxygen_history.h"
#include "science/oxygen_journal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cmath>
#include <utility>
#include <functional>
#include <memory>
#include <optional>

namespace oxtiva
{

class TExperiment;

// The balance files' content at one moment, for a save on another thread: the history is
// its own copy, which the window's goes on growing beside.
struct TOxygenFileSnapshot {
    TOxygenFileContent Content; // DataFileName is set once the data file has its name
    std::shared_ptr<const TOxygenHistory> History;
};

// Writes "<stem>_oxygen.csv" and "<stem>_isotherm.csv" beside the data file aDataFilePath;
// runs on any thread. False with the reason in aError.
bool WriteOxygenFiles(const QString& aDataFilePath, const TOxygenFileSnapshot& aSnapshot,
                      QString& aError);

// How a fit's errors were taken, and whether its residuals wander, for the page's text.
QString ErrorsText(double durbinWatson);

// A steady point under PID control, from its row's cells: pO2 and current stable, and in
// range in a PID step program.
bool SteadyPIDCells(const std::function<QString(TProperty)>& cell);

// The live oxygen balance of the experiment: each data point goes into the balance as it
// becomes a row of data, a completed step adds its point to the isotherm, and every save
// writes the balance beside the data file. A constant the operator changes (alpha, the
// seal leak, the gas volumes, the cold end, the flush gas) holds from the time of the
// change on, alpha at the cell temperature it was measured at; with "Apply to the whole
// run" checked, or for the sample's own constants (b0, n0, bs), the whole run is replayed
// with it. The constants come from the experiment's inputs; the page "Oxygen content"
// follows the signals.
class TOxygenContent : public QObject
{
    Q_OBJECT

  public:
    explicit TOxygenContent(TExperiment& aExperiment, QObject* parent = nullptr);

    // The ready data point, once its grid row is complete. Points before the first pO2
    // reading cannot start the balance and are left out.
    void AddDataPoint();
    // The newest point completed step aStep (from 1) of a step program.
    void CompleteStep(int aStep);
    // Whether b has settled for a step to end: over the last RCDuration of the step, the
    // fitted drift of b stays within the operator's threshold (none set: always).
    bool ContentSettled() const;
    // What the balance files of a save hold, taken now: the history is a copy that shares
    // its records' chunks, so taking it costs no copy of a month's points, and a save's
    // thread writes it with WriteOxygenFiles while the run goes on.
    TOxygenFileSnapshot FileSnapshot() const;

    const TOxygenHistory& History() const { return fHistory; }
    // The journal records of what the balance was given since the last call, in order, for
    // the journal to keep: a recovery replays them into the files a save would write.
    QByteArray TakeJournalRecords() { return std::exchange(fJournalRecords, {}); }

    // The row of data of the last steady point under PID control: pO2 and current stable
    // (and in range in a PID step program); nothing when there is none. Such points make
    // up the holds the leak is estimated from.
    std::optional<int> LastSteadyPIDRow() const;
    // "Estimate" under the leak constants: fits the chosen leak law over the steady holds
    // and sets its constants, or says why not; "Undo" brings back the ones before it.
    void EstimateLeak();
    void UndoLeakEstimate();
    // What the last estimate or its undoing says, and whether there is one to undo.
    const QString& LeakEstimateText() const { return fLeakEstimateText; }
    bool LeakEstimateUndoable() const { return fBeforeEstimate.has_value(); }
    // Puts the leak constants into the inputs, alpha as measured at aCellK.
    void SetLeakConstants(double aAlpha, double aSeal, double aCellK);

  signals:
    // A point was booked: History().Last() is its record.
    void PointBooked();
    // Step aStep (from 1) added its point to the isotherm, History().Isotherm().back().
    void StepBooked(int aStep);
    // The constants changed and the whole history was balanced anew.
    void Replayed();
    void LeakEstimateChanged();

  private:
    // Gives the balance the event and keeps it for the journal.
    void Give(const TBalanceEvent& aEvent);
    void NoteRunStart();
    bool SteadyPIDRow(int row) const;
    TOxygenBalanceConstants ConstantsFromInputs() const;
    void ConstantsChanged();
    void WholeRunToggled(bool aChecked);
    // The run seconds from which a change made now holds: never before the newest point.
    double ChangeTimeS() const;
    void SayLeakEstimate(const QString& aText);

    struct TLeakConstants {
        double Alpha;
        double Seal;
    };

    TExperiment& fExperiment;
    TOxygenHistory fHistory;
    std::optional<TLeakConstants> fBeforeEstimate;
    QString fLeakEstimateText;
    // The temperature of the holds an estimate or a blank run comes from, while it sets
    // its alpha.
    std::optional<double> fEstimateK;
    // A pause came since the newest booked point, perhaps before a point left unbooked.
    bool fPauseUnbooked = false;
    QByteArray fJournalRecords;
    double fJournaledRunStart = std::nan(""); // the run's start on the wall clock, days
};

} // namespace oxtiva
