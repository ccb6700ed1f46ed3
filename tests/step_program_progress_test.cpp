// The progress label and the highlighted line of a running step program, read from grid
// rows written the way the data point assembly writes them.

#include "app/experiment/control_state_view.h"
#include "experiment/control_cycle.h"
#include "app/main_window.h"
#include "experiment/column_table.h"
#include "app/window/data_grid.h"
#include "records/date_time.h"
#include "records/number_format.h"
#include "support/dialog_answerer.h"
#include "support/qstring_printer.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace oxtiva
{
namespace
{

// One grid row of a step: its number, its time in seconds, whether pO2 counted as stable, and
// whether pO2 was within range of the set point.
struct TRow {
    int Step;
    double Time;
    bool StablepO2;
    bool InRange;
};

struct TProgressCase {
    const char* Name;
    TProgramState State;
    std::vector<TRow> Rows; // before them, a step-1 row that had settled
    const char* Stability;  // the label's last part
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const TProgressCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StepProgramProgressTest : public ::testing::TestWithParam<TProgressCase>
{
  protected:
    void TearDown() override
    {
        EXPECT_TRUE(fMessages.Unexpected().isEmpty())
            << fMessages.Unexpected().join(" | ").toStdString();
    }

    // No instrument threads run; the control cycle allows for that.
    void Choose(QRadioButton* button)
    {
        fWindow.CheckBoxSMUValidated->setChecked(true);
        fWindow.CheckBox2000Validated->setChecked(true);
        fMessages.Expect(QMessageBox::Yes);
        button->click();
    }

    // Fills only the columns the progress label reads. A stable row also gets RC values of 0.004 %
    // and -0.002 %, both under the 0.01 % threshold the waiting text quotes.
    void AddDataRow(TProgramState state, const TRow& row)
    {
        TStringGrid& grid = *fWindow.StringGridData;
        const int r = grid.AddRow();
        const auto set = [&](TProperty q, const QString& text) {
            grid.SetCell(ColumnOf(q).ColID, r, text);
        };
        set(TProperty::Mode, QString::number(static_cast<int>(state) + 10));
        set(TProperty::Time, FormatFloat(ColumnOf(TProperty::Time).Format, row.Time));
        set(TProperty::Step, QString::number(row.Step));
        if (row.StablepO2) {
            set(TProperty::StablepO2, "True");
            set(TProperty::RCpO2, "0.004");
            set(TProperty::RCI, "-0.002");
            set(TProperty::StableI, "True");
        }
        if (row.InRange) set(TProperty::RangepO2, "True");
    }

    // A line counts as highlighted when its background brush has any style but NoBrush; selection
    // is checked apart from this.
    std::vector<int> HighlightedLines() const
    {
        std::vector<int> lines;
        const QListWidget& list = *fWindow.ListBoxStepProgram;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->background().style() != Qt::NoBrush) lines.push_back(i);
        return lines;
    }

    QTemporaryDir fProgramFolder;
    // Built after the folder, so the window's files land in it.
    TfrmOxtiva fWindow{nullptr, fProgramFolder.path()};
    oxtiva::testing::TMessageBoxAnswerer fMessages;
};

TEST_P(StepProgramProgressTest, LabelAndHighlightFollowTheRunningStep)
{
    const TProgressCase& c = GetParam();
    Choose(fWindow.ControlStateView().ButtonOf(c.State));
    ASSERT_EQ(fWindow.State().ProgramState, c.State);
    // A settled step-1 row comes first, so the label must judge only step 2's rows.
    AddDataRow(c.State, {1, 400, true, true});
    for (const TRow& row : c.Rows)
        AddDataRow(c.State, row);
    fWindow.State().StepIndex = 1;
    // StepStartTime is in days: 12 min 30.2 s before now, shown as 00:12:30 with the fraction
    // dropped.
    fWindow.State().StepStartTime = NowDays() - (12 * 60 + 30.2) / SecondsPerDay;
    fWindow.ControlCycle().Timer1Timer();

    EXPECT_FALSE(fWindow.LabelStepProgress->isHidden());
    EXPECT_EQ(fWindow.LabelStepProgress->text(),
              QStringLiteral("Step 2 of 8 · 00:12:30 in step · ") + c.Stability);
    // The highlighted line is the step index itself, 1 for step 2.
    EXPECT_EQ(HighlightedLines(), std::vector<int>{1});
    EXPECT_TRUE(fWindow.ListBoxStepProgram->selectedItems().isEmpty())
        << "the highlight is not a selection, which would load the line into the edits";

    // Step 3 has no rows yet, so the label waits, and the highlight moves with the index.
    fWindow.State().StepIndex = 2;
    fWindow.ControlCycle().Timer1Timer();
    EXPECT_TRUE(fWindow.LabelStepProgress->text().startsWith("Step 3 of 8 · "));
    EXPECT_TRUE(fWindow.LabelStepProgress->text().endsWith("waiting: no point of this step yet"));
    EXPECT_EQ(HighlightedLines(), std::vector<int>{2});

    // Off hides the label, empties its text and clears the highlight.
    Choose(fWindow.RadioButtonModeOff);
    fWindow.ControlCycle().Timer1Timer();
    EXPECT_TRUE(fWindow.LabelStepProgress->isHidden());
    EXPECT_TRUE(fWindow.LabelStepProgress->text().isEmpty());
    EXPECT_TRUE(HighlightedLines().empty());
}

// Row times are seconds, and stability counts from the end of the step's last unsettled point, so
// 30 - 10 gives 00:00:20. PIDStep also needs the newest point within range. PPS has no range rule,
// so rows out of range still settle there. A step too young is reported against the RC duration of
// 120 s.
INSTANTIATE_TEST_SUITE_P(
    Table, StepProgramProgressTest,
    ::testing::Values(
        TProgressCase{
            "NoRowOfTheStepYet", TProgramState::PIDStep, {}, "waiting: no point of this step yet"},
        TProgressCase{"SettledSinceTheEndOfAnUnsettledPoint",
                      TProgramState::PIDStep,
                      {{2, 10, false, true}, {2, 20, true, true}, {2, 30, true, true}},
                      "pO2 stable for 00:00:20"},
        TProgressCase{"PidStepOutOfRangeIsNotSettled",
                      TProgramState::PIDStep,
                      {{2, 130, false, true}, {2, 140, true, true}, {2, 150, true, false}},
                      "waiting: RC pO2 0.004 % < 0.01 %, RC I -0.002 % < 0.01 %, pO2 not yet "
                      "within 0.01 % of the set point"},
        TProgressCase{"UnsettledNewestPointSaysWhy",
                      TProgramState::PPS,
                      {{2, 10, false, false}},
                      "waiting: RC pO2 not yet known, RC I not yet known, step shorter than the "
                      "RC duration of 120 s"},
        TProgressCase{"VoltageStepHasNoRangeRule",
                      TProgramState::PPS,
                      {{2, 10, false, false}, {2, 20, true, false}, {2, 30, true, false}},
                      "pO2 stable for 00:00:20"},
        TProgressCase{"SettledSinceTheStepBegan",
                      TProgramState::PPS,
                      {{2, 110, true, false}, {2, 120, true, false}},
                      "pO2 stable for 00:02:00"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace oxtiva
