/*
 * Writes and reads the journal's records. Each writer builds a list of fields, and Record escapes
 * them, joins them with tabs and frames them with their byte length and checksum.
 * TJournalReader::AddLine takes the lines one at a time: it checks the first line for the format
 * version, unframes later lines when the version frames them, splits and unescapes their fields,
 * and lets ReadRecord fold each record into a TJournalContents. A line that fails at any stage is
 * counted by Skip and reading goes on at the next line. ParseJournal drives one reader over a
 * whole byte array, and the TJournalContents methods find rows by grid number with a binary search
 * over Rows.
 */
#include "records/journal_format.h"

#include "records/whole_file.h"

#include <algorithm>
#include <optional>

namespace oxtiva
{

namespace
{

constexpr char HeadTag[] = "head";
constexpr char RowTag[] = "row";
constexpr char SavedTag[] = "saved";
constexpr char BaseTag[] = "base";
constexpr char StepsTag[] = "steps";
constexpr char ClosedTag[] = "closed";
constexpr char BalanceTag[] = "balance";
constexpr char BalanceFileTag[] = "balancefile";
constexpr char PointKind[] = "point";
constexpr char OtherKind[] = "other";

// Tag, sample name, formula, the variables, notes.
constexpr int HeadFieldCount = 4 + DataFileVariableCount;

// Escapes byte by byte on the UTF-8 encoding: the four special bytes are ASCII, and every byte of
// a multibyte UTF-8 sequence is 0x80 or above, so such sequences pass unchanged. A raw tab would
// split the field in SplitFields, and a raw LF would end the line.
void AppendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out.append("\\\\");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            out.append(c);
        }
    }
}

// A backslash at the end of the field, or before any character but \, t, n or r, returns false so
// the whole line is skipped rather than misread. text is assigned only on success.
bool Unescape(QByteArrayView field, QString& text)
{
    QByteArray utf8;
    utf8.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            utf8.append(field[i]);
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
        case '\\':
            utf8.append('\\');
            break;
        case 't':
            utf8.append('\t');
            break;
        case 'n':
            utf8.append('\n');
            break;
        case 'r':
            utf8.append('\r');
            break;
        default:
            return false;
        }
    }
    text = QString::fromUtf8(utf8);
    return true;
}

// For the fields {"closed"} the record is "closed", 6 bytes, giving "~6:" plus 8 hex digits, a
// tab, "closed" and LF. The length counts the escaped bytes, which is what Unframe compares, and
// the zero padding keeps the tab exactly 9 bytes after the colon.
QByteArray Record(const QStringList& fields)
{
    QByteArray record;
    for (const QString& field : fields) {
        if (!record.isEmpty()) record.append('\t');
        AppendEscaped(record, field);
    }
    QByteArray out = '~' + QByteArray::number(record.size()) + ':' +
                     QByteArray::number(Crc32(record), 16).rightJustified(8, '0') + '\t';
    out += record;
    out.append('\n');
    return out;
}

// The record inside a frame, or false when the frame does not hold what it says.
bool Unframe(QByteArrayView line, QByteArrayView& record, QString& problem)
{
    // A frame header holds no tab, so the first tab ends the frame. The length needs a leading '~'
    // and at least one character before the colon; the checksum needs exactly 8 hex digits between
    // the colon and that tab.
    const qsizetype colon = line.indexOf(':');
    const qsizetype tab = line.indexOf('\t');
    bool lengthOk = false;
    bool checksumOk = false;
    const qsizetype length =
        line.startsWith('~') && colon > 1 ? line.sliced(1, colon - 1).toLongLong(&lengthOk) : -1;
    const quint32 checksum =
        tab == colon + 9 ? line.sliced(colon + 1, 8).toUInt(&checksumOk, 16) : 0;
    if (!lengthOk || !checksumOk) {
        problem = QStringLiteral("no record frame");
        return false;
    }
    // A torn write leaves the record shorter than its frame says, and a misplaced one rarely
    // matches both the length and the checksum.
    record = line.sliced(tab + 1);
    if (record.size() != length) {
        problem = QStringLiteral("a record of %1 bytes where its frame says %2")
                      .arg(record.size())
                      .arg(length);
        return false;
    }
    if (Crc32(record) != checksum) {
        problem = QStringLiteral("a record whose checksum does not match");
        return false;
    }
    return true;
}

