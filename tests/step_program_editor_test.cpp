/*
 * Drives the window's step program editor as an operator would, clicking apply, delete, save and
 * load. Answerer objects stand in for the file dialog and the message boxes. Each answer must be
 * queued with Expect before the click that opens its dialog, and TearDown fails the test for any
 * dialog nobody expected. The window is built over a temporary program folder, so saved files, the
 * step programs folder and the log land there. Later tests load files while a program runs and
 * check, after one pass of the control cycle, where the program went on or that it ended.
 */
#include "experiment/control_cycle.h"
#include "app/main_window.h"
#include "app/window/numeric_edits.h"
#include "app/window/window_caption.h"
#include "control/step_line.h"
#include "control/step_program_file.h"
#include "records/logging.h"
#include "support/dialog_answerer.h"
#include "support/file_dialog_answerer.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace oxtiva
{
namespace
{

class StepProgramEditorTest : public ::testing::Test
{
  protected:
    // Tests change the process-wide default locale; restoring it here keeps one test's decimal
    // separator out of the next.
    void TearDown() override
    {
        QLocale::setDefault(fLocale);
        EXPECT_TRUE(fMessages.Unexpected().isEmpty())
            << fMessages.Unexpected().join(" | ").toStdString();
        EXPECT_EQ(fFiles.Unexpected(), 0);
    }

    QTemporaryDir fProgramFolder;
    // Declared after the folder, so its path exists when the window is built, and destroyed before
    // it.
    TfrmOxtiva fWindow{nullptr, fProgramFolder.path()};
    oxtiva::testing::TMessageBoxAnswerer fMessages;
    oxtiva::testing::TFileDialogAnswerer fFiles;
    // A default-constructed QLocale holds the default locale as it was when the fixture was built,
    // which TearDown puts back.
    QLocale fLocale;

    QListWidget& List() { return *fWindow.ListBoxStepProgram; }
    QStringList Lines()
    {
        QStringList lines;
        for (int i = 0; i < List().count(); ++i)
            lines << List().item(i)->text();
        return lines;
    }
    QString ProgramsFolder() const { return fProgramFolder.filePath("Userdata/Step programs"); }
    // Writes raw bytes under the temporary folder; a failed open fails the test, but the path is
    // still returned.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = fProgramFolder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        // A missing file reads as empty, so a later comparison fails instead of the test stopping.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The answer is queued before the click because the dialog opens inside the click.
    void SaveAs(const QString& path)
    {
        fFiles.Expect(path);
        fWindow.ButtonSaveSteps->click();
    }
    void Load(const QString& path)
    {
        fFiles.Expect(path);
        fWindow.ButtonLoadSteps->click();
    }
    // Both instruments count as validated, so the program state can be chosen; no
    // instrument threads run, which the control cycle allows for.
    void Choose(QRadioButton* button)
    {
        fWindow.CheckBoxSMUValidated->setChecked(true);
        fWindow.CheckBox2000Validated->setChecked(true);
        // Yes answers the question the click asks before the program state changes.
        fMessages.Expect(QMessageBox::Yes);
        button->click();
    }
    void SetEdits(double minusLogpO2, double millivolts)
    {
        // The pO2 edit holds the log itself, so a positive argument becomes a negative set point:
        // 0.678 gives -0.678.
        fWindow.RtDoubleEditEditpO2->setValue(-minusLogpO2);
        fWindow.RtDoubleEditPPSmV->setValue(millivolts);
    }
};

TEST_F(StepProgramEditorTest, ApplyWithoutSelectionAppendsANumberedLine)
{
    ASSERT_EQ(List().count(), 8);
    SetEdits(0.678, 20);
    fWindow.ButtonProgramPumpVoltage->click();
    ASSERT_EQ(List().count(), 9);
    // The new line is numbered one past the old count, four digits wide, and its values are padded
    // into blank-separated columns.
    EXPECT_EQ(List().item(8)->text(), "0009   -0.678      20");
}

TEST_F(StepProgramEditorTest, ApplyWithSelectionReplacesThatLineAndClearsTheSelection)
{
    List().setCurrentRow(2);
    SetEdits(10, -25);
    fWindow.ButtonProgramPumpVoltage->click();
    EXPECT_EQ(List().count(), 8);
    // The replaced line keeps its step number 0003, and only its values change.
    EXPECT_EQ(List().item(2)->text(), "0003   -10         -25");
    EXPECT_TRUE(List().selectedItems().isEmpty());
}

TEST_F(StepProgramEditorTest, SelectingALineLoadsItIntoTheEdits)
{
    List().setCurrentRow(6); // "0007   -10         466"
    EXPECT_DOUBLE_EQ(fWindow.RtDoubleEditEditpO2->value(), -10);
    EXPECT_DOUBLE_EQ(fWindow.RtDoubleEditPPSmV->value(), 466);
}

TEST_F(StepProgramEditorTest, LongSetPointIsCutToSixCharacters)
{
    SetEdits(4.33333, 100);
    fWindow.ButtonProgramPumpVoltage->click();
    // -4.33333 is shortened to six characters, the minus sign among them, giving -4.333.
    EXPECT_EQ(List().item(8)->text(), "0009   -4.333      100");
}

TEST_F(StepProgramEditorTest, DeleteKeepsTheLastRemainingStep)
{
    // Ten clicks on eight lines: the final clicks leave the one remaining line alone, and that
    // line is the first step.
    for (int i = 0; i < 10; ++i)
        fWindow.ButtonProgramDeleteStep->click();
    ASSERT_EQ(List().count(), 1);
    EXPECT_EQ(List().item(0)->text(), "0001   -4          45");
}

struct TLocaleCase {
    QLocale::Language Language;
    QLocale::Territory Territory;
    const char* AppliedLine;
};

class StepProgramFilesTest : public StepProgramEditorTest,
                             public ::testing::WithParamInterface<TLocaleCase>
{
};

TEST_P(StepProgramFilesTest, ASavedProgramLoadsBackIntoTheList)
{
    // Under German the applied line shows a decimal comma. Because the file is compared with the
    // list's text below, the saved file holds the comma too.
    QLocale::setDefault(QLocale(GetParam().Language, GetParam().Territory));
    SetEdits(0.85, -20);
    fWindow.ButtonProgramPumpVoltage->click();
    ASSERT_EQ(List().item(8)->text(), GetParam().AppliedLine);
    const QStringList saved = Lines();

    SaveAs(ProgramsFolder() + "/ceria");
    EXPECT_EQ(fFiles.LastMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(fFiles.Folders().last(), ProgramsFolder()) << "created for the first save";
    EXPECT_TRUE(fFiles.NameFilters().contains("Step programs (*.steps)"));
    const QString path = ProgramsFolder() + "/ceria.steps";
    // The file holds the list's lines joined by CRLF, with a CRLF after the last one, encoded as
    // UTF-8.
    EXPECT_EQ(ReadFile(path), (saved.join("\r\n") + "\r\n").toUtf8());

    // Delete keeps one line, so the list can be shrunk but not emptied before the load.
    while (List().count() > 1)
        fWindow.ButtonProgramDeleteStep->click();
    Load(path);
    EXPECT_EQ(fFiles.LastMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(fFiles.Folders().last(), ProgramsFolder());
    EXPECT_EQ(Lines(), saved);
    EXPECT_TRUE(List().selectedItems().isEmpty());
    // One save dialog and one open dialog.
    EXPECT_EQ(fFiles.Answered(), 2);
}

INSTANTIATE_TEST_SUITE_P(Locales, StepProgramFilesTest,
                         ::testing::Values(TLocaleCase{QLocale::English, QLocale::UnitedStates,
                                                       "0009   -0.85       -20"},
                                           TLocaleCase{QLocale::German, QLocale::Germany,
                                                       "0009   -0,85       -20"}));

TEST_F(StepProgramEditorTest, SaveAppendsTheExtensionAndAsksBeforeReplacingAFile)
{
    // The typed name ends in .v2, which is not taken as an extension: .steps is added after it,
    // and nothing is written under the typed name itself.
    const QString typed = fProgramFolder.filePath("run.v2");
    const QString path = typed + ".steps";
    SaveAs(typed);
    // Eight CRLFs mean eight lines; the one delete below brings the next accepted save down to
    // seven.
    ASSERT_EQ(ReadFile(path).count("\r\n"), 8);

    fWindow.ButtonProgramDeleteStep->click();
    fMessages.Expect(QMessageBox::No);
    SaveAs(typed);
    ASSERT_EQ(fMessages.Texts().size(), 1);
    EXPECT_EQ(fMessages.Texts().last(),
              QDir::toNativeSeparators(path) + " already exists. Replace it?");
    EXPECT_EQ(ReadFile(path).count("\r\n"), 8) << "No keeps the file as it was";

    fMessages.Expect(QMessageBox::Yes);
    SaveAs(typed);
    EXPECT_EQ(ReadFile(path).count("\r\n"), 7);
    EXPECT_FALSE(QFile::exists(typed));
}

TEST_F(StepProgramEditorTest, AFileThatIsNotAStepProgramLeavesTheListAsItWas)
{
    const QStringList before = Lines();
    struct TCase {
        QString Path;
        QString Message;
    };
    const QString bad =
        WriteFile("bad.steps", "0001   -4          45\r\n0002   -5          115\r\n0003   -6\r\n"
                               "0004   -7,5        361\r\n");
    // 2 << 20 gives 2 MiB of blanks, which is refused by size with its own message rather than
    // parsed.
    const QString large = WriteFile("large.steps", QByteArray(2 << 20, ' '));
    // A lone CRLF parses to no steps.
    const QString empty = WriteFile("empty.steps", "\r\n");
    for (const TCase& c :
         {TCase{bad, "The step program " + QDir::toNativeSeparators(bad) +
                         " was not loaded; the list is unchanged.\n\nline 3: expected 3 columns "
                         "(step number, log(pO2) set point, millivolts) separated by blanks or a "
                         "tab, found 2 in '0003   -6'\n"
                         "line 4: the log(pO2) set point '-7,5' is not a number (this computer "
                         "writes decimals with '.')"},
          TCase{large, QDir::toNativeSeparators(large) + " is too large to be a step program."},
          TCase{empty, "The step program " + QDir::toNativeSeparators(empty) +
                           " was not loaded; the list is unchanged.\n\nthe file holds no steps"}}) {
        // Each refusal shows one message box, answered with Ok, and the list stays as it was.
        fMessages.Expect(QMessageBox::Ok);
        Load(c.Path);
        EXPECT_EQ(fMessages.Texts().last(), c.Message);
        EXPECT_EQ(Lines(), before);
    }
    EXPECT_EQ(fMessages.Answered(), 3);
}

TEST_F(StepProgramEditorTest, LoadingWhileAProgramRunsAsksFirstAndGoesOnAtTheSameStep)
{
    QLocale::setDefault(QLocale::c());
    const QStringList loaded = {StepLine(1, -1, 100), StepLine(2, -2.5, 200), StepLine(3, -3, 300)};
    const QString path = WriteFile("three.steps", StepProgramFileText(loaded));
    // The program must be running before the load for the load to ask first.
    Choose(fWindow.RadioButtonPIDStep);
    ASSERT_EQ(fWindow.State().ProgramState, TProgramState::PIDStep);
    // StepIndex is zero-based, so 1 is step 2 in the question.
    fWindow.State().StepIndex = 1;
    const QStringList before = Lines();

    fMessages.Expect(QMessageBox::No);
    Load(path);
    EXPECT_EQ(fMessages.Texts().last(),
              "Load these steps in place of the running step program? The program goes on at "
              "step 2 of the loaded list, with the time already spent in the step.");
    EXPECT_EQ(Lines(), before) << "No keeps the running program";

    fMessages.Expect(QMessageBox::Yes);
    Load(path);
    EXPECT_EQ(Lines(), loaded);
    EXPECT_EQ(fWindow.State().StepIndex, 1);
    // One pass of the cycle shows the program went on at index 1 of the loaded list: the set point
    // becomes that line's -2.5.
    fWindow.ControlCycle().Timer1Timer();
    EXPECT_EQ(fWindow.State().ProgramState, TProgramState::PIDStep);
    EXPECT_DOUBLE_EQ(fWindow.State().PID.Setpoint(), -2.5);
}

// A program that runs past the end of a shorter list ends as any program does; the caption
// and the log keep when, until the operator next chooses a program state, be it the one
// the program fell back to.
TEST_F(StepProgramEditorTest, LoadingAShorterListEndsTheRunningProgramAndSaysWhen)
{
    const QString path =
        WriteFile("two.steps", StepProgramFileText(DefaultStepProgram().mid(0, 2)));
    Choose(fWindow.RadioButtonPPS);
    // Index 4 is step 5, past the two loaded lines, so the question warns that the program ends.
    fWindow.State().StepIndex = 4;
    fMessages.Expect(QMessageBox::Yes);
    Load(path);
    EXPECT_EQ(fMessages.Texts().last(),
              QString("Load these steps in place of the running step program? The loaded list has "
                      "only 2 steps, fewer than the running step 5, so the program ends and the "
                      "pump falls back to 0 µA."));
    // The program ends on the cycle's next pass, which falls back to ZeroCurrent and checks the
    // passive button.
    fWindow.ControlCycle().Timer1Timer();
    EXPECT_EQ(fWindow.State().ProgramState, TProgramState::ZeroCurrent);
    EXPECT_TRUE(fWindow.RadioButtonModePassive->isChecked());

    const QRegularExpression ended(R"(^Step program ended at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)");
    const QString caption = fWindow.windowTitle();
    EXPECT_TRUE(ended.match(caption).hasMatch()) << caption.toStdString();
    // Flushed so the caption's line has reached Log.csl before the file is read.
    fWindow.LogDestination()->Flush();
    const QString log = QString::fromUtf8(ReadFile(fProgramFolder.filePath("Logs/Log.csl")));
    EXPECT_TRUE(log.contains(caption)) << log.toStdString();

    // Declining another state is no answer; choosing the zero current the program fell
    // back to is, though the state stays as it was.
    fMessages.Expect(QMessageBox::No);
    // No to SetVoltage leaves the caption. Clicking the passive button, although it is already the
    // state, asks nothing and restores the plain title.
    fWindow.RadioButtonSetVoltage->click();
    EXPECT_EQ(fWindow.windowTitle(), caption);
    fWindow.RadioButtonModePassive->click();
    EXPECT_EQ(fWindow.State().ProgramState, TProgramState::ZeroCurrent);
    EXPECT_EQ(fWindow.windowTitle(), "Oxtiva");
    // Off asks first, then pauses the program.
    Choose(fWindow.RadioButtonModeOff);
    EXPECT_EQ(fWindow.State().ProgramState, TProgramState::Paused);
}

} // namespace
} // namespace oxtiva
