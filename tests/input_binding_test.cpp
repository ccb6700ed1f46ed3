// The window's controls and the experiment's inputs stay in step both ways: what the
// operator types is what the experiment reads, and what the experiment puts in force shows.
#include "app/main_window.h"
#include "app/window/numeric_edits.h"
#include "support/qstring_printer.h"

#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace oxtiva
{
namespace
{

class InputBindingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        fWindow = std::make_unique<TfrmOxtiva>(nullptr, fFolder.path());
    }

    TExperimentInputs& Inputs() { return fWindow->Experiment().Inputs(); }

    QTemporaryDir fFolder;
    std::unique_ptr<TfrmOxtiva> fWindow;
};

TEST_F(InputBindingTest, StartsFromTheControlsAndTakesWhatTheOperatorTypes)
{
    TfrmOxtiva& w = *fWindow;
    EXPECT_EQ(Inputs().Number(TNumberInput::Vhp), w.RtDoubleEditVhp->value());
    EXPECT_EQ(Inputs().Number(TNumberInput::CurrentmA), w.RtIntegerEditCurrentmA->value());
    EXPECT_EQ(Inputs().Text(TTextInput::SampleName), w.EditSampleName->text());
    EXPECT_EQ(Inputs().StepLines().size(), w.ListBoxStepProgram->count());

    w.RtDoubleEditRCDuration->selectAll();
    QTest::keyClicks(w.RtDoubleEditRCDuration, "250");
    QTest::keyClick(w.RtDoubleEditRCDuration, Qt::Key_Return);
    EXPECT_EQ(Inputs().Number(TNumberInput::RCDuration), 250);
    // A refused typing never reaches the experiment.
    w.RtDoubleEditRCDuration->selectAll();
    QTest::keyClicks(w.RtDoubleEditRCDuration, "-5");
    QTest::keyClick(w.RtDoubleEditRCDuration, Qt::Key_Return);
    EXPECT_EQ(Inputs().Number(TNumberInput::RCDuration), 250);

    w.MemoNotes->setPlainText(QStringLiteral("line one\nline two"));
    EXPECT_EQ(Inputs().Text(TTextInput::Notes), "line one\nline two");
    w.ComboBoxLeakLaw->setCurrentIndex(1);
    EXPECT_EQ(Inputs().LeakLaw(), 1);
    w.ListBoxStepProgram->item(0)->setText(QStringLiteral("changed"));
    EXPECT_EQ(Inputs().StepLines().value(0), "changed");
}

TEST_F(InputBindingTest, ShowsWhatTheExperimentPutsInForce)
{
    TfrmOxtiva& w = *fWindow;
    Inputs().SetNumber(TNumberInput::PumpCurrentLimit, 0.002);
    EXPECT_EQ(w.RtDoubleEditPumpCurrentLimit->value(), 0.002);
    Inputs().SetText(TTextInput::SampleName, QStringLiteral("LSF 6428"));
    EXPECT_EQ(w.EditSampleName->text(), "LSF 6428");
    Inputs().SetStepLines({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(w.ListBoxStepProgram->count(), 2);
    EXPECT_EQ(w.ListBoxStepProgram->item(1)->text(), "b");
    // A value beyond the edit's limits is held to them, and the experiment follows the edit.
    Inputs().SetNumber(TNumberInput::CTO, 5000);
    EXPECT_EQ(Inputs().Number(TNumberInput::CTO), w.RtDoubleEditCTO->value());
    EXPECT_LT(w.RtDoubleEditCTO->value(), 5000);
}

} // namespace
} // namespace oxtiva