bool ReadHead(const QStringList& fields, TJournalHead& head)
{
    // Field 0 is the tag, the variables follow name and formula, and the notes are always the last
    // field.
    if (fields.size() != HeadFieldCount) return false;
    head.SampleName = fields[1];
    head.SampleFormula = fields[2];
    for (int i = 0; i < DataFileVariableCount; ++i)
        head.VariableValues[i] = fields[3 + i];
    head.Notes = fields.back();
    return true;
}

// A row numbered past the one expected is taken only where a damaged record was passed
// over just before it: the rows between were in that record.
bool ReadRow(const QStringList& fields, int expectedRow, bool gapAllowed, TJournalRow& row,
             QString& problem)
{
    bool ok = false;
    // ok stays false both when the count is wrong and when the grid row is not an integer, so both
    // give the same problem.
    const int gridRow = fields.size() == 5 ? fields[1].toInt(&ok) : -1;
    if (!ok) {
        problem = QStringLiteral("a row record needs five fields");
        return false;
    }
    // With expectedRow 7, row 9 is taken only when a record was skipped since the last row kept;
    // row 5 is never taken, so Rows stays in ascending grid order.
    if (gridRow != expectedRow && !(gapAllowed && gridRow > expectedRow)) {
        problem = QStringLiteral("grid row %1 where %2 was expected").arg(gridRow).arg(expectedRow);
        return false;
    }
    row.GridRow = gridRow;
    row.Time = QDateTime::fromString(fields[2], Qt::ISODateWithMs);
    if (!row.Time.isValid() ||
        (fields[3] != QLatin1String(PointKind) && fields[3] != QLatin1String(OtherKind))) {
        problem = QStringLiteral("unreadable time or kind");
        return false;
    }
    // The kind must be exactly "point" or "other"; anything else was rejected above.
    row.DataPoint = fields[3] == QLatin1String(PointKind);
    row.Line = fields[4];
    return true;
}

// Splitting on raw tabs is exact because AppendEscaped never writes one inside a field. "a\tb"
// gives {"a", "b"}, an empty line gives one empty field, and one broken escape fails the whole
// line.
bool SplitFields(QByteArrayView line, QStringList& fields)
{
    fields.clear();
    qsizetype start = 0;
    while (true) {
        const qsizetype tab = line.indexOf('\t', start);
        QString field;
        if (!Unescape(line.sliced(start, (tab < 0 ? line.size() : tab) - start), field))
            return false;
        fields << field;
        if (tab < 0) return true;
        start = tab + 1;
    }
}

// "saved" or "base": rows and file, then (since saves are checked) size and checksum, then
// (since journals are cut) where the run's rows start in the file.
bool ReadSaved(const QStringList& fields, TSavedFile& saved)
{
    // Counts include the tag. A 3-field record leaves Size, Checksum and RowsOffset at their
    // defaults, and a 5-field one leaves RowsOffset at -1.
    const qsizetype n = fields.size();
    if (n != 3 && n != 5 && n != 6) return false;
    bool ok = false;
    saved.Rows = fields[1].toInt(&ok);
    if (!ok || saved.Rows < 0) return false;
    saved.Path = fields[2];
    if (n == 3) return true;
    bool sizeOk = false;
    bool checksumOk = false;
    saved.Size = fields[3].toLongLong(&sizeOk);
    saved.Checksum = fields[4].toUInt(&checksumOk, 16);
    if (!sizeOk || !checksumOk) return false;
    if (n == 5) return true;
    saved.RowsOffset = fields[5].toLongLong(&ok);
    return ok && saved.RowsOffset >= 0 && saved.RowsOffset <= saved.Size;
}

