/*
 * Tests of the main window run against a simulated cell whose instruments answer on the ports the
 * tests type in. The fixture owns a temporary program folder, a message-box answerer, the
 * simulator and the window. Tests validate instruments by filling a port edit and clicking its
 * test button, choose program states by clicking radio buttons with the confirmation answered
 * ahead of time, and drive the control cycle by calling Timer1Timer directly. Results are read
 * from the grid, the settings file, the memos and the simulator's command counts and history.
 * TearDown closes any window not yet in ToExit and fails the test on any dialog that had no queued
 * answer.
 */
#include "experiment/control_cycle.h"
#include "app/main_window.h"
#include "experiment/column_table.h"
#include "app/window/data_grid.h"
#include "app/window/numeric_edits.h"
#include "app/window/window_caption.h"
#include "control/relative_change.h"
#include "control/step_line.h"
#include "instruments/thread2000.h"
#include "instruments/thread2401.h"
#include "support/cell_sim.h"
#include "support/dialog_answerer.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace oxtiva;
using oxtiva::testing::TCellSim;
using oxtiva::testing::TCellSimOptions;
using oxtiva::testing::TMessageBoxAnswerer;
using oxtiva::testing::WaitFor;

namespace
{

// The last source command; its read-back and the line's marks may follow it.
QString LastSourceCommand(TCellSim& sim)
{
    QString last;
    // Reads the last 20 SourceMeter commands, tab-separated, and keeps the last one that starts
    // with ":SOUR:FUNC ". The result is empty when none of those 20 does.
    for (const QString& line : sim.Command("history smu 20").split('\t'))
        if (line.startsWith(":SOUR:FUNC ")) last = line;
    return last;
}

QStringList MemoLines(const QPlainTextEdit& memo)
{
    // Split keeps empty pieces, so an empty memo still gives one empty line and callers can take
    // last() without checking for an empty list.
    return memo.toPlainText().split('\n');
}

class MainWindowSimTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // A window a test has already closed is in ToExit and is not closed again. Any other
        // window asks on close, and Ok is queued for that question.
        if (window) {
            if (window->State().ProgramState != TProgramState::ToExit) {
                answerer.Expect(QMessageBox::Ok);
                window->close();
            }
            // Destroying the window here runs its shutdown while the simulator and the answerer
            // still exist.
            window.reset();
        }
        // Every dialog text the answerer collected as unexpected fails the test, joined with " |
        // ".
        EXPECT_TRUE(answerer.Unexpected().isEmpty())
            << answerer.Unexpected().join(" | ").toStdString();
    }

    QString SettingsPath() const
    {
        // The window gets this folder in StartWindow, so the settings file it reads and writes is
        // the application name plus ".ini" inside the temporary folder.
        return programFolder.filePath(QCoreApplication::applicationName() + ".ini");
    }

    void StartWindow() { window = std::make_unique<TfrmOxtiva>(nullptr, programFolder.path()); }

    void StartSimulator(const QStringList& extraArgs = {})
    {
        TCellSimOptions options;
        options.timeScale = 20;
        options.extraArgs = extraArgs;
        sim = std::make_unique<TCellSim>(options);
    }

    void ValidateSmu()
    {
        // The click runs the whole validation before it returns, so checks can follow it directly.
        window->EditSMUCOMPort->setText(sim->SmuPort());
        window->ButtonSMUTest->click();
    }

    void ValidateMultimeter()
    {
        window->Edit2000COMPort->setText(sim->DmmPort());
        window->Button2000Test->click();
    }

    void ValidateBoth()
    {
        // Set before validation, because a validated SourceMeter disables this edit, as the test
        // of the SourceMeter alone checks.
        window->RtDoubleEditDataPointLength->setValue(1);
        ValidateSmu();
        ValidateMultimeter();
        // Only both validations together move the program to Paused, and every test that calls
        // this starts from that state.
        ASSERT_EQ(window->State().ProgramState, TProgramState::Paused);
    }

    // Chooses a program state with the mouse and answers the confirmation, if one comes.
    void Choose(QRadioButton* button, QMessageBox::StandardButton answer = QMessageBox::Yes)
    {
        // The answer is queued before the click because any confirmation opens inside click().
        answerer.Expect(answer);
        button->click();
    }

    int GridRows() const { return window->StringGridData->RowCount(); }
    QString LastCell(TProperty q) const
    {
        // Reads the cell in q's column on the grid's last row.
        return window->StringGridData->Cell(ColumnOf(q).ColID, GridRows() - 1);
    }

    // Members are destroyed in reverse order: the window goes first, then the simulator and the
    // answerer, and the folder it uses goes last.
    QTemporaryDir programFolder;
    TMessageBoxAnswerer answerer;
    std::unique_ptr<TCellSim> sim;
    std::unique_ptr<TfrmOxtiva> window;
};

