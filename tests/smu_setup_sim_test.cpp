// The pump protected by what the instruments confirm: the SourceMeter's set-up and limits
// read back at validation, after a change of the limits and after the instrument was
// switched off and on; every multimeter reading its own command's on a line that splits
// replies.
#include "app/main_window.h"
#include "app/window/numeric_edits.h"
#include "instruments/multimeter_exchange.h"
#include "instruments/serial_port.h"
#include "instruments/thread2000.h"
#include "instruments/thread2401.h"
#include "support/cell_sim.h"
#include "support/dialog_answerer.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace oxtiva;
using oxtiva::testing::RunEventsFor;
using oxtiva::testing::TCellSim;
using oxtiva::testing::TCellSimOptions;
using oxtiva::testing::TMessageBoxAnswerer;
using oxtiva::testing::WaitFor;

namespace
{

struct TInputs : THandOverInputs {
    double CellTemperatureOverride() const override { return 0; }
    int SetVoltageMillivolts() const override { return 0; }
};

TCellSimOptions QuietSim()
{
    TCellSimOptions options;
    options.timeScale = 10;
    options.extraArgs = {QStringLiteral("--noise"), QStringLiteral("0")};
    return options;
}

class SmuSetupWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        sim = std::make_unique<TCellSim>(QuietSim());
        window = std::make_unique<TfrmOxtiva>(nullptr, programFolder.path());
        window->EditSMUCOMPort->setText(sim->SmuPort());
    }
    void TearDown() override
    {
        if (window->State().ProgramState != TProgramState::ToExit) {
            answerer.Expect(QMessageBox::Ok);
            window->close();
        }
        window.reset();
    }

    QString Memo() const { return window->MemoConfLog->toPlainText(); }
    QLabel* LimitsLabel() const { return window->findChild<QLabel*>("LabelPumpLimits"); }
    double SimState(const char* key) { return sim->State()[QString::fromLatin1(key)]; }

    QTemporaryDir programFolder;
    TMessageBoxAnswerer answerer;
    std::unique_ptr<TCellSim> sim;
    std::unique_ptr<TfrmOxtiva> window;
};

// ":SENS:CURR:PROT 1" sets 1 A; the next line brings it down to the limit. Lost, the
// instrument would let 1 A through a cell whose limit is 1 mA. (The refused text has the
// level's first digit, so that the read-back's ":SENS:CURR:PROT:LEV?" still goes through.)
TEST_F(SmuSetupWindowTest, ALostLimitLineLeavesTheSourceMeterUnvalidatedAndNamesIt)
{
    ASSERT_EQ(sim->Command("refuse smu :SENS:CURR:PROT:LEV 0"), "ok");
    window->ButtonSMUTest->click();
    EXPECT_FALSE(window->CheckBoxSMUValidated->isChecked());
    EXPECT_TRUE(window->Experiment().Threads().Thread2401 == nullptr);
    EXPECT_TRUE(Memo().contains(
        "current protection level: sent 0.001, the instrument answered +1.000000E+00"))
        << Memo().toStdString();
    EXPECT_FALSE(Memo().contains("SMU instrument and communication validated."));

    ASSERT_EQ(sim->Command("refuse smu"), "ok");
    window->ButtonSMUTest->click();
    EXPECT_TRUE(window->CheckBoxSMUValidated->isChecked());
    EXPECT_DOUBLE_EQ(SimState("iprot_a"), 0.001);
    EXPECT_DOUBLE_EQ(SimState("vprot_v"), 0.9);
}

TEST_F(SmuSetupWindowTest, ALimitChangeIsReadBackAndOneTheInstrumentDoesNotTakeIsRefusedVisibly)
{
    window->ButtonSMUTest->click();
    ASSERT_TRUE(window->CheckBoxSMUValidated->isChecked());
    ASSERT_TRUE(LimitsLabel() != nullptr);

    ASSERT_EQ(sim->Command("refuse smu :SENS:CURR:PROT:LEV 0"), "ok");
    window->RtDoubleEditPumpCurrentLimit->setValue(0.002);
    ASSERT_TRUE(WaitFor([&] { return LimitsLabel()->text().contains("not taken"); }, 10000))
        << LimitsLabel()->text().toStdString();
    EXPECT_TRUE(LimitsLabel()->text().contains("current protection level: sent 0.002"))
        << LimitsLabel()->text().toStdString();
    EXPECT_TRUE(Memo().contains("not taken by the SourceMeter"));
    // The edit shows again what the instrument holds, and nothing follows the refused value.
    EXPECT_DOUBLE_EQ(window->RtDoubleEditPumpCurrentLimit->value(), 0.001);
    EXPECT_EQ(window->RtIntegerEditCurrentmA->maximum(), 1000);
    EXPECT_DOUBLE_EQ(window->State().PID.CurrentLimit(), 0.001);
    EXPECT_DOUBLE_EQ(SimState("iprot_a"), 0.001);

    ASSERT_EQ(sim->Command("refuse smu"), "ok");
    window->RtDoubleEditPumpCurrentLimit->setValue(0.002);
    ASSERT_TRUE(WaitFor([&] { return LimitsLabel()->text().contains("confirmed"); }, 10000))
        << LimitsLabel()->text().toStdString();
    EXPECT_DOUBLE_EQ(SimState("iprot_a"), 0.002);
    EXPECT_EQ(window->RtIntegerEditCurrentmA->maximum(), 2000);
    EXPECT_DOUBLE_EQ(window->State().PID.CurrentLimit(), 0.002);
}