// One complete line after the first; false with the reason when it cannot be read. A row
// read is left in row for the reader to keep.
bool ReadRecord(QByteArrayView line, TJournalContents& contents, bool gapAllowed,
                std::optional<TJournalRow>& rowRead, std::optional<QStringList>& balanceRead,
                QString& problem)
{
    QStringList fields;
    if (!SplitFields(line, fields)) {
        problem = QStringLiteral("broken escape");
        return false;
    }
    // SplitFields always yields at least one field, so front() exists.
    const QString& tag = fields.front();
    if (tag == QLatin1String(HeadTag)) {
        if (!ReadHead(fields, contents.Head)) {
            problem = QStringLiteral("a head record needs %1 fields").arg(HeadFieldCount);
            return false;
        }
        contents.HasHead = true;
        return true;
    }
    // Like the head, the last steps record read replaces every earlier one.
    if (tag == QLatin1String(StepsTag)) {
        contents.StepLines = fields.mid(1);
        contents.HasSteps = true;
        return true;
    }
    if (tag == QLatin1String(ClosedTag)) {
        contents.ClosedNormally = true;
        return true;
    }
    // A balancefile record without exactly two fields falls through to "unknown record".
    if (tag == QLatin1String(BalanceFileTag) && fields.size() == 2) {
        contents.BalanceFile = fields[1];
        return true;
    }
    if (tag == QLatin1String(BalanceTag)) {
        ++contents.BalanceRecords;
        balanceRead = fields.mid(1);
        return true;
    }
    if (tag == QLatin1String(RowTag)) {
        TJournalRow row;
        // The expected row is GridRows(), so after the fixed rows and a base of 100 rows the next
        // row must be numbered 100.
        if (!ReadRow(fields, contents.GridRows(), gapAllowed, row, problem)) return false;
        rowRead = std::move(row);
        return true;
    }
    const bool base = tag == QLatin1String(BaseTag);
    TSavedFile saved;
    if ((!base && tag != QLatin1String(SavedTag)) || !ReadSaved(fields, saved)) {
        problem = QStringLiteral("unknown record");
        return false;
    }
    if (base) {
        // Only a new segment starts with one, right after the fixed rows.
        if (contents.HasBase() || contents.GridRows() != FixedGridRows ||
            saved.Rows < FixedGridRows || saved.RowsOffset < 0) {
            problem = QStringLiteral("a base record out of place");
            return false;
        }
        contents.BaseRows = saved.Rows;
    }
    // The save naming the most rows wins; on a tie the later record replaces the earlier.
    if (saved.Rows >= contents.SavedRows) {
        contents.SavedRows = saved.Rows;
        contents.SavedFile = saved.Path;
        contents.SavedFileSize = saved.Size;
        contents.SavedFileChecksum = saved.Checksum;
        contents.SavedRowsOffset = saved.RowsOffset;
    }
    return true;
}

// Index of the run's first own row.
int RunStart(const TJournalContents& contents)
{
    // Rows 0 and 1 are the fixed rows, so this is the index of the first row numbered
    // FixedGridRows or later.
    return contents.IndexOfGridRow(FixedGridRows);
}

} // namespace

TJournalHead JournalHeadOf(const TDataFileContent& content)
{
    // Aggregate order follows TJournalHead's fields: name, formula, variables, notes.
    return {content.SampleName, content.SampleFormula, content.VariableValues, content.Notes};
}

TDataFileContent DataFileContentOf(const TJournalHead& head, const QString& savedAt)
{
    TDataFileContent content;
    content.SampleName = head.SampleName;
    content.SampleFormula = head.SampleFormula;
    content.SavedAt = savedAt;
    content.VariableValues = head.VariableValues;
    content.Notes = head.Notes;
    return content;
}

QByteArray JournalFirstLineBytes()
{
    return QByteArray(JournalFirstLine) + '\n';
}