TEST_F(MainWindowSimTest, StartsWithoutSettingsFileWithEmptyPortsAndItsFolders)
{
    StartWindow();
    EXPECT_TRUE(window->EditSMUCOMPort->text().isEmpty());
    EXPECT_TRUE(window->Edit2000COMPort->text().isEmpty());
    EXPECT_FALSE(QFile::exists(SettingsPath()));
    // Userdata and Logs are created at start even though no settings file exists.
    EXPECT_TRUE(QDir(programFolder.filePath("Userdata")).exists());
    EXPECT_TRUE(QDir(programFolder.filePath("Logs")).exists());
    EXPECT_EQ(window->State().ProgramState, TProgramState::Uninitialized);
    EXPECT_TRUE(window->Timer1->isActive());
    // These are the defaults the window starts with when no settings file exists.
    EXPECT_EQ(window->EditSensorID->text(), "HT PIS 0317524");
    EXPECT_DOUBLE_EQ(window->RtDoubleEditSensorAx->value(), 29729.36789);
    EXPECT_DOUBLE_EQ(window->RtDoubleEditSensorBx->value(), -23.20793746);
    EXPECT_DOUBLE_EQ(window->State().PID.P(), 0.001);
    // The port list itself: validation_memo_test.cpp.
    const QStringList memo = MemoLines(*window->MemoConfLog);
    EXPECT_EQ(memo.last(), "Type in ports to boxes on the left and click validate to verify the "
                           "instrument can be communicated with.");
}

TEST_F(MainWindowSimTest, StartsWithThePortsOfTheSettingsFile)
{
    {
        // The settings object is scoped so it writes the file when it is destroyed, before the
        // window reads it.
        QSettings settings(SettingsPath(), QSettings::IniFormat);
        settings.setValue("2401_SourceMeter/ComPort", "COM7");
        settings.setValue("2000_MultiMeter/ComPort", "/dev/ttyUSB1");
    }
    StartWindow();
    EXPECT_EQ(window->EditSMUCOMPort->text(), "COM7");
    EXPECT_EQ(window->Edit2000COMPort->text(), "/dev/ttyUSB1");
}

TEST_F(MainWindowSimTest, ValidatingTheSourceMeterAloneRecordsOnlyItsPortAndBoundsTheEditsByItsLimits)
{
    StartSimulator();
    StartWindow();
    ValidateSmu();
    EXPECT_TRUE(window->CheckBoxSMUValidated->isChecked());
    EXPECT_EQ(MemoLines(*window->MemoConfLog).last(),
              "SMU instrument and communication validated.");
    const QSettings settings(SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("2401_SourceMeter/ComPort").toString(), sim->SmuPort());
    EXPECT_FALSE(settings.childGroups().contains("2000_MultiMeter"));
    // The current edit's range becomes ±1000 and the voltage edit's maximum 900 once the
    // SourceMeter answers.
    EXPECT_EQ(window->RtIntegerEditCurrentmA->maximum(), 1000);
    EXPECT_EQ(window->RtIntegerEditCurrentmA->minimum(), -1000);
    EXPECT_EQ(window->RtIntegerEditSetVoltage->maximum(), 900);
    // A later change of the limits goes to the instrument and is read back there.
    EXPECT_TRUE(window->RtDoubleEditPumpCurrentLimit->isEnabled());
    EXPECT_FALSE(window->RtDoubleEditDataPointLength->isEnabled());
    EXPECT_DOUBLE_EQ(window->State().PID.CurrentLimit(), 0.001);
    // One instrument is not enough to leave Uninitialized.
    EXPECT_EQ(window->State().ProgramState, TProgramState::Uninitialized);
    EXPECT_TRUE(window->Experiment().Threads().Thread2401 != nullptr);
    // The count is returned as text: the exact limit command was sent to the instrument once.
    EXPECT_EQ(sim->Command("count smu :SENS:CURR:PROT:LEV 0.001"), "1");
}

TEST_F(MainWindowSimTest, ValidatingBothInstrumentsPausesTheProgramAndRecordsBothPorts)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    const QSettings settings(SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("2401_SourceMeter/ComPort").toString(), sim->SmuPort());
    EXPECT_EQ(settings.value("2000_MultiMeter/ComPort").toString(), sim->DmmPort());
    EXPECT_EQ(MemoLines(*window->MemoConfLog).last(),
              "Multimeter instrument and communication validated.");
    EXPECT_TRUE(window->Experiment().Threads().Thread2000 != nullptr);
    // Validation also sets up the multimeter, which shows in its command count.
    EXPECT_EQ(sim->Command("count dmm :SENS:RES:AVER:STAT OFF"), "1");
}

