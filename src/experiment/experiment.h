#pragma once

#include "control/shared_state.h"
#include "experiment/data_rows.h"
#include "experiment/experiment_inputs.h"
#include "experiment/experiment_notices.h"
#include "experiment/instrument_alarm_monitor.h"
#include "experiment/instrument_threads.h"
#include "experiment/pump_limits_control.h"
#include "experiment/validation_state.h"
#include "instruments/hand_over_inputs.h"
#include "records/logging.h"

#include <QObject>
#include <QString>

#include <memory>

namespace oxtiva
{

class TBlankRunCalibration;
class TOxygenContent;
class TSampleQuantities;
class TStepProgramFiles;
class TStepProgramProgress;

// The experiment itself, without a window: the program's state shared with the instrument
// hand-overs, the rows of data and state the grid shows and the files hold, and what the
// operator has put in force. A window shows it and turns the operator's input into its
// calls; a run without a window drives it from a settings file and a step program.
class TExperiment : public QObject
{
    Q_OBJECT

  public:
    // The program folder holds the settings file, "Userdata" and "Logs".
    explicit TExperiment(QString programFolder, QObject* parent = nullptr);
    ~TExperiment() override;

    TSharedState& State() { return fState; }
    const TSharedState& State() const { return fState; }
    // Row 0 holds the captions, row 1 is the empty row a run starts with.
    TGridModel& Rows() { return fRows; }
    const TGridModel& Rows() const { return fRows; }
    TExperimentInputs& Inputs() { return fInputs; }
    const TExperimentInputs& Inputs() const { return fInputs; }
    const QString& ProgramFolder() const { return fProgramFolder; }
    // The settings file in the program folder: ports, start values, the cell's calibration.
    QString SettingsPath() const;
    // What the operator must notice: a caption on the window, printed lines without it.
    TExperimentNotices& Notices() { return fNotices; }
    const TExperimentNotices& Notices() const { return fNotices; }
    // Where the experiment's parts log; the log file is opened by whoever runs it.
    const std::shared_ptr<TLogDestination>& LogDestination() const { return fLogDestination; }
    // The values the instrument hand-overs read, straight from the inputs.
    const THandOverInputs& HandOverInputs() const { return *fHandOverInputs; }
    // The instrument threads while they run; the experiment ends with them stopped.
    TInstrumentThreads& Threads() { return *fThreads; }
    const TInstrumentThreads& Threads() const { return *fThreads; }
    // Which instruments are validated, and what their validations reported.
    TValidationState& Validation() { return fValidation; }
    const TValidationState& Validation() const { return fValidation; }
    // The pump limits in force: those the SourceMeter confirmed.
    TPumpLimitsControl& PumpLimits() { return *fPumpLimits; }
    // The watch over the instruments' readings.
    TInstrumentAlarmMonitor& AlarmMonitor() { return *fAlarmMonitor; }
    const TInstrumentAlarmMonitor& AlarmMonitor() const { return *fAlarmMonitor; }

    // Builds the parts that start from the inputs, once these hold what the operator has
    // put in force: the sample's quantities first, then the oxygen balance that reads them.
    void BuildParts();
    TBlankRunCalibration& BlankRunCalibration() { return *fBlankRunCalibration; }
    TStepProgramProgress& StepProgramProgress() { return *fStepProgramProgress; }
    TStepProgramFiles& StepProgramFiles() { return *fStepProgramFiles; }
    TSampleQuantities& SampleQuantities() { return *fSampleQuantities; }
    TOxygenContent& OxygenContent() { return *fOxygenContent; }
    const TOxygenContent& OxygenContent() const { return *fOxygenContent; }

  private:
    QString fProgramFolder;
    TSharedState fState;
    TGridModel fRows;
    TExperimentInputs fInputs;
    TExperimentNotices fNotices;
    std::shared_ptr<TLogDestination> fLogDestination = std::make_shared<TLogDestination>();
    std::unique_ptr<THandOverInputs> fHandOverInputs;
    TValidationState fValidation;
    std::unique_ptr<TInstrumentThreads> fThreads; // read the state until they are gone
    std::unique_ptr<TInstrumentAlarmMonitor> fAlarmMonitor;
    std::unique_ptr<TPumpLimitsControl> fPumpLimits;
    std::unique_ptr<TSampleQuantities> fSampleQuantities;
    std::unique_ptr<TOxygenContent> fOxygenContent;
    std::unique_ptr<TBlankRunCalibration> fBlankRunCalibration;
    std::unique_ptr<TStepProgramProgress> fStepProgramProgress;
    std::unique_ptr<TStepProgramFiles> fStepProgramFiles;
};

} // namespace oxtiva
