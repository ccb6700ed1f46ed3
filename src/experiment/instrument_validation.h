#pragma once

#include "control/modes.h"
#include "experiment/instrument_alarm.h"

#include <QObject>
#include <QStringList>

#include <optional>

namespace oxtiva
{

class TExperiment;
class TSerialPort;

// The validation of the instruments: the port list, and the two validations that identify
// an instrument, set it up, record its port and start its thread. Every message goes to the
// validation's lines (TValidationState); none is a question. Whoever starts a validation
// while a program runs asks the operator first (ValidationDuringRunQuestion).
class TInstrumentValidation : public QObject
{
    Q_OBJECT

  public:
    explicit TInstrumentValidation(TExperiment& experiment);

    void GetAvailableComPorts();
    // On the ports of the inputs "Edit2000COMPort" and "EditSMUCOMPort".
    void ValidateMultimeter();
    void ValidateSourceMeter();

  signals:
    // The pump thread runs on the data point length it started with.
    void SmuThreadStarted();
    // Both instruments are validated: the program is Paused, chosen by no one.
    void PausedOnValidation();

  private:
    void Append(const QString& line);
    bool Validated(TInstrument aInstrument) const;
    bool Identify(TSerialPort& serial, const QString& port, int baudRate, int pollMs,
                  TInstrument which, const QString& instrument);
    bool IdentifyMultimeter(const QString& port);
    void SetUpSmu(TSerialPort& serial, const QString& port);
    void StartMultimeterThread();
    void StartSmuThread();
    void EnterPausedWhenBothValidated();

    TExperiment& fExperiment;
};

// The question before validating an instrument again while aRunning runs; aWhatStops says
// what the running program loses.
QString ValidationDuringRunQuestion(const QString& aInstrument, TProgramState aRunning,
                                    const QString& aWhatStops);
// The line the validation's lines get when the operator says no.
QString ValidationNotStartedLine(const QString& aInstrument, TProgramState aRunning);
// Whether a validation now would reset an instrument under a running program.
bool ValidationStopsARun(TProgramState aRunning);

// The memo's lines about the serial ports the system knows: an empty line, the ports under
// "Available COM ports:" (none under it when the list is empty) or "No available COM
// ports!" when there is no list, an empty line and the hint to validate.
QStringList PortListMemoLines(const std::optional<QStringList>& ports);

// Whole units of a limit, rounded half to even as the instruments' front panels do.
int LimitInWholeUnits(double limit, double unitsPerLimitUnit);

// The ports of the validated instruments, written to the settings file.
void SaveInstrumentPorts(const TExperiment& aExperiment);

} // namespace oxtiva
