#include "experiment/experiment.h"

#include "experiment/blank_run_calibration.h"
#include "experiment/oxygen_content.h"
#include "experiment/sample_quantities.h"
#include "experiment/step_program_files.h"
#include "experiment/step_program_progress.h"

#include "records/settings_file.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace oxtiva
{

namespace
{

// The hand-overs run on the main thread, where the inputs live, so they read them directly.
class TInputsHandOver : public THandOverInputs
{
  public:
    explicit TInputsHandOver(const TExperimentInputs& inputs) : fInputs(inputs) {}
    double CellTemperatureOverride() const override
    {
        return fInputs.Number(TNumberInput::CTO);
    }
    int SetVoltageMillivolts() const override
    {
        return static_cast<int>(fInputs.Number(TNumberInput::SetVoltage));
    }

  private:
    const TExperimentInputs& fInputs;
};

} // namespace

TExperiment::TExperiment(QString programFolder, QObject* parent)
    : QObject(parent), fProgramFolder(std::move(programFolder)),
      fHandOverInputs(std::make_unique<TInputsHandOver>(fInputs)),
      fThreads(std::make_unique<TInstrumentThreads>(fState, fLogDestination)),
      fAlarmMonitor(std::make_unique<TInstrumentAlarmMonitor>(*this)),
      fPumpLimits(std::make_unique<TPumpLimitsControl>(*this))
{
}

TExperiment::~TExperiment() { fThreads->StopAndRelease(); }

QString TExperiment::SettingsPath() const
{
    return QDir(fProgramFolder).filePath(QFileInfo(TSettingsFile::DefaultPath()).fileName());
}

// The balance reacts to a changed input after the sample's quantities have followed it, so
// it sees them all at once.
void TExperiment::BuildParts()
{
    fSampleQuantities = std::make_unique<TSampleQuantities>(fInputs);
    fOxygenContent = std::make_unique<TOxygenContent>(*this);
    fBlankRunCalibration =
        std::make_unique<TBlankRunCalibration>(fInputs, *fOxygenContent, SettingsPath());
    fStepProgramProgress = std::make_unique<TStepProgramProgress>(*this);
    fStepProgramFiles = std::make_unique<TStepProgramFiles>(*this);
}

} // namespace oxtiva
