#include "app/experiment/save_action.h"

#include "experiment/experiment_saver.h"
#include "app/experiment/journal_keeper.h"
#include "app/main_window.h"
#include "app/pages/thermodynamics_page.h"
#include "app/window/experiment_graph.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace oxtiva
{

QString SaveFeedbackText(bool saved, const QString& dataFilePath, const QDateTime& localTime)
{
    const QString time = localTime.toString(QStringLiteral("hh:mm:ss"));
    if (!saved) return QStringLiteral("Not saved at %1: see the caption").arg(time);
    return QStringLiteral("Saved %1 at %2").arg(QFileInfo(dataFilePath).fileName(), time);
}

void BindSaverToWindow(TExperimentSaver& saver, TfrmOxtiva& window)
{
    // The picture is drawn at the moment of the save and encoded on the save thread.
    saver.SetPictureSource([&window]() -> TSaveFileWriter {
        return [picture = window.RtGraph2D1->Picture()](const QString& path, QString& error) {
            return WritePng(path, picture, error);
        };
    });
    saver.SetThermodynamicsSource(
        [&window] { return std::optional(window.TabSheetThermodynamics->Input()); });
    QObject::connect(&saver, &TExperimentSaver::DataFileSaved, &window,
                     [&window](const TSavedFile& saved) { window.Journal().NoteSaved(saved); });
}

void BindSaveAction(TfrmOxtiva& window)
{
    // Saves are written on a thread of their own: the label answers when the save has ended,
    // for the operator's saves and the automatic ones alike.
    window.Saver().AddSaveEndedListener([&window](bool saved) {
        window.LabelLastSave->setText(
            SaveFeedbackText(saved, window.Saver().LastSavedPath(), QDateTime::currentDateTime()));
    });
    const auto save = [&window] {
        window.LabelLastSave->setText(QStringLiteral("Saving…"));
        window.Saver().Save();
    };
    QObject::connect(window.ButtonSave, &QPushButton::clicked, &window, save);
    auto* shortcut = new QShortcut(QKeySequence::Save, &window);
    shortcut->setObjectName(QStringLiteral("ShortcutSave"));
    QObject::connect(shortcut, &QShortcut::activated, &window, save);
}

} // namespace oxtiva
