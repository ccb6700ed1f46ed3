/*
 * Sets up the data grid and sizes its columns. TStringGrid is a read-only table view with
 * whole-row selection over a TGridModel, either the one passed in or one it creates itself.
 * FormatGrid sets the column count, writes each captioned column's caption into row 0 and gives
 * the column its fitted width. That width is the largest of the table's width, the caption's width
 * and the width of the widest text the column can show, each measured in the grid's fonts.
 */
#include "app/window/data_grid.h"

#include "experiment/column_table.h"

#include <QHeaderView>

#include <algorithm>

namespace oxtiva
{

// ---- TStringGrid ----

TStringGrid::TStringGrid(QWidget* parent, TGridModel* rows)
    : QTableView(parent), fModel(rows ? rows : new TGridModel(this))
{
    setModel(fModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(GridRowHeight);
    verticalHeader()->setDefaultSectionSize(GridRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    setWordWrap(false);
}

void TStringGrid::ScrollToRow(int aRow)
{
    // Grid row 0 is the caption row, so grid row n maps to model index row n−1; row 5 makes model
    // row 4 current. Row 0 and rows at or past RowCount() are ignored.
    if (aRow < 1 || aRow >= RowCount()) return;
    const QModelIndex target = fModel->index(aRow - 1, 0);
    setCurrentIndex(target);
    scrollTo(target);
}

QString WidestColumnText(const RColInfo& aColumn)
{
    // The time column shows a full date and time in state rows, so its widest text is a timestamp
    // written with eights.
    if (aColumn.ColID == ColumnOf(TProperty::Time).ColID)
        return QStringLiteral("8888-88-88 88:88:88");
    // A step's set point: a log(pO2) cut to six characters, or volts.
    if (aColumn.ColID == ColumnOf(TProperty::SetPoint).ColID) return QStringLiteral("-88.888");
    // A format of just "0" gets "True" as its widest text instead of a digit.
    if (aColumn.Format == QLatin1String("0")) return QStringLiteral("True");
    QString text = aColumn.Format;
    // Format "0.000E+00" becomes "8.888E+88", then "-8.888E+88" with the sign. A capital E is
    // kept; other letters, a lowercase e included, become 8.
    for (QChar& c : text)
        if (c.isLetter() && c != QLatin1Char('E')) c = QLatin1Char('8');
    text.replace(QLatin1Char('0'), QLatin1Char('8'));
    return text.contains(QLatin1Char('-')) ? text : QLatin1Char('-') + text;
}

int FittedColumnWidth(const RColInfo& aColumn, const QFontMetrics& aCellFont,
                      const QFontMetrics& aCaptionFont)
{
    constexpr int CellMargin = 12; // the grid lines and the text's padding on both sides
    // The table's width acts as a floor: with ColWidth 64, a caption of 50 px and a widest text of
    // 70 px, the result is 82.
    return std::max({aColumn.ColWidth, aCaptionFont.horizontalAdvance(aColumn.Caption) + CellMargin,
                     aCellFont.horizontalAdvance(WidestColumnText(aColumn)) + CellMargin});
}

void FormatGrid(TStringGrid& aGrid)
{
    aGrid.SetColCount(PropertyCount);
    const QFontMetrics cellFont = aGrid.fontMetrics();
    const QFontMetrics captionFont = aGrid.horizontalHeader()->fontMetrics();
    for (const RColInfo& column : ColInfo) {
        // Columns without an ID or a caption get neither a caption nor a fitted width.
        if (column.ColID < 0 || column.Caption.isEmpty()) continue;
        aGrid.SetCell(column.ColID, 0, column.Caption);
        aGrid.setColumnWidth(column.ColID, FittedColumnWidth(column, cellFont, captionFont));
    }
}

} // namespace oxtiva
