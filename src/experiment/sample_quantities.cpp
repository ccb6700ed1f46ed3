/*
 * Recomputes the derived sample quantities whenever one of the listed inputs changes, and writes
 * the results back into the same inputs. The results are not in the list, so writing them fires
 * NumberChanged but stops at the check in InputChanged rather than recomputing again.
 */
#include "experiment/sample_quantities.h"

#include "experiment/experiment_inputs.h"
#include "science/sample_calculations.h"

#include <algorithm>
#include <array>

namespace oxtiva
{

namespace
{

constexpr std::array SampleInputs = {
    TNumberInput::b0,       TNumberInput::M0,       TNumberInput::d,    TNumberInput::M,
    TNumberInput::bs,       TNumberInput::mass0,    TNumberInput::SensorBx,
    TNumberInput::SensorAx, TNumberInput::VHPS,     TNumberInput::Vgp,  TNumberInput::Tl,
    TNumberInput::PsO2,     TNumberInput::FGpO2,    TNumberInput::CTO};

} // namespace

TSampleQuantities::TSampleQuantities(TExperimentInputs& aInputs, QObject* parent)
    : QObject(parent), fInputs(aInputs)
{
    connect(&fInputs, &TExperimentInputs::NumberChanged, this,
            [this](TNumberInput input) { InputChanged(static_cast<int>(input)); });
}

void TSampleQuantities::InputChanged(int aInput)
{
    const auto input = static_cast<TNumberInput>(aInput);
    // Any input outside SampleInputs, including the six results this class writes, is ignored
    // here.
    if (std::find(SampleInputs.begin(), SampleInputs.end(), input) != SampleInputs.end())
        SampleCalculations();
}

void TSampleQuantities::SampleCalculations()
{
    const auto number = [this](TNumberInput input) { return fInputs.Number(input); };
    // Only five of the listed inputs are passed; a change to any of the other nine recomputes from
    // unchanged values.
    const TSampleResults r = oxtiva::SampleCalculations(
        number(TNumberInput::mass0), number(TNumberInput::d), number(TNumberInput::M0),
        number(TNumberInput::b0), number(TNumberInput::VHPS));
    fInputs.SetNumber(TNumberInput::Vs, r.Vs);
    fInputs.SetNumber(TNumberInput::n0, r.n0);
    fInputs.SetNumber(TNumberInput::nO0, r.nO0);
    fInputs.SetNumber(TNumberInput::mO0, r.mO0);
    fInputs.SetNumber(TNumberInput::mM, r.mM);
    fInputs.SetNumber(TNumberInput::Vhp, r.Vhp);
}

} // namespace oxtiva
