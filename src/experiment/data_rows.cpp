/*
 * Holds the grid's text as rows of UTF-8 bytes with cells joined by CellSeparator, in chunks of
 * GridChunkRows held through shared pointers. A snapshot copies only the chunk pointers. Every
 * write goes through RowToChange, which first copies a chunk that a snapshot still shares, so a
 * save thread keeps reading unchanged text. The Qt model hides grid row 0 as the horizontal header
 * and shows grid row m + 1 as model row m.
 */
#include "experiment/data_rows.h"

#include <atomic>

namespace oxtiva
{

namespace
{

// Byte range [begin, end) of cell aCol in aRow; begin == -1 when the row stores fewer cells.
std::pair<qsizetype, qsizetype> CellRange(const QByteArray& aRow, int aCol)
{
    // Skips aCol separators. For "a␟b␟c", column 1 gives [2, 3), column 2 gives [4, 5), and column
    // 3 finds no third separator and returns -1.
    qsizetype begin = 0;
    for (int c = 0; c < aCol; ++c) {
        const qsizetype sep = aRow.indexOf(CellSeparator, begin);
        if (sep < 0) return {-1, -1};
        begin = sep + 1;
    }
    qsizetype end = aRow.indexOf(CellSeparator, begin);
    if (end < 0) end = aRow.size();
    return {begin, end};
}

} // namespace

QString PackedCell(const QByteArray& aRow, int aCol)
{
    // A negative column or an empty row reads as empty.
    if (aCol < 0 || aRow.isEmpty()) return {};
    const auto [begin, end] = CellRange(aRow, aCol);
    if (begin < 0) return {};
    return QString::fromUtf8(aRow.constData() + begin, end - begin);
}

void SetPackedCell(QByteArray& aRow, int aCol, const QString& aText)
{
    if (aCol < 0) return;
    QByteArray utf8 = aText.toUtf8();
    utf8.replace(CellSeparator, ' '); // a separator inside a text would shift the cells after it
    auto [begin, end] = CellRange(aRow, aCol);
    if (begin < 0) {
        // Clearing a cell the row does not store leaves the row unchanged rather than padding it.
        if (utf8.isEmpty()) return;
        // Pads with empty cells up to aCol. Row "a" stores 1 cell; for column 3, three separators
        // are appended, then the text.
        const qsizetype stored = aRow.count(CellSeparator) + 1;
        aRow.append(QByteArray(aCol - stored + 1, CellSeparator));
        aRow.append(utf8);
        return;
    }
    // The cell's length may change, and the cells after it shift with it.
    aRow.replace(begin, end - begin, utf8);
}

QString TGridSnapshot::Cell(int aCol, int aRow) const
{
    if (aCol < 0 || aCol >= fColCount || aRow < 0 || aRow >= fRowCount) return {};
    // Row 5000 lies in chunk 1 at offset 904.
    return PackedCell((*fChunks[aRow / GridChunkRows])[aRow % GridChunkRows], aCol);
}

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The grid starts with the caption row 0 and the empty row 1, both without cells.
    fChunks.push_back(std::make_shared<TGridChunk>());
    fChunks.back()->reserve(GridChunkRows);
    fChunks.back()->resize(2);
    fRowCount = 2;
}

const QByteArray& TGridModel::Row(int aRow) const
{
    return (*fChunks[aRow / GridChunkRows])[aRow % GridChunkRows];
}

QByteArray& TGridModel::RowToChange(int aRow)
{
    std::shared_ptr<TGridChunk>& chunk = fChunks[aRow / GridChunkRows];
    // A use count above 1 means a snapshot still shares the chunk, so the grid writes to a copy
    // and leaves the snapshot's chunk untouched.
    if (chunk.use_count() > 1) {
        chunk = std::make_shared<TGridChunk>(*chunk);
        chunk->reserve(GridChunkRows);
    } else {
        // A save thread that let its snapshot go has finished reading the chunk.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return (*chunk)[aRow % GridChunkRows];
}

TGridSnapshot TGridModel::Snapshot() const
{
    TGridSnapshot snapshot;
    snapshot.fChunks.assign(fChunks.begin(), fChunks.end());
    snapshot.fRowCount = fRowCount;
    snapshot.fColCount = fColCount;
    return snapshot;
}

void TGridModel::SetColCount(int aCount)
{
    if (aCount < 0 || aCount == fColCount) return;
    beginResetModel();
    fColCount = aCount;
    endResetModel();
}

int TGridModel::AddRow()
{
    const int row = RowCount();
    // Model rows are grid rows minus one, so grid row n is announced as model row n - 1.
    beginInsertRows(QModelIndex(), row - 1, row - 1);
    // A full last chunk starts a new one; for example, grid row 4096 opens chunk 1.
    if (row % GridChunkRows == 0) {
        fChunks.push_back(std::make_shared<TGridChunk>());
        fChunks.back()->reserve(GridChunkRows);
    } else if (fChunks.back().use_count() > 1) {
        RowToChange(row - 1); // a snapshot holds the chunk: the grid takes a copy of its own
    }
    fChunks.back()->emplace_back();
    ++fRowCount;
    endInsertRows();
    return row;
}

bool TGridModel::ValidCell(int aCol, int aRow) const
{
    return aCol >= 0 && aCol < fColCount && aRow >= 0 && aRow < RowCount();
}

QString TGridModel::Cell(int aCol, int aRow) const
{
    if (!ValidCell(aCol, aRow)) return {};
    return PackedCell(Row(aRow), aCol);
}

void TGridModel::SetCell(int aCol, int aRow, const QString& aText)
{
    if (!ValidCell(aCol, aRow)) return;
    SetPackedCell(RowToChange(aRow), aCol, aText);
    // Grid row 0 is the header, so the change is signalled as a header change, not a data change.
    if (aRow == 0) {
        emit headerDataChanged(Qt::Horizontal, aCol, aCol);
    } else {
        const QModelIndex changed = index(aRow - 1, aCol);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
}

int TGridModel::rowCount(const QModelIndex& parent) const
{
    // The caption row is not counted as a model row.
    return parent.isValid() ? 0 : RowCount() - 1;
}

int TGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : fColCount;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Cell(index.column(), index.row() + 1);
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return Cell(section, 0);
    // Vertical header sections are numbered from 1.
    return section + 1;
}

} // namespace oxtiva
