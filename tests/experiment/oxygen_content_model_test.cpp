// The oxygen balance as a part of the experiment, with no window: its constants come from
// the inputs, its points from the shared state and the rows of data.
#include "experiment/column_table.h"
#include "experiment/experiment.h"
#include "experiment/oxygen_content.h"
#include "experiment/sample_quantities.h"
#include "records/date_time.h"
#include "science/physical_constants.h"
#include "support/qstring_printer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace oxtiva
{
namespace
{

// The sample's inputs are set before BuildParts and SampleCalculations, so the derived n0 exists
// when the balance takes its constants; the columns are sized for every property so Book can write
// cells by ColumnOf.
class OxygenContentModel : public ::testing::Test
{
  protected:
    QTemporaryDir fFolder;
    TExperiment fExperiment{fFolder.path()};
    double fEndS = 0;

    void SetUp() override
    {
        TExperimentInputs& in = Inputs();
        in.SetNumber(TNumberInput::mass0, 1);
        in.SetNumber(TNumberInput::d, 7.22);
        in.SetNumber(TNumberInput::M0, 171.79);
        in.SetNumber(TNumberInput::b0, 1.98);
        in.SetNumber(TNumberInput::VHPS, 0.012);
        in.SetNumber(TNumberInput::Tl, 25);
        in.SetNumber(TNumberInput::FGpO2, 0.21);
        fExperiment.BuildParts();
        fExperiment.SampleQuantities().SampleCalculations();
        fExperiment.Rows().SetColCount(PropertyCount);
        // StartTime anchors every point: Book places each point's start and end as offsets in days
        // from it.
        fExperiment.State().StartTime = NowDays();
    }
    TExperimentInputs& Inputs() { return fExperiment.Inputs(); }
    TOxygenContent& Balance() { return fExperiment.OxygenContent(); }

    // A 10 s point at 700 °C and its row of data, steady under PID control or not.
    void Book(double pumpI, double pO2, bool steadyPID)
    {
        TGridModel& rows = fExperiment.Rows();
        const int row = rows.AddRow();
        const auto set = [&rows, row](TProperty q, const QString& text) {
            rows.SetCell(ColumnOf(q).ColID, row, text);
        };
        set(TProperty::Mode, QString::number(static_cast<int>(TMode::PIDSet) + 10));
        set(TProperty::StablepO2, steadyPID ? QStringLiteral("True") : QStringLiteral("False"));
        set(TProperty::StableI, QStringLiteral("True"));
        TSharedState& s = fExperiment.State();
        TDataPointRec& p = s.DataPoint;
        // Points follow one another without gaps: the first spans 0 to 10 s, the second 10 to 20
        // s, each second count divided by SecondsPerDay before it is added to StartTime.
        const double startS = fEndS;
        fEndS += 10;
        p.CellpO2Valid = true;
        p.CellpO2 = pO2;
        p.Temp = 700;
        // Charge is the pump current times the 10 s span, e.g. 1e-4 gives 1e-3, and MeanCharge is
        // half of it.
        p.Charge = pumpI * 10;
        p.MeanCharge = p.Charge / 2;
        p.StartTime = s.StartTime + startS / SecondsPerDay;
        p.EndTime = s.StartTime + fEndS / SecondsPerDay;
        // The balance books the point from the shared state's DataPoint together with the row just
        // added, whose StablepO2 cell sets the point's Steady flag.
        Balance().AddDataPoint();
    }
};

TEST_F(OxygenContentModel, BooksPointsFromTheRowsWithTheInputsConstants)
{
    QSignalSpy booked(&Balance(), &TOxygenContent::PointBooked);
    Book(1e-4, 1e-3, false);
    Book(1e-4, 1e-3, true);
    Book(1e-4, 1e-3, false);
    ASSERT_EQ(booked.count(), 3);
    const TOxygenHistory& history = Balance().History();
    ASSERT_EQ(history.Size(), 3u);
    const TOxygenBalanceConstants& c = history.Constants();
    EXPECT_EQ(c.n0, Inputs().Number(TNumberInput::n0));
    // n0 is positive only because SampleCalculations ran in SetUp before the balance read it.
    EXPECT_GT(c.n0, 0) << "the sample's quantities came before the balance";
    EXPECT_EQ(c.HotVolumeL, Inputs().Number(TNumberInput::Vhp));
    // Tl is given in °C, so the cold end is 25 plus ZeroCelsiusK in kelvin.
    EXPECT_DOUBLE_EQ(c.ColdEndK, 25 + ZeroCelsiusK);
    EXPECT_EQ(c.FlushpO2, 0.21);
    EXPECT_FALSE(history.At(0).Steady);
    EXPECT_TRUE(history.At(1).Steady);
    // The experiment starts with two rows, so the three points land on rows 2, 3 and 4, and the
    // steady middle one is row 3.
    EXPECT_EQ(history.At(1).GridRow, 3);
    EXPECT_EQ(Balance().LastSteadyPIDRow(), 3);
    EXPECT_NEAR(history.Last().Input.CellK, 700 + ZeroCelsiusK, 1e-9);
    EXPECT_FALSE(Balance().TakeJournalRecords().isEmpty());
}

// A constant the balance reads replays the run; a value it does not read leaves it alone.
TEST_F(OxygenContentModel, ReplaysOnlyForItsOwnConstants)
{
    Book(1e-4, 1e-3, false);
    Book(1e-4, 1e-3, false);
    // Draining the records first lets the emptiness check below see only what the PIDP change
    // produced.
    Balance().TakeJournalRecords();
    QSignalSpy replayed(&Balance(), &TOxygenContent::Replayed);
    Inputs().SetNumber(TNumberInput::PIDP, 0.7);
    EXPECT_EQ(replayed.count(), 0);
    EXPECT_TRUE(Balance().TakeJournalRecords().isEmpty());
    const double bBefore = Balance().History().Last().Result.b;
    // Lowering b0 from 1.98 to 1.9 replays every booked point, so the last point's b drops and the
    // constants keep n0 equal to the inputs' value.
    Inputs().SetNumber(TNumberInput::b0, 1.9); // the sample's own: the whole run anew
    EXPECT_GE(replayed.count(), 1);
    EXPECT_EQ(Balance().History().Constants().b0, 1.9);
    EXPECT_EQ(Balance().History().Constants().n0, Inputs().Number(TNumberInput::n0));
    EXPECT_LT(Balance().History().Last().Result.b, bBefore);
    EXPECT_FALSE(Balance().TakeJournalRecords().isEmpty());
}

// With a single steady point the estimate is refused: the text says why, nothing becomes undoable
// and LeakAlpha keeps its 2e-7.
TEST_F(OxygenContentModel, SaysWhyNoLeakCanBeEstimatedAndKeepsTheConstants)
{
    Inputs().SetNumber(TNumberInput::LeakAlpha, 2e-7);
    QSignalSpy said(&Balance(), &TOxygenContent::LeakEstimateChanged);
    Book(1e-4, 1e-3, true);
    Balance().EstimateLeak();
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(Balance().LeakEstimateText(),
              "Not enough steady PID points to estimate the leak from yet.");
    EXPECT_FALSE(Balance().LeakEstimateUndoable());
    EXPECT_EQ(Inputs().Number(TNumberInput::LeakAlpha), 2e-7);
    // With no estimate to undo, the call emits no LeakEstimateChanged, so the count stays at one.
    Balance().UndoLeakEstimate(); // nothing to undo
    EXPECT_EQ(said.count(), 1);
}

TEST_F(OxygenContentModel, SetsTheLeakConstantsInTheInputs)
{
    Book(1e-4, 1e-3, false);
    Balance().SetLeakConstants(3e-7, 1e-9, 973.15);
    // The leak constants go both into the inputs and into the history's constants, so later points
    // use them.
    EXPECT_EQ(Inputs().Number(TNumberInput::LeakAlpha), 3e-7);
    EXPECT_EQ(Inputs().Number(TNumberInput::LeakSeal), 1e-9);
    EXPECT_EQ(Balance().History().Constants().LeakAlpha, 3e-7);
    EXPECT_EQ(Balance().History().Constants().SealLeak, 1e-9);
}

} // namespace
} // namespace oxtiva
