/*
 * Adds a word-wrapping label under the limits group and keeps it and the two set-point edits in
 * step with the pump limits control. Each text change rewrites the label, in red while the control
 * is alarming. Each applied set of limits bounds the set-current and set-voltage edits
 * symmetrically about zero.
 */
#include "app/experiment/pump_limits_view.h"

#include "experiment/instrument_validation.h"
#include "app/window/numeric_edits.h"
#include "experiment/pump_limits_control.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace oxtiva
{

void BindPumpLimitsView(QGroupBox& aLimitsGroup, TRtIntegerEdit& aSetCurrent,
                        TRtIntegerEdit& aSetVoltage, TPumpLimitsControl& aLimits)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("LabelPumpLimits"));
    label->setWordWrap(true);
    // The label takes a new row below the grid's last one and spans every column.
    if (auto* grid = qobject_cast<QGridLayout*>(aLimitsGroup.layout()))
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    QObject::connect(&aLimits, &TPumpLimitsControl::TextChanged, label, [label, &aLimits] {
        label->setText(aLimits.Text());
        label->setStyleSheet(aLimits.Alarming() ? QStringLiteral("color: red") : QString());
    });
    QObject::connect(&aLimits, &TPumpLimitsControl::LimitsApplied, &aSetCurrent,
                     [&aSetCurrent, &aSetVoltage](const TPumpLimits& limits) {
                         const int microamperes = LimitInWholeUnits(limits.CurrentA, 1e6);
                         const int millivolts = LimitInWholeUnits(limits.VoltageV, 1e3);
                         // Each edit gets the range from minus to plus its limit: a limit of 20000
                         // µA allows -20000 to 20000.
                         aSetCurrent.SetLimits(-microamperes, microamperes);
                         aSetVoltage.SetLimits(-millivolts, millivolts);
                     });
}

} // namespace oxtiva
