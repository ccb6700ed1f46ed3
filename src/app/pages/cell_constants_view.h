#pragma once

class QLabel;
class QPushButton;

namespace oxtiva
{

class TBlankRunCalibration;
class TOxygenContent;

// "Estimate" and "Undo" under the leak constants, and the line that says what the estimate
// found: the buttons ask the balance, the line and Undo's state follow it.
void ShowLeakEstimate(TOxygenContent& aBalance, QPushButton& aEstimate, QPushButton& aUndo,
                      QLabel& aText);
// "Calibrate" and "Undo" beside "Blank run, empty cell", and the line below them.
void ShowBlankRunCalibration(TBlankRunCalibration& aCalibration, QPushButton& aCalibrate,
                             QPushButton& aUndo, QLabel& aText);

} // namespace oxtiva
