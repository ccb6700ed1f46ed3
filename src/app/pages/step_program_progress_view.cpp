#include "app/pages/step_program_progress_view.h"

#include "experiment/step_program_progress.h"

#include <QLabel>
#include <QListWidget>

namespace oxtiva
{

namespace
{

// Every line is set on each pass, so a list replaced or shortened while the program runs
// never keeps a stale highlight. The list scrolls only when the highlight moves, leaving
// the operator free to scroll it otherwise.
void Highlight(QListWidget& list, int aRow)
{
    for (int i = 0; i < list.count(); ++i) {
        QListWidgetItem* item = list.item(i);
        const bool wanted = i == aRow;
        if (item->data(Qt::BackgroundRole).isValid() == wanted) continue;
        if (!wanted) {
            item->setData(Qt::BackgroundRole, QVariant());
            item->setData(Qt::FontRole, QVariant());
            continue;
        }
        item->setBackground(QColor(255, 221, 120));
        QFont bold = list.font();
        bold.setBold(true);
        item->setFont(bold);
        list.scrollToItem(item);
    }
}

} // namespace

void ShowStepProgress(const TStepProgramProgress& aProgress, QLabel& aLabel, QListWidget& aList)
{
    QObject::connect(&aProgress, &TStepProgramProgress::Updated, &aLabel,
                     [&aProgress, &aLabel, &aList] {
                         if (aProgress.Step() < 0) {
                             aLabel.clear();
                             aLabel.hide();
                         } else {
                             aLabel.setText(aProgress.Text());
                             aLabel.show();
                         }
                         Highlight(aList, aProgress.Step());
                     });
}

} // namespace oxtiva
