#pragma once

#include "experiment/column_table.h"

#include "experiment/data_rows.h"

#include <QTableView>

#include <memory>
#include <vector>

class QFontMetrics;

namespace oxtiva
{

// StringGridData: whole-row selection, no editing, rows of 20 pixels, columns the operator
// can widen; the grid only grows while the program runs.
class TStringGrid : public QTableView
{
    Q_OBJECT

  public:
    // The grid shows the experiment's rows when given them, rows of its own otherwise.
    explicit TStringGrid(QWidget* parent = nullptr, TGridModel* rows = nullptr);

    TGridModel& Model() { return *fModel; }
    const TGridModel& Model() const { return *fModel; }

    int RowCount() const { return fModel->RowCount(); }
    int ColCount() const { return fModel->ColCount(); }
    void SetColCount(int aCount) { fModel->SetColCount(aCount); }
    int AddRow() { return fModel->AddRow(); }
    QString Cell(int aCol, int aRow) const { return fModel->Cell(aCol, aRow); }
    void SetCell(int aCol, int aRow, const QString& aText) { fModel->SetCell(aCol, aRow, aText); }
    TGridSnapshot Snapshot() const { return fModel->Snapshot(); }
    // Makes the row current and scrolls it into view; the caption row cannot be current.
    void ScrollToRow(int aRow);

  private:
    TGridModel* fModel;
};

inline constexpr int GridRowHeight = 20;

// The widest text a column shows: a state row's date and time in the duration column, a
// set point of six characters, the column format with every digit at its widest and a
// sign for numbers, "True" for the other text columns.
QString WidestColumnText(const RColInfo& aColumn);

// The column table's width, widened where the grid's fonts need more room for the caption
// or for the widest text: a number cut short ("9.276...") would hide its exponent.
int FittedColumnWidth(const RColInfo& aColumn, const QFontMetrics& aCellFont,
                      const QFontMetrics& aCaptionFont);

// Sets the grid to 16 columns and gives each quantity's column its caption (row 0) and
// its fitted width.
void FormatGrid(TStringGrid& aGrid);

} // namespace oxtiva
