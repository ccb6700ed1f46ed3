#pragma once

#include <QObject>

namespace oxtiva
{

class TExperimentInputs;

// Keeps the derived sample quantities (Vs, n0, nO0, mO0, mM, Vhp) in the inputs, recomputed
// whenever one of the fourteen inputs of the "Experiment data" page changes. The results
// are not watched, so writing them does not start the computation again.
class TSampleQuantities : public QObject
{
    Q_OBJECT

  public:
    explicit TSampleQuantities(TExperimentInputs& aInputs, QObject* parent = nullptr);

    void SampleCalculations();

  private:
    void InputChanged(int aInput);

    TExperimentInputs& fInputs;
};

} // namespace oxtiva
