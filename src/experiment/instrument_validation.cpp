#include "experiment/instrument_validation.h"

#include "experiment/experiment.h"
#include "instruments/port_list.h"
#include "instruments/serial_port.h"
#include "instruments/smu_commands.h"
#include "instruments/smu_setup_check.h"
#include "instruments/thread2000.h"
#include "instruments/thread2401.h"
#include "records/settings_file.h"


#include <cmath>

namespace oxtiva {

namespace {
const QByteArray IdentifyCommand = QByteArrayLiteral("*IDN?\r");
const QByteArray InputSwitchCommand = QByteArrayLiteral(":SYST:FRSW?\r");

bool GoodExchange(const TSerialResponse& response)
{
    return response.Status.isEmpty() && !response.Response.isEmpty();
}

TPumpLimits InputLimits(const TExperimentInputs& inputs)
{
    return {inputs.Number(TNumberInput::PumpCurrentLimit),
            inputs.Number(TNumberInput::PumpVoltageLimit)};
}
} // namespace

QStringList PortListMemoLines(const std::optional<QStringList>& ports)
{
    QStringList lines{QString()};
    if (!ports)
        lines << QStringLiteral("No available COM ports!");
    else
        lines << QStringLiteral("Available COM ports:") << *ports;
    lines << QString()
          << QStringLiteral("Type in ports to boxes on the left and click validate to verify the "
                            "instrument can be communicated with.");
    return lines;
}

int LimitInWholeUnits(double limit, double unitsPerLimitUnit)
{
    // nearbyint follows the current rounding mode, which is round-half-to-even by default.
    return static_cast<int>(std::nearbyint(limit * unitsPerLimitUnit));
}

TInstrumentValidation::TInstrumentValidation(TExperiment& experiment) : fExperiment(experiment)
{
}

void TInstrumentValidation::Append(const QString& line)
{
    fExperiment.Validation().AppendLine(line);
}

void TInstrumentValidation::GetAvailableComPorts()
{
    for (const QString& line : PortListMemoLines(AvailableSerialPorts()))
        Append(line);
}

bool ValidationStopsARun(TProgramState aRunning)
{
    return aRunning != TProgramState::Uninitialized && aRunning != TProgramState::Paused &&
           aRunning != TProgramState::ToExit;
}

QString ValidationDuringRunQuestion(const QString& aInstrument, TProgramState aRunning,
                                    const QString& aWhatStops)
{
    return QStringLiteral("Validate the %1 again while %2 runs? %3 The program then goes to "
                          "Paused; a step program chosen again starts at its first step.")
        .arg(aInstrument, ProgramStateName(aRunning), aWhatStops);
}

QString ValidationNotStartedLine(const QString& aInstrument, TProgramState aRunning)
{
    return QStringLiteral("Validation of the %1 not started: %2 goes on.")
        .arg(aInstrument, ProgramStateName(aRunning));
}

bool TInstrumentValidation::Validated(TInstrument aInstrument) const
{
    return fExperiment.Validation().Validated(aInstrument);
}

void SaveInstrumentPorts(const TExperiment& aExperiment)
{
    TSettingsFile settings(aExperiment.SettingsPath());
    const TValidationState& validation = aExperiment.Validation();
    if (validation.Validated(TInstrument::SourceMeter2401))
        settings.WriteSmuPort(aExperiment.State().SMUComPort);
    if (validation.Validated(TInstrument::MultiMeter2000))
        settings.WriteMultimeterPort(aExperiment.Inputs().Text(TTextInput::DmmComPort));
}

void TInstrumentValidation::ValidateMultimeter()
{
    const QString port = fExperiment.Inputs().Text(TTextInput::DmmComPort);
    Append(QString());
    Append(QStringLiteral("Search for instrument on port ") + port);
    // Its exchanges and the validation's would meet on the line, and the set-up's reset
    // would pull the instrument from under it: the running thread goes first.
    fExperiment.Threads().ReleaseThread2000WhenStopped();
    if (IdentifyMultimeter(port)) StartMultimeterThread();
}

// The identification exchange both validations start with, on a port whose exchanges are
// written to the window's log. A failure unticks the instrument's box.
bool TInstrumentValidation::Identify(TSerialPort& serial, const QString& port, int baudRate,
                                     int pollMs, TInstrument which, const QString& instrument)
{
    serial.SetDebug(true);
    serial.BaudRate = baudRate;
    serial.WindowsReadLoopTimeoutMS = static_cast<std::uint32_t>(pollMs);
    serial.ReadoutTimeoutMS = 1000;
    serial.Port = port;
    serial.L.SetDestination(fExperiment.LogDestination());
    const TSerialResponse identity = serial.Send2(IdentifyCommand, TReplyShape::Identity());
    Append(QStringLiteral("Sent: ") +
           QString::fromLatin1(TrimControlCharacters(identity.SentMessage)));
    if (!GoodExchange(identity)) {
        fExperiment.Validation().SetValidated(which, false);
        Append(QStringLiteral("Cannot communicate with ") + instrument +
               QStringLiteral(" on this port. Port feedback: ") + QString::fromLatin1(identity.Status));
        return false;
    }
    Append(QStringLiteral("Response: ") + QString::fromLatin1(identity.Response));
    return true;
}

// True when the multimeter's box is ticked afterwards: a multimeter validated earlier that
// now reports its front inputs keeps its tick, and so gets a new thread.
bool TInstrumentValidation::IdentifyMultimeter(const QString& port)
{
    TSerialPort serial;
    if (!Identify(serial, port, 19200, 150, TInstrument::MultiMeter2000,
                  QStringLiteral("Multimeter")))
        return false;
    const TSerialResponse inputs = serial.Send2(InputSwitchCommand, TReplyShape::Flag());
    if (!inputs.Status.isEmpty() || inputs.Response.trimmed() != "0") {
        Append(QStringLiteral("Change inputs button position from front to back, then validate again."));
        return Validated(TInstrument::MultiMeter2000);
    }
    // The set-up opens the port for itself; this object would hold it against that.
    serial.Close();
    fExperiment.Validation().SetValidated(TInstrument::MultiMeter2000, true);
    SaveInstrumentPorts(fExperiment);
    InitializeMultimeter(port);
    Append(QStringLiteral("Multimeter instrument and communication validated."));
    return true;
}

void TInstrumentValidation::StartMultimeterThread()
{
    auto thread = std::make_unique<TThread2000>(fExperiment.State(), fExperiment.HandOverInputs());
    thread->Port = fExperiment.Inputs().Text(TTextInput::DmmComPort);
    thread->SetToPauseEx(true);
    thread->L.SetEnabled(fExperiment.State().LogCategories.Contains(TLogCat::DMM));
    thread->L.SetDestination(fExperiment.LogDestination());
    thread->start();
    fExperiment.Threads().Thread2000 = std::move(thread);
    if (Validated(TInstrument::SourceMeter2401)) EnterPausedWhenBothValidated();
}

void TInstrumentValidation::ValidateSourceMeter()
{
    const QString port = fExperiment.Inputs().Text(TTextInput::SMUComPort);
    Append(QString());
    Append(QStringLiteral("Search for instrument on port ") + port);
    // The running pump thread leaves the pump at 0 A and ends before the instrument is
    // identified and set up again.
    fExperiment.Threads().ReleaseThread2401WhenStopped();
    {
        // One port for the identification, the set-up and its read-back.
        TSerialPort serial;
        if (Identify(serial, port, 57600, 50, TInstrument::SourceMeter2401,
                     QStringLiteral("SMU")))
            SetUpSmu(serial, port);
    }
    if (Validated(TInstrument::SourceMeter2401)) StartSmuThread();
}

// The instrument is validated only once it has read back every setting that protects the
// cell or shapes a reading as the set-up sent it; otherwise the memo names each one.
void TInstrumentValidation::SetUpSmu(TSerialPort& serial, const QString& port)
{
    TSharedState& state = fExperiment.State();
    state.SMUComPort = port;
    const TPumpLimits limits = InputLimits(fExperiment.Inputs());
    Thread2401Log().Send(QString::fromLatin1(SmuSetupCommands(
        limits.CurrentA, limits.VoltageV)[SmuVoltageProtectionCommandIndex]));
    const TSmuSetupReport report = SetUpSmuAndReadBack(serial, limits);
    if (!report.Confirmed()) {
        fExperiment.Validation().SetValidated(TInstrument::SourceMeter2401, false);
        Append(QStringLiteral("SMU set-up not confirmed by the instrument:"));
        if (!report.Status.isEmpty())
            Append(QStringLiteral("no answer to the read-back ") +
                   QString::fromLatin1(TrimControlCharacters(SmuSetupQuery(TSmuCheck::WholeSetup))) +
                   QStringLiteral(". Port feedback: ") + QString::fromLatin1(report.Status));
        for (const TSettingMismatch& mismatch : report.Mismatches)
            Append(MismatchText(mismatch));
        Append(QStringLiteral("SMU not validated: nothing is sourced until it holds every setting."));
        return;
    }
    fExperiment.PumpLimits().Apply(limits);
    fExperiment.Validation().SetValidated(TInstrument::SourceMeter2401, true);
    SaveInstrumentPorts(fExperiment);
    Append(QStringLiteral("SMU instrument and communication validated."));
}

void TInstrumentValidation::StartSmuThread()
{
    fExperiment.State().DataPointLength =
        fExperiment.Inputs().Number(TNumberInput::DataPointLength);
    auto thread = std::make_unique<TThread2401>(fExperiment.State(), fExperiment.HandOverInputs());
    thread->Port = fExperiment.Inputs().Text(TTextInput::SMUComPort);
    thread->Limits = InputLimits(fExperiment.Inputs());
    thread->start();
    fExperiment.Threads().Thread2401 = std::move(thread);
    emit SmuThreadStarted();
    if (Validated(TInstrument::MultiMeter2000)) EnterPausedWhenBothValidated();
}

void TInstrumentValidation::EnterPausedWhenBothValidated()
{
    // A validation clicked while the close waits for the threads must not revive the program.
    if (fExperiment.State().ProgramState == TProgramState::ToExit) return;
    fExperiment.State().ProgramState = TProgramState::Paused;
    // The buttons show the state the program is in, asking nothing.
    emit PausedOnValidation();
    // A new start of the pump: whatever program ran before is over.
    fExperiment.Notices().Clear(TCaptionNotice::StepProgram);
}

} // namespace oxtiva