struct ValidationFailure {
    const char* name;
    // An empty fault selects the missing-port branch of the test.
    const char* fault; // simulator fault on the multimeter, or "" for a missing port
    const char* lastMemoLine;
};

class MultimeterValidationFailureTest : public MainWindowSimTest,
                                        public ::testing::WithParamInterface<ValidationFailure>
{
};

TEST_P(MultimeterValidationFailureTest, LeavesTheMultimeterUnvalidatedWithItsMessage)
{
    StartSimulator();
    StartWindow();
    const ValidationFailure failure = GetParam();
    // With no fault, the port is a path in the temporary folder that does not exist, so opening it
    // fails.
    if (QByteArray(failure.fault).isEmpty()) {
        window->Edit2000COMPort->setText(programFolder.filePath("no-such-port"));
        window->Button2000Test->click();
    } else {
        sim->Command(QString("fault dmm ") + failure.fault);
        ValidateMultimeter();
    }
    EXPECT_FALSE(window->CheckBox2000Validated->isChecked());
    EXPECT_EQ(MemoLines(*window->MemoConfLog).last(), failure.lastMemoLine);
    EXPECT_TRUE(window->Experiment().Threads().Thread2000 == nullptr);
    // A failed validation writes no settings file at all.
    EXPECT_FALSE(QFile::exists(SettingsPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, MultimeterValidationFailureTest,
    ::testing::Values(
        ValidationFailure{"MissingPort", "",
                          "Cannot communicate with Multimeter on this port. Port feedback: Failed "
                          "to setup Com port, port in use"},
        ValidationFailure{"NoAnswer", "silent",
                          "Cannot communicate with Multimeter on this port. Port feedback: "
                          "Timeout while waiting for response"},
        ValidationFailure{
            "FrontInputs", "front-inputs",
            "Change inputs button position from front to back, then validate again."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowSimTest, ValidationMemoShowsTheCommandSentWithoutItsTerminator)
{
    StartSimulator();
    StartWindow();
    ValidateSmu();
    const QString memo = window->MemoConfLog->toPlainText();
    // The memo must not contain the carriage return that ends the command on the line.
    EXPECT_FALSE(memo.contains(QLatin1Char('\r')));
    const QStringList lines = MemoLines(*window->MemoConfLog);
    // The response must be the line right after "Sent: *IDN?".
    const qsizetype sent = lines.indexOf(QStringLiteral("Sent: *IDN?"));
    ASSERT_GE(sent, 0) << memo.toStdString();
    ASSERT_LT(sent + 1, lines.size());
    EXPECT_TRUE(lines[sent + 1].startsWith(QStringLiteral("Response: OXTIVA CELLSIM,SourceMeter")))
        << lines[sent + 1].toStdString();
}

struct RevalidationCase {
    const char* name;
    bool smu;
    // Only the running thread sends commands with this prefix, so finding one between
    // identification and set-up means the old thread was still talking.
    const char* threadCommandPrefix; // what only the running thread sends
    const char* lastSetUpCommand;
};

class RevalidationTest : public MainWindowSimTest,
                         public ::testing::WithParamInterface<RevalidationCase>
{
};

// The old thread stops before the instrument is identified and set up again, so no
// command of the old thread falls among those of the validation; the pump is at 0 A
// before the identification.
TEST_P(RevalidationTest, StopsTheRunningThreadBeforeIdentifyingAndSettingUp)
{
    const RevalidationCase c = GetParam();
    const QString instrument = c.smu ? QStringLiteral("smu") : QStringLiteral("dmm");
    StartSimulator();
    StartWindow();
    ValidateBoth();
    window->RtIntegerEditCurrentmA->setValue(100);
    Choose(window->RadioButtonModePassive);
    // More than three thread commands prove the measuring thread is running before validation
    // starts again.
    ASSERT_TRUE(WaitFor([&] {
        return sim->Command(QStringLiteral("count %1 %2").arg(instrument, c.threadCommandPrefix))
                   .toInt() > 3;
    }));

    // Validating during a run asks first, and Yes is queued for it.
    answerer.Expect(QMessageBox::Yes); // validate again while the run goes on
    (c.smu ? window->ButtonSMUTest : window->Button2000Test)->click();

    EXPECT_TRUE(
        (c.smu ? window->CheckBoxSMUValidated : window->CheckBox2000Validated)->isChecked());
    EXPECT_TRUE(c.smu ? window->Experiment().Threads().Thread2401 != nullptr : window->Experiment().Threads().Thread2000 != nullptr);
    const QStringList history =
        sim->Command(QStringLiteral("history %1 400").arg(instrument)).split(QLatin1Char('\t'));
    // lastIndexOf finds the newest identification and set-up end, which belong to this validation,
    // not the first one.
    const qsizetype identify = history.lastIndexOf(QStringLiteral("*IDN?"));
    const qsizetype setUpEnd = history.lastIndexOf(QString::fromLatin1(c.lastSetUpCommand));
    // identify must be above 0, so at least one command comes before the identification in the
    // history.
    ASSERT_GT(identify, 0) << history.join(" | ").toStdString();
    ASSERT_GT(setUpEnd, identify) << history.join(" | ").toStdString();
    // Each command from the identification through the last set-up command is checked for the
    // thread's prefix.
    for (qsizetype i = identify; i <= setUpEnd; ++i)
        EXPECT_FALSE(history[i].startsWith(QLatin1String(c.threadCommandPrefix)))
            << i << ": "
            << history.mid(identify, setUpEnd - identify + 1).join(" | ").toStdString();
    if (c.smu) {
        // The search runs backwards from the identification, so the zero-current command must come
        // before it.
        const qsizetype zeroCurrent = history.lastIndexOf(
            QStringLiteral(":SOUR:FUNC CURR;:SOUR:CURR:LEV 0.000000;:OUTPUT:STATE 1"), identify);
        EXPECT_GE(zeroCurrent, 0) << "the old thread leaves the pump at 0 A first";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Instruments, RevalidationTest,
    ::testing::Values(RevalidationCase{"SourceMeter", true, ":READ?", ":OUTPUT:STATE 1"},
                      RevalidationCase{"MultiMeter", false, ":ROUT", ":SENS:RES:AVER:STAT OFF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowSimTest, ChoosingAStateBeforeValidationFallsBackToPaused)
{
    StartWindow();
    // Clicking before any validation asks nothing: the Off button is checked again and the state
    // stays Uninitialized.
    window->RadioButtonModePassive->click();
    EXPECT_TRUE(window->RadioButtonModeOff->isChecked());
    EXPECT_EQ(window->State().ProgramState, TProgramState::Uninitialized);
    // The grid still has its two rows from the start, so no state row was written.
    EXPECT_EQ(GridRows(), 2);
}

TEST_F(MainWindowSimTest, ConfirmedStateChangesWriteStateRowsAndRefusedOnesChangeNothing)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();

    Choose(window->RadioButtonModePassive, QMessageBox::Yes);
    // Passive maps to ZeroCurrent and writes one state row whose mode cell is "2".
    EXPECT_EQ(window->State().ProgramState, TProgramState::ZeroCurrent);
    EXPECT_EQ(GridRows(), 3);
    EXPECT_EQ(LastCell(TProperty::Mode), "2");
    // The time cell must be a whole "yyyy-MM-dd hh:mm:ss" with nothing else.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")
                    .match(LastCell(TProperty::Time))
                    .hasMatch());

    // No: the previous button comes back and nothing else happens; a state row would end
    // the relative-change run, and a reset would drop the PID's integral.
    window->State().PID.SetProcessVariable(-3);
    const double zeroCurrentIntegral = window->State().PID.IntegralValue();
    ASSERT_NE(zeroCurrentIntegral, 0);
    Choose(window->RadioButtonSetVoltage, QMessageBox::No);
    EXPECT_TRUE(window->RadioButtonModePassive->isChecked());
    EXPECT_EQ(window->State().ProgramState, TProgramState::ZeroCurrent);
    EXPECT_EQ(GridRows(), 3);
    EXPECT_EQ(window->State().PID.IntegralValue(), zeroCurrentIntegral);

    // Default answer Yes.
    Choose(window->RadioButtonPIDSet);
    ASSERT_EQ(window->State().ProgramState, TProgramState::PIDSet);
    EXPECT_EQ(window->State().PID.IntegralValue(), 0) << "leaving ZeroCurrent resets the PID";
    window->State().PID.SetProcessVariable(-3);
    const double integral = window->State().PID.IntegralValue();
    ASSERT_NE(integral, 0);
    window->State().StepIndex = 5;
    Choose(window->RadioButtonPIDStep);
    EXPECT_EQ(window->State().ProgramState, TProgramState::PIDStep);
    EXPECT_EQ(window->State().StepIndex, 0);
    EXPECT_EQ(window->State().PID.IntegralValue(), integral)
        << "PIDSet to PIDStep keeps the integral";
    // Four confirmations were answered: Passive, the refused SetVoltage, PIDSet and PIDStep.
    EXPECT_EQ(answerer.Answered(), 4);
}

TEST_F(MainWindowSimTest, ReselectingTheRunningStateChangesNothing)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    Choose(window->RadioButtonModePassive);
    ASSERT_EQ(window->State().ProgramState, TProgramState::ZeroCurrent);
    window->State().PID.SetProcessVariable(-3);
    const double integral = window->State().PID.IntegralValue();
    ASSERT_NE(integral, 0);
    const int rows = GridRows();

    // Clicking the checked button again must neither reset the PID nor add a row.
    window->RadioButtonModePassive->click(); // by mouse
    EXPECT_EQ(window->State().ProgramState, TProgramState::ZeroCurrent);
    EXPECT_EQ(window->State().PID.IntegralValue(), integral);
    EXPECT_EQ(GridRows(), rows);

    Choose(window->RadioButtonPIDStep);
    ASSERT_EQ(window->State().ProgramState, TProgramState::PIDStep);
    window->State().StepIndex = 3;
    const int stepRows = GridRows();
    // The key release reaches the button before the click, the way a keyboard selection arrives.
    // Neither may restart the step program.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier); // by keyboard
    QCoreApplication::sendEvent(window->RadioButtonPIDStep, &release);
    window->RadioButtonPIDStep->click();
    EXPECT_EQ(window->State().StepIndex, 3);
    EXPECT_EQ(GridRows(), stepRows);
    // Only Passive and PIDStep asked for confirmation.
    EXPECT_EQ(answerer.Answered(), 2) << "no confirmation for the running state";
}

// The close waits for the threads with the window's events served, so the operator can
// still click; nothing may take the program out of its exit state.
TEST_F(MainWindowSimTest, NoClickDuringTheCloseLeavesTheExitState)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    Choose(window->RadioButtonModePassive);
    ASSERT_EQ(window->State().ProgramState, TProgramState::ZeroCurrent);
    // A silent SourceMeter keeps its thread waiting for a reply while the multimeter's
    // thread is already gone, which leaves that port free for a new validation.
    ASSERT_EQ(sim->Command("fault smu silent"), "ok");
    int modeClicks = 0;
    bool revalidated = false;
    QTimer clicker;
    // The timer acts only once the close has put the program in ToExit. Yes is queued once, for
    // the first click only.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (window->State().ProgramState != TProgramState::ToExit) return;
        if (modeClicks++ == 0) answerer.Expect(QMessageBox::Yes); // were a confirmation to come
        window->RadioButtonSetVoltage->click();
        // The multimeter is validated again once, at the moment its thread has gone while the
        // silent SourceMeter's thread is still waiting.
        if (!window->Experiment().Threads().Thread2000 && window->Experiment().Threads().Thread2401 && !revalidated) {
            revalidated = true;
            window->Button2000Test->click();
        }
    });
    // A 20 ms period gives the timer many chances to fire while close() waits for the threads.
    clicker.start(20);
    answerer.Expect(QMessageBox::Ok);
    // The first Ok answers the close question and the second answers the notice that 0 A was not
    // confirmed.
    answerer.Expect(QMessageBox::Ok); // the silent pump cannot confirm 0 A
    EXPECT_TRUE(window->close());
    clicker.stop();
    // Both flags show the clicks really happened during the close, so the later checks mean
    // something.
    EXPECT_GT(modeClicks, 0) << "the close ended before a click could come";
    EXPECT_TRUE(revalidated) << "the multimeter was never validated during the close";
    EXPECT_EQ(window->State().ProgramState, TProgramState::ToExit);
    EXPECT_TRUE(window->Experiment().Threads().Thread2000 == nullptr);
    EXPECT_TRUE(window->Experiment().Threads().Thread2401 == nullptr);
}

TEST_F(MainWindowSimTest, AStepProgramPastItsLastLineFallsBackToZeroCurrentWithoutAsking)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    window->RtIntegerEditCurrentmA->setValue(100);
    Choose(window->RadioButtonPIDStep);
    ASSERT_EQ(window->State().ProgramState, TProgramState::PIDStep);
    const int rows = GridRows();
    // An index equal to the list's length points past the last line, which the next cycle must
    // notice.
    window->State().StepIndex = window->ListBoxStepProgram->count();
    // Timer1Timer runs one control cycle directly instead of waiting for the timer.
    window->ControlCycle().Timer1Timer();
    EXPECT_EQ(window->State().ProgramState, TProgramState::ZeroCurrent);
    EXPECT_TRUE(window->RadioButtonModePassive->isChecked());
    // The fall-back also sets the current edit and the set current to 0, and the SourceMeter
    // thread back to SetCurrent mode.
    EXPECT_EQ(window->RtIntegerEditCurrentmA->value(), 0);
    EXPECT_EQ(window->State().GSCurrent, 0);
    EXPECT_EQ(window->State().StepIndex, 8);
    EXPECT_EQ(window->Experiment().Threads().Thread2401->ModeEx(), TMode::SetCurrent);
    EXPECT_EQ(GridRows(), rows) << "no state row for the fall-back";
    // Only the PIDStep choice asked, not the fall-back.
    EXPECT_EQ(answerer.Answered(), 1);
}

// The point running when a step program ends was measured under the program's voltage:
// its row keeps that mode and current, yet no open-circuit value comes of it (such a value
// once read 1.8 atm of a 0.21 atm flush gas). Clean 0 A points give them back.
TEST_F(MainWindowSimTest, ThePointRunningAtAProgramsEndGivesNoOpenCircuitValues)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    Choose(window->RadioButtonPPS);
    // The run goes on until the grid shows a row of mode "16", which means a PPS point is being
    // recorded. It waits up to 20 s.
    ASSERT_TRUE(WaitFor([&] { return LastCell(TProperty::Mode) == "16"; }, 20000));
    window->State().StepIndex = window->ListBoxStepProgram->count();
    window->ControlCycle().Timer1Timer();
    ASSERT_EQ(window->State().ProgramState, TProgramState::ZeroCurrent);
    ASSERT_TRUE(window->RadioButtonModePassive->isChecked());

    // Row by row as they come, the status pane read before the next row replaces it.
    struct TRow {
        QString mode, flush, cellP, pane;
    };
    QList<TRow> rows;
    // Waits up to 20 s for one more row, then records its mode, flush and cell pO2 cells together
    // with the status pane's text, before the next row can change them.
    const auto nextRow = [&] {
        const int before = GridRows();
        if (!WaitFor([&] { return GridRows() > before; }, 20000)) return false;
        rows.append({LastCell(TProperty::Mode), LastCell(TProperty::FlushpO2),
                     LastCell(TProperty::CellpO2P), window->StatusPaneFlushpO2->text()});
        return true;
    };
    // Collects at least two rows, then stops at the first row with a flush value, or at eight
    // rows.
    while (rows.size() < 8 && (rows.size() < 2 || rows.last().flush.isEmpty()))
        ASSERT_TRUE(nextRow());

    ASSERT_GE(rows.size(), 2);
    // The first row after the fall-back still carries the program's mode, and the second one mode
    // "12".
    EXPECT_EQ(rows[0].mode, "16") << "recorded under the program's mode";
    EXPECT_EQ(rows[1].mode, "12");
    // Neither of the first two rows may give flush or cell pO2, and the pane must still say
    // unknown.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(rows[i].flush.isEmpty()) << i << " " << rows[i].flush.toStdString();
        EXPECT_TRUE(rows[i].cellP.isEmpty()) << i;
        EXPECT_EQ(rows[i].pane, "Flush pO2 unknown") << i;
    }
    const TRow& clean = rows.last();
    ASSERT_FALSE(clean.flush.isEmpty()) << "no open-circuit value in " << rows.size() << " rows";
    double flush = 0;
    ASSERT_TRUE(ParseGridNumber(clean.flush, flush));
    // The clean value must lie within a factor of two of 0.21, that is, between 0.105 and 0.42.
    EXPECT_GT(flush, 0.21 / 2);
    EXPECT_LT(flush, 0.21 * 2);
    EXPECT_FALSE(clean.cellP.isEmpty());
    EXPECT_TRUE(clean.pane.startsWith("Flush pO2 0.")) << clean.pane.toStdString();
}

