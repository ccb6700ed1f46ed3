/*
 * At start this removes the temporary files of saves left unchanged for ten minutes, then offers
 * each journal file in the data folder to the operator, one after another. For each journal it
 * takes the journal's lock and reads it. It removes the journal without asking only when no row is
 * unsaved, no line was damaged and the saved file still holds its rows; otherwise it asks Recover,
 * Keep for later or Discard, and a Discard must be confirmed. Recovery writes a new data file,
 * then the step program and oxygen balance beside it, then moves a damaged journal beside that
 * file or removes an undamaged one. Each outcome goes to the "Journal" log.
 */
#include "app/experiment/journal_recovery.h"

#include "app/experiment/recovered_oxygen_file.h"
#include "control/step_program_file.h"
#include "records/day_folder.h"
#include "records/journal_recovery.h"
#include "records/logging.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>

namespace oxtiva
{

namespace
{

// The operator's three choices; Ask returns Discard only after it has been confirmed a second
// time.
enum class TRecoveryAnswer { Recover, KeepForLater, Discard };

// Puts the sample name in quotes, or gives a placeholder when the head holds none, so the texts
// never show an empty pair of quotes.
QString SampleOf(const TJournalContents& contents)
{
    return contents.Head.SampleName.isEmpty()
               ? QStringLiteral("(no sample name)")
               : QStringLiteral("\"%1\"").arg(contents.Head.SampleName);
}

// "1 data point", "7 data points".
QString Counted(int count, const QString& one, const QString& many)
{
    // Example: Counted(1, "data point", "data points") gives "1 data point"; a count of 0 takes
    // the plural form, giving "0 data points".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

QString LocalMinute(const QDateTime& time)
{
    // Journal times are turned into local time before formatting, to the minute.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Shows one box and maps its standard buttons onto the answers: Yes is relabelled Recover, No is
// relabelled Keep for later, and Discard keeps its own label.
TRecoveryAnswer AskOnce(QWidget* parent, const TJournalContents& contents, bool savedFileIntact)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unsaved data found"),
                    RecoveryQuestion(contents, savedFileIntact), QMessageBox::NoButton, parent);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Recover"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Keep for later"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No); // closing the box loses nothing
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TRecoveryAnswer::Recover;
    case QMessageBox::Discard:
        return TRecoveryAnswer::Discard;
    // Any other result counts as keeping the journal for later, which deletes nothing.
    default:
        return TRecoveryAnswer::KeepForLater;
    }
}

