/*
 * Wires two pairs of buttons and a label to a leak-estimate balance and to a blank-run
 * calibration. A click goes straight to the model's slot, and the model's change signal rewrites
 * the label and enables Undo only when the model says it can be undone. Neither function sets the
 * label or Undo itself, so both show nothing until the model first signals.
 */
#include "app/pages/cell_constants_view.h"

#include "experiment/blank_run_calibration.h"
#include "experiment/oxygen_content.h"

#include <QLabel>
#include <QPushButton>

namespace oxtiva
{

void ShowLeakEstimate(TOxygenContent& aBalance, QPushButton& aEstimate, QPushButton& aUndo,
                      QLabel& aText)
{
    QObject::connect(&aEstimate, &QPushButton::clicked, &aBalance, &TOxygenContent::EstimateLeak);
    QObject::connect(&aUndo, &QPushButton::clicked, &aBalance,
                     &TOxygenContent::UndoLeakEstimate);
    // The label is the context object, so the lambda stops running once the label is destroyed. It
    // captures references, so the balance and Undo must live at least as long as the label.
    QObject::connect(&aBalance, &TOxygenContent::LeakEstimateChanged, &aText,
                     [&aBalance, &aUndo, &aText] {
                         aText.setText(aBalance.LeakEstimateText());
                         aUndo.setEnabled(aBalance.LeakEstimateUndoable());
                     });
}

void ShowBlankRunCalibration(TBlankRunCalibration& aCalibration, QPushButton& aCalibrate,
                             QPushButton& aUndo, QLabel& aText)
{
    QObject::connect(&aCalibrate, &QPushButton::clicked, &aCalibration,
                     &TBlankRunCalibration::Calibrate);
    QObject::connect(&aUndo, &QPushButton::clicked, &aCalibration, &TBlankRunCalibration::Undo);
    QObject::connect(&aCalibration, &TBlankRunCalibration::Changed, &aText,
                     [&aCalibration, &aUndo, &aText] {
                         aText.setText(aCalibration.Text());
                         aUndo.setEnabled(aCalibration.Undoable());
                     });
}

} // namespace oxtiva