QByteArray JournalHeadLine(const TJournalHead& head)
{
    // The field order here is the one ReadHead reads back.
    QStringList fields{QLatin1String(HeadTag), head.SampleName, head.SampleFormula};
    for (const QString& value : head.VariableValues)
        fields << value;
    fields << head.Notes;
    return Record(fields);
}

QByteArray JournalRowLine(int gridRow, const TJournalRow& row)
{
    // gridRow is passed apart from row.GridRow, which is set only on reading. The time is written
    // in UTC with milliseconds, as ReadRow parses it.
    return Record({QLatin1String(RowTag), QString::number(gridRow),
                   row.Time.toUTC().toString(Qt::ISODateWithMs),
                   QLatin1String(row.DataPoint ? PointKind : OtherKind), row.Line});
}

namespace
{
QByteArray SavedFileRecord(const char* tag, const TSavedFile& saved)
{
    // Writes 3, 5 or 6 fields to match ReadSaved: size and checksum only when Size is recorded,
    // and the offset only after them. The checksum is unpadded hex, which ReadSaved reads in base
    // 16.
    QStringList fields{QLatin1String(tag), QString::number(saved.Rows), saved.Path};
    if (saved.Size >= 0) {
        fields << QString::number(saved.Size) << QString::number(saved.Checksum, 16);
        if (saved.RowsOffset >= 0) fields << QString::number(saved.RowsOffset);
    }
    return Record(fields);
}
} // namespace

QByteArray JournalSavedLine(const TSavedFile& saved)
{
    return SavedFileRecord(SavedTag, saved);
}

QByteArray JournalStepsLine(const QStringList& stepLines)
{
    return Record(QStringList{QString::fromLatin1(StepsTag)} + stepLines);
}

QByteArray JournalClosedLine()
{
    return Record({QString::fromLatin1(ClosedTag)});
}

QByteArray JournalBalanceFileLine(const QString& fileName)
{
    return Record({QString::fromLatin1(BalanceFileTag), fileName});
}

QByteArray JournalBalanceLine(const QStringList& fields)
{
    return Record(QStringList{QString::fromLatin1(BalanceTag)} + fields);
}

// The same layout as a saved record; ReadRecord adds the rule that it comes right after the fixed
// rows.
QByteArray JournalBaseLine(const TSavedFile& saved)
{
    return SavedFileRecord(BaseTag, saved);
}

// fLineStart moves on before any early return, one byte more for the LF, so the offsets in later
// problems stay right even after stopped or skipped lines.
bool TJournalReader::AddLine(QByteArrayView line)
{
    const qint64 lineStart = fLineStart;
    fLineStart += line.size() + 1;
    if (fStopped) return false;
    if (++fLineNumber == 1) {
        fContents.IsJournal = line == JournalFirstLine || line == JournalFirstLineVersion1;
        fFramed = line == JournalFirstLine;
        fStopped = !fContents.IsJournal;
        return !fStopped;
    }
    QString problem;
    QByteArrayView record = line;
    std::optional<TJournalRow> row;
    std::optional<QStringList> balance;
    // Under Unread an intact row record is passed over unparsed; LastGridRow and the gap flag stay
    // as they were. A row record with a broken frame goes on to be skipped below.
    if (fKeeping == TJournalRowKeeping::Unread && (!fFramed || Unframe(line, record, problem)) &&
        record.startsWith("row\t"))
        return true;
    // fSkippedSinceLastRow lets a row numbered past the expected one through, since the rows
    // between were in the skipped record.
    if ((fFramed && !Unframe(line, record, problem)) ||
        !ReadRecord(record, fContents, fSkippedSinceLastRow, row, balance, problem))
        return Skip(QStringLiteral("line %1, byte %2: %3").arg(fLineNumber).arg(lineStart).arg(problem),
                    line.size());
    if (row) Keep(std::move(*row));
    if (balance && fBalanceSink) fBalanceSink(*balance);
    return true;
}