// Discarding asks once more; a No goes back to the first question.
TRecoveryAnswer Ask(QWidget* parent, const TJournalContents& contents, bool savedFileIntact)
{
    while (true) {
        const TRecoveryAnswer answer = AskOnce(parent, contents, savedFileIntact);
        if (answer != TRecoveryAnswer::Discard) return answer;
        // The confirmation defaults to No, so pressing Enter there goes back to the first question
        // instead of deleting.
        if (QMessageBox::question(parent, QStringLiteral("Discard unsaved data"),
                                  DiscardQuestion(contents), QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::Yes)
            return answer;
    }
}

// Handles one journal per Offer call. It holds the parent for its boxes, the data folder the
// recovered file is written into, and the optional callback run after a recovery.
class TJournalOffer
{
  public:
    TJournalOffer(QWidget* parent, QString dataFolder, std::shared_ptr<TLogDestination> log,
                  TRecoveredNotice onRecovered)
        : fParent(parent), fDataFolder(std::move(dataFolder)), fOnRecovered(std::move(onRecovered))
    {
        fLog.SetDestination(std::move(log));
    }

    void Offer(const QString& path)
    {
        // Only a lock whose program has ended may be taken over; its age says nothing, as a
        // running experiment holds its lock for weeks.
        QLockFile lock(path + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        // tryLock(0) answers at once. The QLockFile holds the lock until Offer returns, so the
        // journal stays locked through the question and the recovery.
        if (!lock.tryLock(0)) {
            fLog.Send(QStringLiteral("Journal in use by a running program, left alone: ") + path);
            return;
        }
        TJournalContents contents;
        QString error;
        // A journal that cannot be read at all is left in place, and only the error is logged.
        if (!ReadJournal(path, contents, error, TJournalRowKeeping::WithoutLines)) {
            fLog.Send(QStringLiteral("Journal cannot be read (") + error + QStringLiteral("): ") +
                      path);
            return;
        }
        // Each damaged line that the read left out is logged with its place.
        for (const QString& problem : contents.Problems)
            fLog.Send(QStringLiteral("Journal ") + path + QStringLiteral(", damaged line left out at ") +
                      problem);
        // Silence only when nothing can be lost: every record read, and the saved file the
        // journal relies on still holding what was saved.
        const bool savedFileIntact = SavedFileHoldsSavedRows(contents);
        if (!savedFileIntact)
            fLog.Send(QStringLiteral("Journal ") + path +
                      QStringLiteral(": its saved file is missing or changed: ") +
                      contents.SavedFile);
        // Example: a journal with 0 unsaved rows, no problems and an intact saved file is removed
        // without a question; the same journal whose saved file is missing is asked about.
        if (contents.UnsavedRows() == 0 && contents.Problems.isEmpty() && savedFileIntact) {
            Remove(contents, QStringLiteral("every row is in a saved file"));
            return;
        }
        switch (Ask(fParent, contents, savedFileIntact)) {
        case TRecoveryAnswer::Recover:
            Recover(path, contents);
            break;
        case TRecoveryAnswer::Discard:
            Remove(contents, QStringLiteral("discarded by the operator"));
            break;
        case TRecoveryAnswer::KeepForLater:
            fLog.Send(QStringLiteral("Journal kept for later: ") + path);
            break;
        }
    }

  private:
    void Recover(const QString& path, const TJournalContents& contents)
    {
        QString written;
        QString error;
        // If writing fails, nothing is removed, so the same journal comes up again at the next
        // start.
        if (!WriteRecoveredDataFile(contents, fDataFolder, QDateTime::currentDateTime(), written,
                                    error)) {
            fLog.Send(QStringLiteral("Recovery failed (") + error + QStringLiteral("): ") + path);
            QMessageBox::warning(
                fParent, QStringLiteral("Recovery failed"),
                QStringLiteral("The data could not be written (%1). The journal is kept and "
                               "offered again at the next start:\n%2")
                    .arg(error, QDir::toNativeSeparators(path)));
            return;
        }
        fLog.Send(QStringLiteral("Journal recovered into ") + written);
        // The step program is written only when the journal held one. Its failure is only logged,
        // since the data file is already on the disk.
        if (contents.HasSteps && !WriteStepsBeside(written, contents.StepLines, error))
            fLog.Send(QStringLiteral("Step program of the recovered file not written (") + error +
                      QStringLiteral("): ") + written);
        // The balance is derived from the file: without it the data is still all there.
        QString approximate;
        // The approximate text is filled only when the balance had to be recomputed; the log then
        // says why.
        if (!WriteRecoveredOxygenFiles(contents, written, error, &approximate))
            fLog.Send(QStringLiteral("Oxygen balance of the recovered file not written (") + error +
                      QStringLiteral("): ") + written);
        else if (!approximate.isEmpty())
            fLog.Send(QStringLiteral("Oxygen balance of the recovered file recomputed "
                                     "approximately from its rows, with the constants of its "
                                     "head over the whole run (alpha at every temperature, no "
                                     "seal leak), since ") +
                      approximate + QStringLiteral(": ") + written);
        // What could not be read may still be read by hand, or by a better tool: a damaged
        // journal goes beside the file recovered from it, out of the next start's way.
        if (contents.SkippedRecords > 0)
            KeepBeside(contents, written);
        else
            Remove(contents, QStringLiteral("recovered"));
        // With a callback, the caller announces the recovery; the information box is shown only
        // when there is none.
        if (fOnRecovered) {
            fOnRecovered(written, SampleOf(contents));
            return;
        }
        QMessageBox::information(fParent, QStringLiteral("Data recovered"),
                                 QStringLiteral("The unsaved data of %1 was written to\n%2")
                                     .arg(SampleOf(contents), QDir::toNativeSeparators(written)));
    }

    // Moves a damaged journal into the recovered file's folder under that file's base name with
    // the journal suffix, so the two are found together. The balance file named in the journal is
    // moved there first, under its recorded name.
    void KeepBeside(const TJournalContents& contents, const QString& recoveredFile)
    {
        const QString& path = contents.Path;
        const QFileInfo recovered(recoveredFile);
        // Its balance file goes along under its own name, which the journal names.
        if (const QString balance = BalanceFilePath(contents); !balance.isEmpty())
            QFile::rename(balance, recovered.dir().filePath(contents.BalanceFile));
        const QString kept = recovered.dir().filePath(recovered.completeBaseName() +
                                                      QLatin1String(JournalSuffix));
        if (QFile::rename(path, kept))
            fLog.Send(QStringLiteral("Damaged journal kept beside the recovered file: ") + kept);
        else
            fLog.Send(QStringLiteral("Damaged journal left where it was, it cannot be moved to ") +
                      kept + QStringLiteral(": ") + path);
    }

    // Logs the removal with its reason, or the error when the journal could not be removed.
    void Remove(const TJournalContents& contents, const QString& reason)
    {
        QString error;
        if (RemoveJournal(contents, error))
            fLog.Send(QStringLiteral("Journal removed, ") + reason + QStringLiteral(": ") +
                      contents.Path);
        else
            fLog.Send(QStringLiteral("Journal cannot be removed (") + error +
                      QStringLiteral("): ") + contents.Path);
    }

    QWidget* fParent;
    QString fDataFolder;
    // May be empty; Recover then shows its own box.
    TRecoveredNotice fOnRecovered;
    TLogger fLog{QStringLiteral("Journal"), true};
};

} // namespace

QString RecoveryQuestion(const TJournalContents& contents, bool savedFileIntact)
{
    // ClosedNormally tells a close the operator confirmed apart from a session that ended without
    // one.
    QString text =
        contents.ClosedNormally
            ? QStringLiteral("Data recorded in an earlier session was not saved before the "
                             "program was closed.\n\n")
            : QStringLiteral("Data recorded in an earlier session was never saved, most "
                             "likely because the program did not close normally.\n\n");
    text += QStringLiteral("Sample: %1\n").arg(SampleOf(contents));
    text += QStringLiteral("Recorded: %1 to %2\n")
                .arg(LocalMinute(contents.FirstRowTime()), LocalMinute(contents.LastRowTime()));
    const int points = contents.UnsavedDataPoints();
    text += QStringLiteral("Unsaved: ") +
            Counted(points, QStringLiteral("data point"), QStringLiteral("data points"));
    // Example: 12 unsaved rows of which 9 are data points gives "Unsaved: 9 data points and 3
    // state changes".
    if (const int others = contents.UnsavedRows() - points; others > 0)
        text += QStringLiteral(" and ") +
                Counted(others, QStringLiteral("state change"), QStringLiteral("state changes"));
    text += u'\n';
    if (contents.SkippedRecords > 0)
        text += QStringLiteral("The journal is damaged: %1 (%2 bytes) left out, the first at "
                               "%3. Every intact record around them is recovered, and the "
                               "journal is kept beside the recovered file.\n")
                    .arg(Counted(contents.SkippedRecords, QStringLiteral("unreadable line"),
                                 QStringLiteral("unreadable lines")))
                    .arg(contents.SkippedBytes)
                    .arg(contents.Problems.front());
    if (!savedFileIntact)
        text += QStringLiteral("The saved file %1 is missing or no longer holds the saved "
                               "rows.\n")
                    .arg(QDir::toNativeSeparators(contents.SavedFile));
    // A segment's saved rows are only in the saved file.
    if (!contents.HasBase() || (savedFileIntact && contents.SavedRowsOffset >= 0))
        text += QStringLiteral("\nRecover writes the session's whole grid into a new data file, "
                               "as a save would have.");
    else
        text += QStringLiteral("\nRecover writes the rows recorded after that save into a new "
                               "data file; the rows before it were only in the saved file.");
    text += QStringLiteral(" Keep for later asks again at the next start. Discard deletes the "
                           "unsaved data.");
    return text;
}

QString DiscardQuestion(const TJournalContents& contents)
{
    // Unlike the recovery question, this count always takes the plural form.
    return QStringLiteral("Delete the unsaved data of %1 (%2 data points)? It cannot be recovered "
                          "afterwards.")
        .arg(SampleOf(contents))
        .arg(contents.UnsavedDataPoints());
}

void OfferUnsavedJournals(QWidget* parent, const QString& dataFolder,
                          std::shared_ptr<TLogDestination> log, TRecoveredNotice onRecovered)
{
    {
        // A save writes its temporary file without pause: one unchanged for ten minutes
        // belongs to a save that was killed.
        TLogger tidy{QStringLiteral("Journal"), true};
        tidy.SetDestination(log);
        for (const QString& removed :
             RemoveLeftoverSaves(QDir(dataFolder), QDateTime::currentDateTime().addSecs(-600)))
            tidy.Send(QStringLiteral("Temporary file of an unfinished save removed: ") + removed);
    }
    // One offer object serves every journal found; each question is modal, so the journals are
    // handled strictly in turn.
    TJournalOffer offer(parent, dataFolder, std::move(log), std::move(onRecovered));
    for (const QString& path : JournalFilesIn(dataFolder))
        offer.Offer(path);
}

} // namespace oxtiva
