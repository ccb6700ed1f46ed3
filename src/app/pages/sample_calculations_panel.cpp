/*
 * Gives each of three edits (sample mass, density and hot-part volume without the sample) a check
 * that refuses a value leaving no gas volume beside the sample. Each check combines the value
 * being typed with the other two edits' current values.
 */
#include "app/pages/sample_calculations_panel.h"

#include "app/window/numeric_edits.h"
#include "records/number_format.h"
#include "science/sample_calculations.h"

namespace oxtiva
{

namespace
{
// Empty when the hot part keeps some gas beside the sample; otherwise why not.
QString NoGasLeft(double aMass, double aDensity, double aVolumeWithoutSample)
{
    const TSampleResults r = SampleCalculations(aMass, aDensity, 1, 1, aVolumeWithoutSample);
    // Zero counts as no gas, like a negative volume: with Vhpws 0.5 L and Vs 0.6 L the text reads
    // "0.5 − 0.6 = −0.1 L".
    if (r.Vhp > 0) return {};
    return QStringLiteral("leaves no gas beside the sample: Vhp = Vhpws − Vs = %1 − %2 = %3 L")
        .arg(FormatGeneral(aVolumeWithoutSample), FormatGeneral(r.Vs), FormatGeneral(r.Vhp));
}
} // namespace

void CheckSampleGasVolume(TRtDoubleEdit& aMass, TRtDoubleEdit& aDensity,
                          TRtDoubleEdit& aVolumeWithoutSample)
{
    TRtDoubleEdit* mass = &aMass;
    TRtDoubleEdit* density = &aDensity;
    TRtDoubleEdit* volume = &aVolumeWithoutSample;
    // The pointers are captured by value, so each edit must outlive the checks stored in the other
    // two. A value is judged against what the others hold at that moment, not against values they
    // may have refused.
    mass->SetCheck([density, volume](double m) {
        return NoGasLeft(m, density->value(), volume->value());
    });
    density->SetCheck([mass, volume](double d) {
        return NoGasLeft(mass->value(), d, volume->value());
    });
    volume->SetCheck([mass, density](double v) {
        return NoGasLeft(mass->value(), density->value(), v);
    });
}

} // namespace oxtiva
