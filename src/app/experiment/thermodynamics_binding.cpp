/*
 * Connects the thermodynamics page to the window. The page gets a source that builds an isotherm
 * from the live oxygen-content history, labelled with the sample name and formula. The page
 * refreshes after each save ends. Its save button writes the thermodynamics file into the folder
 * of the newest data file.
 */
#include "app/experiment/thermodynamics_binding.h"

#include "app/experiment/experiment_saver.h"
#include "app/main_window.h"
#include "experiment/oxygen_content.h"
#include "app/pages/thermodynamics_page.h"
#include "records/safe_file_name.h"
#include "science/thermodynamics_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace oxtiva
{

namespace
{

void SaveThermodynamics(TfrmOxtiva& w)
{
    TThermodynamicsPage& page = *w.TabSheetThermodynamics;
    const QString dataFile = w.Saver().LastSavedPath();
    // Without a saved data file there is no folder to write into, so nothing is written and the
    // page says why.
    if (dataFile.isEmpty()) {
        page.ShowMessage(QStringLiteral("No data file saved yet: the thermodynamics go beside "
                                        "the newest one."));
        return;
    }
    // The sample name passes through SafeFileName to become the stem; the success message rebuilds
    // the same path from that stem.
    const QString stem = SafeFileName(w.EditSampleName->text());
    QString error;
    if (WriteThermodynamicsFileBeside(dataFile, stem, page.Input(), error))
        page.ShowMessage(QStringLiteral("Saved ") +
                         QDir::toNativeSeparators(
                             QFileInfo(dataFile).dir().filePath(ThermodynamicsFileName(stem))));
    else
        page.ShowMessage(QStringLiteral("Not saved: ") + error);
}

} // namespace

void BindThermodynamicsPage(TfrmOxtiva& w)
{
    TThermodynamicsPage& page = *w.TabSheetThermodynamics;
    // The source reads the history and the sample edits each time the page calls it, so it sees
    // them as they are then, not as they were at binding.
    page.SetRunningSource([&w] {
        return IsothermOfHistory(w.OxygenContent().History(), QString(), w.EditSampleName->text(),
                                 w.EditSampleFormula->text());
    });
    // The flag is ignored, so the page refreshes after a failed save as well as after a good one.
    w.Saver().AddSaveEndedListener([&page](bool) { page.Refresh(); });
    QObject::connect(page.ButtonSaveThermodynamics, &QPushButton::clicked, &page,
                     [&w] { SaveThermodynamics(w); });
}

} // namespace oxtiva
