#pragma once

class QGroupBox;

namespace oxtiva
{

class TPumpLimitsControl;
class TRtIntegerEdit;

// The pump limits on the window: under the limit edits, the newest word on them and the
// compliance ("LabelPumpLimits", red while alarming); the set-current (µA) and set-voltage
// (mV) edits are bounded by the limits in force.
void BindPumpLimitsView(QGroupBox& aLimitsGroup, TRtIntegerEdit& aSetCurrent,
                        TRtIntegerEdit& aSetVoltage, TPumpLimitsControl& aLimits);

} // namespace oxtiva