struct TUnreadableLineCase {
    const char* Name;
    // Pps picks the PPS program. StepIndex is the 0-based line that is replaced by Line.
    bool Pps; // otherwise the PID step program
    int StepIndex;
    const char* Line;
};

class UnreadableStepLineTest : public MainWindowSimTest,
                               public ::testing::WithParamInterface<TUnreadableLineCase>
{
};

// A line the program cannot read ends it as its last line would, so the pump never runs
// on a set point left over from another line or state; the operator learns which line.
TEST_P(UnreadableStepLineTest, EndsTheProgramAtZeroCurrentWithAStateRowAndNamesTheLine)
{
    const TUnreadableLineCase c = GetParam();
    StartSimulator();
    StartWindow();
    ValidateBoth();
    Choose(window->RadioButtonPIDSet);
    // One cycle in PIDSet loads its set point, which must survive the unreadable line unchanged.
    window->ControlCycle().Timer1Timer();
    const double setpoint = window->State().PID.Setpoint(); // the log(pO2) of PIDSet
    window->RtIntegerEditCurrentmA->setValue(100);
    // The line is replaced before the program is chosen, so the very first cycle of the program
    // reads it.
    window->ListBoxStepProgram->item(c.StepIndex)->setText(QString::fromLatin1(c.Line));
    Choose(c.Pps ? window->RadioButtonPPS : window->RadioButtonPIDStep);
    // Set after Choose, because choosing a step program resets the index to 0.
    window->State().StepIndex = c.StepIndex;
    const int rows = GridRows();

    window->ControlCycle().Timer1Timer();
    EXPECT_EQ(window->State().ProgramState, TProgramState::ZeroCurrent);
    EXPECT_TRUE(window->RadioButtonModePassive->isChecked());
    EXPECT_EQ(window->RtIntegerEditCurrentmA->value(), 0);
    EXPECT_EQ(window->State().GSCurrent, 0);
    EXPECT_EQ(window->Experiment().Threads().Thread2401->ModeEx(), TMode::SetCurrent);
    EXPECT_EQ(window->State().PID.Setpoint(), setpoint);
    // Unlike running past the last line, this fall-back writes exactly one state row, of mode "2".
    EXPECT_EQ(GridRows(), rows + 1);
    EXPECT_EQ(LastCell(TProperty::Mode), "2");
    const QString notice = window->Caption().Notice(TCaptionNotice::StepProgram);
    EXPECT_TRUE(notice.startsWith(
        QStringLiteral("Step program stopped: line %1 cannot be read").arg(c.StepIndex + 1)))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromLatin1(c.Line))) << notice.toStdString();
    // The notice is shown in the window's title too.
    EXPECT_TRUE(window->windowTitle().contains(notice));
    // The two answers were for PIDSet and for the step program. The fall-back asked nothing.
    EXPECT_EQ(answerer.Answered(), 2) << "no confirmation for the fall-back";

    // The mended program starts afresh, without the old notice.
    window->ListBoxStepProgram->item(c.StepIndex)->setText(StepLine(c.StepIndex + 1, -5, 100));
    Choose(c.Pps ? window->RadioButtonPPS : window->RadioButtonPIDStep);
    window->State().StepIndex = c.StepIndex;
    window->ControlCycle().Timer1Timer();
    // Starting the program again clears the old notice on its first cycle.
    EXPECT_FALSE(window->Caption().Holds(TCaptionNotice::StepProgram));
    // With the mended line PPS loads 0.1 and the PID program loads -5.
    EXPECT_DOUBLE_EQ(window->State().PID.Setpoint(), c.Pps ? 0.1 : -5);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnreadableStepLineTest,
    ::testing::Values(TUnreadableLineCase{"PidSetpoint", false, 2, "0003   -6x         227"},
                      TUnreadableLineCase{"PpsMillivolts", true, 0, "0001   -4          4x5"},
                      TUnreadableLineCase{"PpsShortLine", true, 1, "0002   -5"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainWindowSimTest, StepProgramsLoadTheSetpointOfTheCurrentLine)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    Choose(window->RadioButtonPIDStep);
    // Line index 2 of the default PID program gives the set point -6.
    window->State().StepIndex = 2;
    window->ControlCycle().Timer1Timer();
    EXPECT_DOUBLE_EQ(window->State().PID.Setpoint(), -6);
    Choose(window->RadioButtonPPS);
    EXPECT_EQ(window->State().StepIndex, 0);
    window->ControlCycle().Timer1Timer();
    EXPECT_DOUBLE_EQ(window->State().PID.Setpoint(), 0.045);
    EXPECT_EQ(window->Experiment().Threads().Thread2401->ModeEx(), TMode::PPS);
    // PPS also switches the SourceMeter thread to PPS mode and keeps the multimeter thread
    // running.
    EXPECT_FALSE(window->Experiment().Threads().Thread2000->ToPauseEx());
}

