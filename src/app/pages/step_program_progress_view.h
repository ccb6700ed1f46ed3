#pragma once

class QLabel;
class QListWidget;

namespace oxtiva
{

class TStepProgramProgress;

// The label above the step list says how far the running step has come, and the step's
// line is highlighted without selecting it (a selection would load the line into the
// edits); with no program running the label and the highlight go.
void ShowStepProgress(const TStepProgramProgress& aProgress, QLabel& aLabel, QListWidget& aList);

} // namespace oxtiva
