#pragma once

namespace oxtiva
{

class TRtDoubleEdit;

// The sample takes room in the hot part: its mass, its density and the volume without it
// must leave a gas volume, or the balance divides by a volume of nothing or less. The edits
// refuse a typed value that leaves none, and say why.
void CheckSampleGasVolume(TRtDoubleEdit& aMass, TRtDoubleEdit& aDensity,
                          TRtDoubleEdit& aVolumeWithoutSample);

} // namespace oxtiva