struct GainCase {
    // proportionalEdit is the value typed into the P edit. Zero there is the case where the gains
    // follow the process variable.
    double proportionalEdit;
    double processVariable;
    double expectedP;
    double expectedI;
};

class AutomaticGainsTest : public MainWindowSimTest, public ::testing::WithParamInterface<GainCase>
{
};

TEST_P(AutomaticGainsTest, FollowTheProcessVariableOnlyWithTheProportionalEditAtZero)
{
    StartWindow();
    const GainCase c = GetParam();
    // The state is forced to Paused without any simulator, so one cycle runs with no instrument
    // threads.
    window->State().ProgramState = TProgramState::Paused; // as after validation, without threads
    window->RtDoubleEditPIDP->setValue(c.proportionalEdit);
    // Set point equal to process variable, so the error is zero and only the gain choice can
    // change P and I.
    window->State().PID.SetSetpoint(c.processVariable);
    window->State().PID.SetProcessVariable(c.processVariable);
    window->ControlCycle().Timer1Timer();
    EXPECT_NEAR(window->State().PID.P(), c.expectedP, 1e-4);
    EXPECT_NEAR(window->State().PID.I(), c.expectedI, 1e-12);
    // After one cycle Memo1 holds 13 lines.
    EXPECT_EQ(window->Memo1->toPlainText().split('\n').size(), 13);
}

