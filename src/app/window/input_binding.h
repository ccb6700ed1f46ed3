#pragma once

class QWidget;

namespace oxtiva
{

class TExperimentInputs;

// Keeps the experiment's inputs and the controls that take them in step, each found under
// aRoot by its objectName: what an edit takes goes into the inputs at once, and a value the
// experiment puts in force itself shows in its control. The inputs start from what the
// controls hold.
void BindInputControls(QWidget& aRoot, TExperimentInputs& aInputs);

} // namespace oxtiva
