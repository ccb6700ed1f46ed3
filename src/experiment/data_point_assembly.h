#pragma once

#include "control/relative_change.h"
#include "experiment/column_table.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace oxtiva
{

class TExperiment;

// What the assembly of a point drives besides the rows: the oxygen balance, the save at a
// step's end, the step program's progress, and the operator's choice of zero current.
// Whoever assembles the experiment hands them over.
struct TDataPointSteps {
    std::function<void()> AddToBalance;
    std::function<bool()> BalanceSettled;
    std::function<void(int stepIndex)> CompleteStep;
    std::function<void()> Save;
    // How much the current of row aRow changed over the RC duration (none when unknown)
    // against the change that counts as steady whatever the current.
    std::function<void(int row, std::optional<double> changeA, double floorA)> NoteCurrentChange;
    // The zero current is the state chosen, whatever has been handed to the pump yet.
    std::function<bool()> ZeroCurrentChosen;
};

// Turns each completed data point into a grid row and graph values, adds the pump-cell
// pO2 values, judges stability by the relative change of pO2 and current, and advances a
// running step program. The row is the experiment's record: the stability rules and the
// pump-cell equations read their inputs back from it.
class TDataPointAssembly : public QObject
{
    Q_OBJECT

  public:
    TDataPointAssembly(TExperiment& experiment, TDataPointSteps steps);

    // Once per control-cycle pass; does nothing unless a data point is ready.
    void AddDataUpdates();

    // Relative change in per cent of a quantity over the last RCDuration seconds of the
    // current run; false (aRRC untouched) when it cannot be computed.
    bool GetRRC(double& aRRC, TProperty aColumn);

    // Pump-cell pO2 from the newest grid row, only while the pump passes no current
    // (galvanostatic at 0 µA) and passed none over the whole newest point; false leaves PO
    // unchanged.
    bool CellSidepO2(double& PO);
    bool FlushSidepO2(double& PO);

  signals:
    // A point for the graph (seconds since the start), with the cell's pO2 when read.
    void PointAdded(double t, double pumpV, double pumpI, double temp,
                    std::optional<double> cellpO2);
    // The pump cell's pO2 of a point measured at 0 A throughout.
    void PumppO2Added(double t, double pO2);
    // What the flush side's pO2 pane says, and why.
    void FlushpO2Told(const QString& text, const QString& toolTip);
    // A point's row is complete.
    void RowCompleted(int row);

  private:
    struct TLastRowInputs {
        double TempC = 0;
        double PumpV = 0;
    };
    bool ReadPumpCellInputs(TLastRowInputs& inputs) const;
    QString LastRowCell(TProperty q) const;
    void SetCell(TProperty q, int row, const QString& text);
    QString Cell(TProperty q, int row) const;

    double AppendGraphPoint();
    void WriteMeasuredCells(int row);
    void WriteFlushSide(int row);
    void WritePumpSide(int row, double t);
    void WriteRange(int row);
    void WriteStep(int row);
    void JudgepO2Stability(int row);
    void JudgeCurrentStability(int row);
    // The change over the last RCDuration seconds, relative in per cent and in the column's
    // own units; a column that held one value has no relative change but an absolute 0.
    struct TRcChange {
        std::optional<double> Relative;
        std::optional<double> Absolute;
    };
    TRcChange ChangeOverRC(TProperty aColumn);
    void AdvanceStep(int row);

    TExperiment& fExperiment;
    TDataPointSteps fSteps;
    TRcGrid fGridView;
    TRelativeChangeWindow fRcWindow;
};

} // namespace oxtiva