INSTANTIATE_TEST_SUITE_P(Gains, AutomaticGainsTest,
                         ::testing::Values(GainCase{0, -4, 0.1066, 0.0025},
                                           GainCase{0, 0, 1, 0.001},
                                           GainCase{0.002, -4, 0.002, 0.001}));

TEST_F(MainWindowSimTest, ClosingWithRunningThreadsLeavesThePumpAtZeroCurrent)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    window->RtIntegerEditSetVoltage->setValue(200);
    Choose(window->RadioButtonSetVoltage);
    ASSERT_TRUE(WaitFor([&] {
        // The edit's 200 shows up on the instrument as the level 0.200000.
        return sim->Command("count smu :SOUR:FUNC VOLT;:SOUR:VOLT:LEV 0.200000").toInt() > 0;
    }));
    answerer.Expect(QMessageBox::Ok);
    EXPECT_TRUE(window->close());
    // The title shown during the wait is still there after close() returns.
    EXPECT_EQ(window->windowTitle(), "Waiting for communication threads to close");
    EXPECT_TRUE(window->Experiment().Threads().Thread2000 == nullptr);
    EXPECT_TRUE(window->Experiment().Threads().Thread2401 == nullptr);
    // The last source command must be the one that sets 0 A with the output on, and the simulated
    // level must read 0.
    EXPECT_EQ(LastSourceCommand(*sim), ":SOUR:FUNC CURR;:SOUR:CURR:LEV 0.000000;:OUTPUT:STATE 1");
    EXPECT_EQ(sim->State()["level"], 0);
    EXPECT_EQ(window->State().ProgramState, TProgramState::ToExit);
}

