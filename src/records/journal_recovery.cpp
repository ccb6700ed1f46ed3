/*
 * Turns journal files left in the data folder back into a data file. Journals are found by suffix
 * and streamed line by line into a TJournalReader. A journal counts as covered when its last
 * save's file still has the recorded size and checksum. Recovery writes the fixed rows, then that
 * save's rows copied straight from its file when it is still there, then the journal's later rows,
 * reading the journal a second time. WriteRecoveredDataFile expects contents that ReadJournal made
 * from the same path, and it fails if the second read finds a different row count.
 */
#include "records/journal_recovery.h"

#include "records/day_folder.h"
#include "records/number_format.h"
#include "records/safe_file_name.h"
#include "records/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace oxtiva
{

QStringList JournalFilesIn(const QString& dataFolder)
{
    const QDir folder(dataFolder);
    QStringList paths;
    // Only plain files ending in the journal suffix are listed, sorted by name, with
    // folder-qualified paths.
    for (const QString& name : folder.entryList(
             {QStringLiteral("*") + QLatin1String(JournalSuffix)}, QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

bool ReadJournalLines(const QString& path, TJournalReader& reader, QString& errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = file.errorString();
        return false;
    }
    // Read in pieces: a journal can hold weeks of rows.
    QByteArray pending;
    // The 1 MiB buffer is reused on every read. pending carries a partial line over to the next
    // piece.
    QByteArray piece(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0) {
            errorText = file.errorString();
            return false;
        }
        if (n == 0) break;
        pending.append(piece.constData(), n);
        qsizetype start = 0;
        // Example: with pending "ab\ncd", "ab" is handed over and start becomes 3. The removal
        // below then leaves "cd" to be completed by the next piece.
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
            reader.AddLine(QByteArrayView(pending).sliced(start, end - start));
        pending.remove(0, start);
    }
    // The length of any last line without an LF is passed to End; it is 0 when the file ends with
    // an LF.
    reader.End(pending.size());
    return true;
}

bool ReadJournal(const QString& path, TJournalContents& contents, QString& errorText,
                 TJournalRowKeeping keeping)
{
    TJournalReader reader(keeping);
    if (!ReadJournalLines(path, reader, errorText)) return false;
    contents = reader.Take();
    contents.Path = path;
    // contents is filled in even when the file turns out to be no journal.
    if (contents.IsJournal) return true;
    errorText = QStringLiteral("not a journal");
    return false;
}

QString BalanceFilePath(const TJournalContents& contents)
{
    const QString& name = contents.BalanceFile;
    // A bare name is required: QFileInfo catches slashes, and backslashes are checked separately.
    // A journal without a path has no folder to resolve against.
    if (name.isEmpty() || QFileInfo(name).fileName() != name || name.contains(u'\\') ||
        !name.endsWith(QLatin1String(JournalBalanceSuffix)) || contents.Path.isEmpty())
        return {};
    return QFileInfo(contents.Path).dir().filePath(name);
}

namespace
{

// The balance file a journal names: each segment names it right after its first line, so
// only the journal's beginning is read.
QString NamedBalanceFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    TJournalReader reader(TJournalRowKeeping::None);
    // Only the first two lines are read, each capped at 64 KiB, so a long journal costs little.
    for (int line = 0; line < 2 && !file.atEnd(); ++line) {
        QByteArray bytes = file.readLine(1 << 16);
        if (bytes.endsWith('\n')) bytes.chop(1);
        reader.AddLine(bytes);
    }
    return reader.Contents().BalanceFile;
}

} // namespace

bool RemoveJournal(const TJournalContents& contents, QString& errorText)
{
    QFile file(contents.Path);
    // The balance file is touched only once the journal itself is gone.
    if (!file.remove()) {
        errorText = file.errorString();
        return false;
    }
    // Without a journal nobody reads it, but a segment whose removal a power cut undid
    // names it beside the one that took over: it goes with the last journal of its run.
    const QString balance = BalanceFilePath(contents);
    if (balance.isEmpty()) return true;
    const QString folder = QFileInfo(contents.Path).absolutePath();
    // Names are compared, not paths, so any remaining journal in the folder that names the same
    // file keeps it.
    for (const QString& other : JournalFilesIn(folder))
        if (NamedBalanceFile(other) == contents.BalanceFile) return true;
    // A failed balance removal is ignored: the result reports the journal only.
    QFile::remove(balance);
    return true;
}

bool SavedFileHoldsSavedRows(const TJournalContents& contents)
{
    // With no saved rows there is nothing that must be in the file.
    if (contents.SavedRows == 0) return true;
    // A negative size means no size or checksum was recorded, so the file merely has to exist.
    if (contents.SavedFileSize < 0) return QFile::exists(contents.SavedFile);
    qint64 size = 0;
    quint32 checksum = 0;
    return FileChecksum(contents.SavedFile, size, checksum) && size == contents.SavedFileSize &&
           checksum == contents.SavedFileChecksum;
}

namespace
{

constexpr qsizetype Piece = 1 << 20;

// Copies the saved file's rows from the run's first on, checking as it reads that the file
// still holds what the save wrote: a file changed since would splice foreign rows in.
bool CopySavedRows(const TJournalContents& contents, TNewFile& out, QString& errorText)
{
    QFile saved(contents.SavedFile);
    if (!saved.open(QIODevice::ReadOnly)) {
        errorText = saved.errorString();
        return false;
    }
    QByteArray piece(Piece, Qt::Uninitialized);
    qint64 position = 0;
    quint32 checksum = 0;
    while (true) {
        const qint64 n = saved.read(piece.data(), piece.size());
        if (n < 0) {
            errorText = saved.errorString();
            return false;
        }
        if (n == 0) break;
        const QByteArrayView bytes(piece.constData(), n);
        checksum = Crc32(bytes, checksum);
        // Example: offset 1,500,000 with 1 MiB pieces. The first piece (position 0) skips all
        // 1,048,576 bytes; the second skips 451,424. The checksum still covers skipped bytes.
        const qint64 skip = std::clamp<qint64>(contents.SavedRowsOffset - position, 0, n);
        if (skip < n && !out.Write(bytes.sliced(skip), errorText)) return false;
        position += n;
    }
    // The check comes only after the copy, so on a mismatch the rows are already in out, and the
    // caller must discard the file.
    if (position == contents.SavedFileSize && checksum == contents.SavedFileChecksum) return true;
    errorText = QStringLiteral("the saved file %1 changed while it was read")
                    .arg(QDir::toNativeSeparators(contents.SavedFile));
    return false;
}

} // namespace

bool RecoversFromSavedFile(const TJournalContents& contents)
{
    // Only the size is checked here; the checksum is verified during the copy.
    return contents.HasBase() && contents.SavedRowsOffset >= 0 &&
           QFileInfo(contents.SavedFile).size() == contents.SavedFileSize;
}

int RecoveredJournalRowsStart(const TJournalContents& contents)
{
    const int rows = int(contents.Rows.size());
    const int fixed = contents.IndexOfGridRow(FixedGridRows);
    if (!RecoversFromSavedFile(contents)) return fixed;
    // Example: fixed 3, 10 rows, saved rows at index 12 → clamped to 10, so no journal row follows
    // the copy.
    return std::clamp(contents.IndexOfGridRow(contents.SavedRows), fixed, rows);
}

bool WriteRecoveredDataFile(const TJournalContents& contents, const QString& dataFolder,
                            const QDateTime& localNow, QString& path, QString& errorText)
{
    const QString dayPath = EnsureDayFolder(QDir(dataFolder), localNow.date());
    if (dayPath.isEmpty()) {
        errorText = QStringLiteral("the day folder cannot be created in ") +
                    QDir::toNativeSeparators(dataFolder);
        return false;
    }
    const QDir day(dayPath);
    const TDataFileContent head =
        DataFileContentOf(contents.Head, FormatDateTime(u"yyyy-mm-dd hh:mm", localNow));
    TNewFile file(dayPath);
    if (!file.Open(errorText)) return false;
    // The fixed rows, the saved file's rows of the run where it is there, then the
    // journal's rows after them. The offer has checked the saved file already; the copy
    // checks its checksum again as it reads, so a weeks-long file is read once here.
    const bool fromSavedFile = RecoversFromSavedFile(contents);
    const int fixed = contents.IndexOfGridRow(FixedGridRows);
    const int resume = RecoveredJournalRowsStart(contents);
    QByteArray out = DataFileHead(head);
    int index = 0;
    // Starting as copied when there is no saved file means copySaved never runs.
    bool copied = !fromSavedFile;
    bool failed = false;
    // Buffered bytes go out once they reach atLeast; flush(0) forces them. After a failure nothing
    // more is written.
    const auto flush = [&](qsizetype atLeast) {
        if (failed || out.size() < atLeast) return;
        failed = !file.Write(out, errorText);
        out.resize(0);
    };
    const auto copySaved = [&] {
        flush(0);
        copied = true;
        if (!failed) failed = !CopySavedRows(contents, file, errorText);
    };
    TJournalReader rows(TJournalRowKeeping::None, [&](const TJournalRow& row) {
        if (failed) return;
        // The saved file's rows are inserted just before the first journal row past the fixed
        // rows.
        if (index == fixed && !copied) copySaved();
        // Rows from fixed up to resume are skipped because the saved file already holds them.
        if (index < fixed || index >= resume) {
            AppendEncodedDataLine(out, row.Line);
            flush(Piece);
        }
        ++index;
    });
    if (!ReadJournalLines(contents.Path, rows, errorText)) return false;
    // A journal with no rows past the fixed ones still gets the saved rows.
    if (!copied) copySaved();
    flush(0);
    if (failed) return false;
    // A different count means the file is not the one ReadJournal saw.
    if (index != int(contents.Rows.size())) {
        errorText = QStringLiteral("the journal changed while it was read");
        return false;
    }
    const QString counted =
        PublishAtFreeCounter(file, day, SafeFileName(contents.Head.SampleName), errorText);
    // An empty name is how PublishAtFreeCounter reports failure, with errorText set.
    if (counted.isEmpty()) return false;
    path = day.filePath(counted + QStringLiteral(".csv"));
    return true;
}

} // namespace oxtiva