TEST_F(SmuSetupWindowTest, AReadingAtAProtectionLevelShowsUnderTheLimits)
{
    window->RtDoubleEditPumpVoltageLimit->setValue(0.01);
    window->RtDoubleEditDataPointLength->setValue(1);
    window->ButtonSMUTest->click();
    window->Edit2000COMPort->setText(sim->DmmPort());
    window->Button2000Test->click();
    ASSERT_EQ(window->State().ProgramState, TProgramState::Paused);
    window->RtIntegerEditCurrentmA->setValue(1000);
    answerer.Expect(QMessageBox::Yes);
    window->RadioButtonModePassive->click();
    EXPECT_TRUE(WaitFor(
        [&] {
            return LimitsLabel()->text().contains(
                "SourceMeter in compliance: the voltage at its 0.01 V limit");
        },
        10000))
        << LimitsLabel()->text().toStdString();
}

// A SourceMeter switched off and on comes back with its power-on limits (105 µA, 21 V) and
// its output off; a source command would switch the output on under them.
TEST(SmuSetupSim, ASourceMeterSwitchedOffAndOnIsSetUpAgainBeforeAnythingIsSourced)
{
    TCellSim sim(QuietSim());
    TSharedState state;
    TInputs inputs;
    state.GSCurrent = 50;
    InitializeSMU(sim.SmuPort(), 0.001, 0.9);
    TThread2401 pump(state, inputs);
    pump.Port = sim.SmuPort();
    pump.Limits = {0.001, 0.9};
    pump.SetModeEx(TMode::SetCurrent);
    pump.start();
    ASSERT_TRUE(WaitFor([&] { return state.LastGoodReading2401 > 0; }, 10000));

    constexpr int DeafMs = 700;
    ASSERT_EQ(sim.Command(QStringLiteral("restart smu %1").arg(DeafMs)), "ok");
    RunEventsFor(DeafMs + 100);
    // From here on the instrument executes what it receives.
    const int heard = sim.Command(QStringLiteral("count smu ")).toInt();
    QStringList notices;
    ASSERT_TRUE(WaitFor(
        [&] {
            notices << pump.TakeNotices();
            return notices.join('\n').contains("set up again and confirmed");
        },
        10000))
        << notices.join('\n').toStdString();
    EXPECT_TRUE(notices.join('\n').contains("answers as one just switched on"))
        << notices.join('\n').toStdString();
    const auto state_ = sim.State();
    EXPECT_DOUBLE_EQ(state_.at("iprot_a"), 0.001);
    EXPECT_DOUBLE_EQ(state_.at("vprot_v"), 0.9);
    // Since it could hear again: no source command before the set-up's reset.
    const int now = sim.Command(QStringLiteral("count smu ")).toInt();
    const QStringList since =
        sim.Command(QStringLiteral("history smu %1").arg(now - heard)).split('\t');
    const auto reset = std::find(since.cbegin(), since.cend(), QStringLiteral("*RST"));
    ASSERT_NE(reset, since.cend()) << since.join(" | ").toStdString();
    EXPECT_TRUE(std::none_of(since.cbegin(), reset, [](const QString& line) {
        return line.startsWith(QStringLiteral(":SOUR:FUNC "));
    })) << since.join(" | ").toStdString();
    // And the pump sources and reads again.
    const double before = state.LastGoodReading2401;
    EXPECT_TRUE(WaitFor([&] { return state.LastGoodReading2401 > before; }, 5000));
    EXPECT_EQ(sim.State().at("output"), 1);

    state.GSCurrent = 0;
    pump.SetToStopEx(true);
    EXPECT_TRUE(WaitFor([&] { return pump.IsStopped(); }, 10000));
}

// A byte of a reading garbled into the terminator leaves it as two lines, each a number:
// neither the head nor the tail that trails it may pass for a reading, least of all for
// the next command's. The multimeter's readings alternate as the thread takes them.
TEST(SmuSetupSim, NoMultimeterReadingIsTakenFromAPieceOfAnotherReply)
{
    TCellSim sim(QuietSim());
    InitializeMultimeter(sim.DmmPort());
    TSerialPort com;
    com.Port = sim.DmmPort();
    com.BaudRate = 19200;
    com.ReadoutTimeoutMS = 2000;
    double ohms = 0;
    double volts = 0;
    ASSERT_TRUE(Resistance(3, ohms, com));
    ASSERT_TRUE(Voltage(1, volts, com));
    ASSERT_EQ(sim.Command("chance dmm split 0.25"), "ok");
    int taken = 0;
    QStringList wrong;
    for (int i = 0; i < 40; ++i) {
        const bool thermistor = i % 2 == 0;
        double value = 0;
        if (!(thermistor ? Resistance(3, value, com) : Voltage(1, value, com))) continue;
        ++taken;
        const double truth = thermistor ? ohms : volts;
        if (std::fabs(value - truth) > 1e-6 * std::fabs(truth))
            wrong << QString::number(value) + (thermistor ? " for ch3" : " for ch1");
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(", ").toStdString();
    EXPECT_GT(taken, 15);
}

} // namespace
