/*
 * These tests check how the window turns each Ready data point into a grid row, graph values,
 * pump-cell pO2 values, stability columns and step advances. Feed publishes a point in the shared
 * state as the pump thread does, then calls AddDataUpdates, which takes the point and clears its
 * Ready flag. The fixture judges stability over RCDuration = 100 s against a 0.5 % RCThreshold and
 * sets a 1 mA current limit. The flush and cell-side pO2 are worked out only for points measured
 * at 0 A throughout, with the window at 0 µA in passive mode and the cell above 775 K. Whether a
 * stable run advances the step depends on the program state and, under PIDStep, on the range rule.
 */
#include "experiment/data_point_assembly.h"

#include "app/experiment/experiment_saver.h"
#include "app/main_window.h"
#include "experiment/column_table.h"
#include "app/window/data_grid.h"
#include "app/window/experiment_graph.h"
#include "experiment/form_log.h"
#include "app/window/numeric_edits.h"
#include "records/date_time.h"
#include "records/logging.h"
#include "records/number_format.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace oxtiva
{
namespace
{

class DataPointAssemblyTest : public ::testing::Test
{
  protected:
    QTemporaryDir fProgramFolder;
    // Built after the folder; SetUp points its saver there, so step saves land in the temporary
    // folder.
    TfrmOxtiva fWindow;

    void SetUp() override
    {
        fWindow.Saver().SetProgramFolder(fProgramFolder.path());
        State().StartTime = NowDays();
        State().RCDuration = 100;
        State().RCThreshold = 0.5;
        fWindow.RtDoubleEditPumpCurrentLimit->setValue(0.001);
        // With scrolling off the current row stays put, except in the test that turns it on.
        fWindow.CheckBoxScroll->setChecked(false);
    }
    TSharedState& State() { return fWindow.State(); }
    TStringGrid& Grid() { return *fWindow.StringGridData; }
    QString Cell(TProperty q, int row = -1)
    {
        // A negative row means the grid's last row, the one the latest point wrote.
        return Grid().Cell(ColumnOf(q).ColID, row < 0 ? Grid().RowCount() - 1 : row);
    }
    // A point as the pump thread's hand-over publishes it.
    void Feed(double duration, int mode, double pumpI, double cellpO2, bool valid = true,
              double temp = 700, double pumpV = 0)
    {
        TDataPointRec& p = State().DataPoint;
        p = TDataPointRec{pumpV, pumpI, mode, valid, cellpO2, temp, duration, true};
        // Set after the aggregate, from the flag that GalvanostaticAtZero raises.
        p.ZeroCurrentThroughout = fZeroCurrentThroughout;
        fWindow.AddDataUpdates();
    }
    // Points every 10 s whose pO2 drifts by 0.01 % and whose current by 0.2 % over 100 s,
    // below the 0.5 % threshold but visible in the cells' digits.
    static double Current(double t) { return 1e-4 * (1 + 2e-5 * t); }
    static double PO2(double t) { return 1e-5 * (1 + 1e-6 * t); }
    void FeedSettled(int mode, double upToSeconds)
    {
        // Up to 90 s this feeds 10 points, at 0, 10, …, 90 s.
        for (double t = 0; t <= upToSeconds; t += 10)
            Feed(t, mode, Current(t), PO2(t));
    }
    double Number(TProperty q)
    {
        bool ok = false;
        // Parsed in the current locale, so a cell like "0,010" reads correctly under a comma
        // locale.
        const double v = QLocale().toDouble(Cell(q), &ok);
        EXPECT_TRUE(ok) << Cell(q).toStdString();
        return v;
    }
    // The window set to 0 µA, and the points fed from now on measured at 0 A throughout.
    void GalvanostaticAtZero()
    {
        fWindow.RadioButtonModePassive->setChecked(true);
        fWindow.RtIntegerEditCurrentmA->setValue(0);
        fZeroCurrentThroughout = true;
    }
    bool fZeroCurrentThroughout = false;
};

TEST_F(DataPointAssemblyTest, NothingHappensWithoutAReadyPoint)
{
    State().DataPoint.Ready = false;
    fWindow.AddDataUpdates();
    // Still just the caption row and the empty row 1.
    EXPECT_EQ(Grid().RowCount(), 2);
    EXPECT_TRUE(fWindow.RtGraph2D1->RtDoubleVectorTime.empty());
}

TEST_F(DataPointAssemblyTest, PointBecomesRowTwoAndGraphValues)
{
    State().ProgramState = TProgramState::ZeroCurrent;
    Feed(12.5, 12, 1.5e-4, 2.1e-5, true, 845.3, 0.0123);
    EXPECT_EQ(Grid().RowCount(), 3);
    EXPECT_EQ(Cell(TProperty::Time, 2), "12.50");
    EXPECT_EQ(Cell(TProperty::PumpV, 2), "1.23000E-2");
    EXPECT_EQ(Cell(TProperty::PumpI, 2), "1.500E-4");
    EXPECT_EQ(Cell(TProperty::Mode, 2), "12");
    EXPECT_EQ(Cell(TProperty::CellpO2, 2), "2.100000E-05");
    EXPECT_EQ(Cell(TProperty::Temp, 2), "845.30");
    // Sixteen characters, the length of the yyyy-mm-dd_hh:mm pattern.
    EXPECT_EQ(Cell(TProperty::Date, 2).size(), 16);
    // The point is used up once it has been handled.
    EXPECT_FALSE(State().DataPoint.Ready);
    Feed(22.5, 12, 1.5e-4, 0, false);
    EXPECT_TRUE(Cell(TProperty::CellpO2).isEmpty());
    const TExperimentGraph& g = *fWindow.RtGraph2D1;
    EXPECT_EQ(g.RtDoubleVectorTime.size(), 2u);
    EXPECT_EQ(g.RtDoubleVectorPumpCurrent.size(), 2u);
    // An invalid sensor reading leaves the pO2 cell empty and adds no graph value.
    EXPECT_EQ(g.RtDoubleVectorCellpO2.size(), 1u) << "no pO2 value for a point without one";
}

TEST_F(DataPointAssemblyTest, PumpCellValuesOnlyWhileThePumpPassesNoCurrent)
{
    State().ProgramState = TProgramState::ZeroCurrent;
    GalvanostaticAtZero();
    fWindow.RtDoubleEditFGpO2->setValue(0.21);
    Feed(10, 12, 0, 1e-5);
    EXPECT_EQ(Cell(TProperty::FlushpO2), "1.00E-5") << "0 V: the sensor pO2 unchanged";
    // The status pane shows the digits in groups of three.
    EXPECT_EQ(fWindow.StatusPaneFlushpO2->text(), "Flush pO2 0.000 010 atm");
    EXPECT_EQ(Cell(TProperty::CellpO2P), "2.100000E-01") << "0 V: the flush gas pO2";
    EXPECT_EQ(fWindow.RtGraph2D1->RtDoubleVectorPumppO2.size(), 1u);

    // 500 °C is 773.15 K, at or below the 775 K limit, so no pump-cell values are given.
    Feed(20, 12, 0, 1e-5, true, 500.0);
    EXPECT_TRUE(Cell(TProperty::FlushpO2).isEmpty()) << "at or below 775 K";
    EXPECT_TRUE(Cell(TProperty::CellpO2P).isEmpty());
    EXPECT_EQ(fWindow.StatusPaneFlushpO2->text(), "Flush pO2 unknown");

    Feed(30, 12, 0, 0, false);
    EXPECT_EQ(fWindow.StatusPaneFlushpO2->text(), "Flush pO2 unknown") << "no sensor pO2";

    // The point that was running when the window went to 0 µA holds the voltage of the
    // state before: no open-circuit value comes of it, whatever the window shows now.
    Feed(40, 12, 0, 1e-5);
    ASSERT_FALSE(Cell(TProperty::FlushpO2).isEmpty());
    const std::size_t pumpValues = fWindow.RtGraph2D1->RtDoubleVectorPumppO2.size();
    fZeroCurrentThroughout = false;
    // Not at 0 A throughout, so no values come of this point, whatever the window shows now.
    Feed(50, 16, 2e-4, 1e-5, true, 800, 0.3);
    EXPECT_EQ(Cell(TProperty::Mode), "16") << "recorded under the mode it was measured in";
    EXPECT_EQ(Cell(TProperty::PumpI), "2.000E-4");
    EXPECT_TRUE(Cell(TProperty::FlushpO2).isEmpty());
    EXPECT_TRUE(Cell(TProperty::CellpO2P).isEmpty());
    EXPECT_EQ(fWindow.StatusPaneFlushpO2->text(), "Flush pO2 unknown");
    EXPECT_EQ(fWindow.RtGraph2D1->RtDoubleVectorPumppO2.size(), pumpValues);
}

TEST_F(DataPointAssemblyTest, PumpCellEquationsCheckTheirPreconditions)
{
    double po = -1;
    // With no data row yet, there is no point to work from.
    EXPECT_FALSE(fWindow.CellSidepO2(po)) << "a grid with only its first rows";
    GalvanostaticAtZero();
    State().ProgramState = TProgramState::Paused;
    // 502 °C is 775.15 K, just above the 775 K limit.
    Feed(10, 11, 0, 1e-5, true, 502.0, 0.1);
    EXPECT_TRUE(fWindow.CellSidepO2(po));
    // 0.21·e^(−0.1·4F/(R·775.15)): the exponent is about −5.99, so the expected pO2 is about
    // 5.3e-4 atm.
    EXPECT_NEAR(po, 0.21 * std::pow(2.7182818284, -0.1 * 4 * 96485 / (8.314 * 775.15)), 1e-12);
    // A 1 mA set current means the pump does not pass zero current, so both equations refuse.
    fWindow.RtIntegerEditCurrentmA->setValue(1);
    po = -1;
    EXPECT_FALSE(fWindow.CellSidepO2(po));
    EXPECT_FALSE(fWindow.FlushSidepO2(po));
    EXPECT_EQ(po, -1) << "left unchanged on failure";
    fWindow.RtIntegerEditCurrentmA->setValue(0);
    // Set-voltage mode fails the flush side's precondition.
    fWindow.RadioButtonSetVoltage->setChecked(true);
    EXPECT_FALSE(fWindow.FlushSidepO2(po));
    fWindow.RadioButtonModePassive->setChecked(true);
    ASSERT_TRUE(fWindow.FlushSidepO2(po));
    // A point that was not at 0 A throughout fails both equations, and po stays untouched.
    State().DataPoint.ZeroCurrentThroughout = false;
    po = -1;
    EXPECT_FALSE(fWindow.CellSidepO2(po)) << "a point that spans a change of source";
    EXPECT_FALSE(fWindow.FlushSidepO2(po));
    EXPECT_EQ(po, -1);
}

TEST_F(DataPointAssemblyTest, CellSideLogsItsEntryAlwaysAndItsValuesOnlyOnSuccess)
{
    QTemporaryDir logs;
    auto destination = std::make_shared<TLogDestination>();
    ASSERT_TRUE(destination->OpenLogFile(logs.path()));
    FormLog().SetDestination(destination);
    FormLog().SetEnabled(true);
    double po = 0;
    fWindow.CellSidepO2(po);
    GalvanostaticAtZero();
    Feed(10, 12, 0, 1e-5);
    fWindow.CellSidepO2(po);
    destination->Flush();
    FormLog().SetEnabled(false);
    FormLog().SetDestination(nullptr);
    QFile file(destination->FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The entry is logged on each call, the failing one included.
    EXPECT_GE(text.count("CellSidepO2 ->"), 2);
    // The value lines come only from the call that succeeds.
    EXPECT_EQ(text.count("Determining cell pO2 :"), 6);
    EXPECT_TRUE(text.contains("Determining cell pO2 : refpO2=0.21"));
}

TEST_F(DataPointAssemblyTest, PO2StabilityNeedsTheDurationAndTheThreshold)
{
    State().ProgramState = TProgramState::SetVoltage;
    FeedSettled(13, 90);
    // The points so far span 90 s, less than the 100 s duration.
    EXPECT_TRUE(Cell(TProperty::RCpO2).isEmpty()) << "the run does not span 100 s yet";
    Feed(100, 13, Current(100), PO2(100));
    EXPECT_EQ(Cell(TProperty::RCpO2), "0.010");
    // Stability needs Time to exceed the duration; 100 s only equals it, so it is first marked at
    // 110 s.
    EXPECT_TRUE(Cell(TProperty::StablepO2).isEmpty()) << "Time must exceed the duration";
    EXPECT_EQ(Cell(TProperty::StableI), "True") << "the current rule has no minimum duration";
    // The current drifts by about 0.2 %, between these bounds and below the 0.5 % threshold.
    EXPECT_GT(Number(TProperty::RCI), 0.1);
    EXPECT_LT(Number(TProperty::RCI), 0.5);
    Feed(110, 13, Current(110), PO2(110));
    EXPECT_EQ(Cell(TProperty::StablepO2), "True");
    EXPECT_TRUE(Cell(TProperty::RangepO2).isEmpty()) << "range only under PID control";
    EXPECT_TRUE(Cell(TProperty::Step).isEmpty());
    // Doubling the pO2 from about 1e-5 to 2e-5 is far beyond the threshold.
    Feed(120, 13, 1e-4, 2e-5);
    EXPECT_TRUE(Cell(TProperty::StablepO2).isEmpty()) << "a jump beyond the threshold";
}

TEST_F(DataPointAssemblyTest, CurrentNearItsLimitMarksMaxIAndBlocksTheStep)
{
    State().ProgramState = TProgramState::PPS;
    FeedSettled(16, 100);
    // 0.96 mA is 96 % of the 1 mA limit: StableI shows MaxI, RCI stays empty, and the step does
    // not advance although the pO2 is stable.
    Feed(110, 16, 0.96e-3, PO2(110));
    EXPECT_EQ(Cell(TProperty::StableI), "MaxI");
    EXPECT_TRUE(Cell(TProperty::RCI).isEmpty());
    EXPECT_EQ(Cell(TProperty::StablepO2), "True");
    EXPECT_EQ(State().StepIndex, 0);
}

struct AdvanceCase {
    const char* name;
    TProgramState state;
    int mode;
    double setpoint;
    bool rangeWritten;
    bool advances;
};

class StepAdvance : public DataPointAssemblyTest, public ::testing::WithParamInterface<AdvanceCase>
{
};

TEST_P(StepAdvance, FollowsTheStabilityAndRangeRulesOfTheState)
{
    const AdvanceCase& c = GetParam();
    State().ProgramState = c.state;
    State().PID.SetSetpoint(c.setpoint);
    // The sample name gives the saved file its name, Step_0000.csv.
    fWindow.EditSampleName->setText("Step");
    const double before = NowDays();
    // Twelve points from 0 to 110 s, so the pO2 is stable at the last one.
    FeedSettled(c.mode, 110);
    EXPECT_EQ(Cell(TProperty::RangepO2) == "True", c.rangeWritten);
    EXPECT_EQ(State().StepIndex, c.advances ? 1 : 0);
    // Waits for the save to finish before the folder is checked.
    fWindow.Saver().WaitUntilSaved();
    const QDir day(
        fProgramFolder.filePath("Userdata/" + QDate::currentDate().toString("yyyy-MM-dd")));
    EXPECT_EQ(day.exists("Step_0000.csv"), c.advances) << "a step advance saves";
    EXPECT_EQ(State().StepStartTime >= before, c.advances);
    // Under step programs the grid also shows the step number and the setpoint.
    if (c.state == TProgramState::PIDStep || c.state == TProgramState::PPS) {
        EXPECT_EQ(Cell(TProperty::Step), "1");
        EXPECT_EQ(Cell(TProperty::SetPoint), FormatGeneral(c.setpoint));
    }
}

// Under PIDStep, the same points are in range for setpoint -5 but not for -4; PPS advances with no
// range rule, and PIDSet writes the range but never advances.
INSTANTIATE_TEST_SUITE_P(
    States, StepAdvance,
    ::testing::Values(
        AdvanceCase{"PIDStepInRange", TProgramState::PIDStep, 15, -5, true, true},
        AdvanceCase{"PIDStepOutOfRange", TProgramState::PIDStep, 15, -4, false, false},
        AdvanceCase{"PPSHasNoRangeRule", TProgramState::PPS, 16, 0.045, false, true},
        AdvanceCase{"PIDSetNeverAdvances", TProgramState::PIDSet, 14, -5, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataPointAssemblyTest, StabilityWorksUnderACommaLocale)
{
    // The cells are read into strings and the default locale is restored before any check, so the
    // tests that follow run under the locale from before.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    State().ProgramState = TProgramState::PPS;
    GalvanostaticAtZero();
    FeedSettled(16, 110);
    const QString time = Cell(TProperty::Time);
    const QString rc = Cell(TProperty::RCpO2);
    const QString stable = Cell(TProperty::StablepO2);
    const QString flush = Cell(TProperty::FlushpO2);
    const int step = State().StepIndex;
    QLocale::setDefault(previous);
    // A decimal comma throughout, and stability and the step still work.
    EXPECT_EQ(time, "110,00");
    EXPECT_EQ(rc, "0,010");
    EXPECT_EQ(stable, "True");
    EXPECT_FALSE(flush.isEmpty());
    EXPECT_EQ(step, 1);
}

TEST_F(DataPointAssemblyTest, AutoscrollMakesTheNewRowCurrent)
{
    fWindow.CheckBoxScroll->setChecked(true);
    Feed(10, 12, 0, 1e-5);
    // The current index is a model row, one less than the grid row.
    EXPECT_EQ(Grid().currentIndex().row(), Grid().RowCount() - 2) << "model row = grid row - 1";
}

TEST_F(DataPointAssemblyTest, GetRRCReportsTooFewRowsAndSwitchesTheLoggerOffAfterAFit)
{
    double rc = 42;
    EXPECT_FALSE(fWindow.DataPointAssembly().GetRRC(rc, TProperty::CellpO2));
    // With too few rows the fit fails and rc keeps its value.
    EXPECT_EQ(rc, 42);
    FeedSettled(13, 100);
    FormLog().SetEnabled(true);
    EXPECT_TRUE(fWindow.DataPointAssembly().GetRRC(rc, TProperty::CellpO2));
    // The fit over 0 to 100 s gives the 0.01 % drift fed in.
    EXPECT_NEAR(rc, 0.01, 1e-9);
    EXPECT_FALSE(FormLog().Enabled());
}

} // namespace
} // namespace oxtiva