TEST_F(MainWindowSimTest, DestroyingTheWindowWithoutClosingAlsoLeavesThePumpAtZeroCurrent)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    window->RtIntegerEditCurrentmA->setValue(100);
    Choose(window->RadioButtonModePassive);
    ASSERT_TRUE(WaitFor([&] {
        // The edit's 100 shows up on the instrument as the current level 0.000100.
        return sim->Command("count smu :SOUR:FUNC CURR;:SOUR:CURR:LEV 0.000100").toInt() > 0;
    }));
    // Resetting destroys the window without close(), and the destructor must still bring the pump
    // to 0 A.
    window.reset();
    EXPECT_EQ(LastSourceCommand(*sim), ":SOUR:FUNC CURR;:SOUR:CURR:LEV 0.000000;:OUTPUT:STATE 1");
    EXPECT_EQ(sim->State()["level"], 0);
}

TEST_F(MainWindowSimTest, CancellingTheCloseKeepsTheExperimentRunning)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    answerer.Expect(QMessageBox::Cancel);
    // Cancel makes close() return false and leaves the state, the timer and the threads as they
    // were.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(window->State().ProgramState, TProgramState::Paused);
    EXPECT_TRUE(window->Timer1->isActive());
    EXPECT_TRUE(window->Experiment().Threads().Thread2401 != nullptr);
    // The last dialog text is the close question that was cancelled.
    EXPECT_EQ(answerer.Texts().last(), "Close the form? Every row of the grid is saved.");
}