// LastGridRow is set even when rows are not stored, so GridRows() and the next expected number
// advance under None and WithoutLines. The sink gets the row before its line is cleared.
void TJournalReader::Keep(TJournalRow row)
{
    fSkippedSinceLastRow = false;
    fContents.LastGridRow = row.GridRow;
    if (fRowSink) fRowSink(row);
    if (fKeeping == TJournalRowKeeping::None) return;
    if (fKeeping == TJournalRowKeeping::WithoutLines) row.Line = QString();
    fContents.Rows.push_back(std::move(row));
}

// A record is checked on its own: the intact ones after a damaged one are as trustworthy
// as those before it, and a "saved" record among them names rows its file truly holds.
bool TJournalReader::Skip(const QString& problem, qsizetype lineBytes)
{
    // SkippedBytes counts the line's LF too. The false is what AddLine returns for a skipped line.
    fSkippedSinceLastRow = true;
    ++fContents.SkippedRecords;
    fContents.SkippedBytes += lineBytes + 1;
    fContents.Problems << problem;
    return false;
}

void TJournalReader::End(qint64 bytesAfterLastLine)
{
    // The cut tail is flagged only; it is counted in neither SkippedBytes nor Problems.
    if (bytesAfterLastLine > 0) fContents.CutLastLine = true; // the write the crash interrupted
}

TJournalContents ParseJournal(const QByteArray& bytes)
{
    TJournalReader reader;
    qsizetype start = 0;
    // A last stretch without LF never reaches AddLine; End is told its size, and bytes that end
    // with LF give End(0).
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) break;
        reader.AddLine(QByteArrayView(bytes).sliced(start, end - start));
        start = end + 1;
    }
    reader.End(bytes.size() - start);
    return reader.Take();
}

int TJournalContents::GridRows() const
{
    // No row read gives 0. LastGridRow 1 with BaseRows 100 gives 100, since rows 2 to 99 are only
    // in the base's file; LastGridRow 150 gives 151.
    if (LastGridRow < 0) return 0;
    const int next = LastGridRow + 1;
    return next == FixedGridRows ? std::max(next, BaseRows) : next;
}

int TJournalContents::IndexOfGridRow(int gridRow) const
{
    // partition_point relies on Rows being sorted by GridRow, which ReadRow's rule of rising
    // numbers keeps.
    return int(std::partition_point(Rows.begin(), Rows.end(),
                                    [gridRow](const TJournalRow& row) {
                                        return row.GridRow < gridRow;
                                    }) -
               Rows.begin());
}

int TJournalContents::UnsavedRows() const
{
    // With SavedRows 120 and rows 0, 1 and 100 to 150 held, the index of row 120 is 22 of 53 rows,
    // giving 31 unsaved rows. Rows 0 and 1 never count as unsaved.
    return int(Rows.size()) - IndexOfGridRow(std::max(SavedRows, FixedGridRows));
}

int TJournalContents::UnsavedDataPoints() const
{
    // Counts the same rows as UnsavedRows, but only those that are data points.
    const int first = IndexOfGridRow(std::max(SavedRows, FixedGridRows));
    return int(std::count_if(Rows.begin() + first, Rows.end(),
                             [](const TJournalRow& row) { return row.DataPoint; }));
}

// In a segment, the first row after its base: the rows before it have been saved.
QDateTime TJournalContents::FirstRowTime() const
{
    const int first = RunStart(*this);
    // An invalid QDateTime when only the fixed rows are held.
    return first < int(Rows.size()) ? Rows[first].Time : QDateTime();
}

QDateTime TJournalContents::LastRowTime() const
{
    return int(Rows.size()) > RunStart(*this) ? Rows.back().Time : QDateTime();
}

QStringList TJournalContents::DataLines() const
{
    QStringList lines;
    // Under WithoutLines every line is empty.
    lines.reserve(qsizetype(Rows.size()));
    for (const TJournalRow& row : Rows)
        lines << row.Line;
    return lines;
}

} // namespace oxtiva
