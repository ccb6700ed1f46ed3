/*
 * Builds the main window, attaches a test drive only when its options are active, shows the window
 * maximized and runs the Qt event loop until the application quits.
 */
#include "app/program_run.h"

#include "app/experiment/settings_import_view.h"
#include "app/experiment/journal_recovery.h"
#include "app/main_window.h"
#include "app/test_drive.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace oxtiva
{

int RunProgram(QApplication& app, const TProgramOptions& options)
{
    TfrmOxtiva frmOxtiva(nullptr, options.ProgramFolder);
    // The drive takes the window as its QObject parent, so it is deleted with the window; it stays
    // null without test-drive options.
    TTestDrive* drive =
        options.TestDrive.Active() ? new TTestDrive(frmOxtiva, options.TestDrive) : nullptr;
    frmOxtiva.showMaximized();
    // Asked over the shown window, before any instrument is validated and any new row exists.
    QTimer::singleShot(0, &frmOxtiva, [&frmOxtiva, drive] {
        // The zero-delay timer runs this once the event loop has started; the test drive begins
        // only after OfferUnsavedJournals returns.
        OfferUnsavedJournals(
            &frmOxtiva, QDir(frmOxtiva.ProgramFolder()).filePath(QStringLiteral("Userdata")),
            frmOxtiva.LogDestination(), [&frmOxtiva](const QString& file, const QString& sample) {
                OfferRecoveredSettings(frmOxtiva, file, sample);
            });
        if (drive) drive->Begin();
    });
    return app.exec();
}

} // namespace oxtiva
