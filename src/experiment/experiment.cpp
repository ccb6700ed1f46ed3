#include "experiment/experiment.h"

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
      fHandOverInputs(std::make_unique<TInputsHandOver>(fInputs))
{
}

TExperiment::~TExperiment() = default;

} // namespace oxtiva