TEST_F(MainWindowSimTest, ClosingWithoutInstrumentsReturnsAtOnce)
{
    StartWindow();
    answerer.Expect(QMessageBox::Ok);
    QElapsedTimer elapsed;
    elapsed.start();
    // With no threads to wait for, the close finishes within a second.
    EXPECT_TRUE(window->close());
    EXPECT_LT(elapsed.elapsed(), 1000);
}

// The pump's 0 A at exit is read back; when the instrument cannot confirm it the operator
// is told before the program ends, and the close still ends in bounded time.
TEST_F(MainWindowSimTest, ExitTellsTheOperatorWhenThePumpDoesNotConfirmZeroCurrent)
{
    StartSimulator();
    StartWindow();
    ValidateBoth();
    Choose(window->RadioButtonModePassive);
    // With this fault the SourceMeter does not answer, so the exit read-back of 0 A cannot
    // succeed.
    ASSERT_EQ(sim->Command("fault smu no-reply"), "ok");
    answerer.Expect(QMessageBox::Ok);
    answerer.Expect(QMessageBox::Ok);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(window->close());
    // The close must still end within 15 s, with the SourceMeter thread gone.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(window->Experiment().Threads().Thread2401 == nullptr);
    ASSERT_FALSE(answerer.Texts().isEmpty());
    EXPECT_TRUE(answerer.Texts().last().contains(QStringLiteral("did not confirm 0 A")))
        << answerer.Texts().join(" | ").toStdString();
    // The simulator's level is still 0 A even though the read-back failed.
    EXPECT_EQ(sim->State()["level"], 0);
}

} // namespace
