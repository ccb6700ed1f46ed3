// A save writes the experiment's rows, what the operator put in force and the balance without
// a window: the picture comes from whoever shows the graph, when someone does.
#include "experiment/experiment_saver.h"

#include "experiment/column_table.h"
#include "experiment/experiment.h"
#include "records/date_time.h"
#include "records/day_folder.h"
#include "support/crlf_lines.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace oxtiva
{
namespace
{

class ExperimentSaverCore : public ::testing::Test
{
  protected:
    QTemporaryDir fFolder;
    TExperiment fExperiment{fFolder.path()};
    TExperimentSaver fSaver{fExperiment, fFolder.path()};

    ExperimentSaverCore()
    {
        fExperiment.BuildParts();
        // The columns and their captions, as the grid lays them out when a window shows it.
        fExperiment.Rows().SetColCount(PropertyCount);
        for (const RColInfo& column : ColInfo)
            if (column.ColID >= 0) fExperiment.Rows().SetCell(column.ColID, 0, column.Caption);
    }

    QDir DayFolder() const
    {
        return QDir(fFolder.filePath(QStringLiteral("Userdata/") + DayFolderName(WallNow().date())));
    }
    void AddRow(std::initializer_list<std::pair<TProperty, QString>> cells)
    {
        const int row = fExperiment.Rows().AddRow();
        for (const auto& [q, text] : cells)
            fExperiment.Rows().SetCell(ColumnOf(q).ColID, row, text);
    }
};

TEST_F(ExperimentSaverCore, WritesTheRowsInputsAndStepsWithoutAWindow)
{
    TExperimentInputs& inputs = fExperiment.Inputs();
    inputs.SetText(TTextInput::SampleName, QStringLiteral("Ceria"));
    inputs.SetText(TTextInput::SensorID, QStringLiteral("HT PIS 0317524"));
    inputs.SetText(TTextInput::Notes, QStringLiteral("first line\nsecond line"));
    inputs.SetNumber(TNumberInput::LeakAlpha, 2.5e-9);
    inputs.SetNumber(TNumberInput::FGpO2, 0.21);
    inputs.SetStepLines({QStringLiteral("1: -4 log(pO2)")});
    AddRow({{TProperty::Time, QStringLiteral("12.50")}, {TProperty::Mode, QStringLiteral("12")}});
    QSignalSpy saved(&fSaver, &TExperimentSaver::DataFileSaved);
    QSignalSpy ended(&fSaver, &TExperimentSaver::SaveEnded);

    fSaver.Save();
    ASSERT_TRUE(fSaver.WaitUntilSaved());

    const QString csv = DayFolder().filePath(QStringLiteral("Ceria_0000.csv"));
    EXPECT_EQ(fSaver.LastSavedPath(), csv);
    const auto lines = oxtiva::testing::CrLfFileLines(csv);
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines[2], "Ceria");
    EXPECT_EQ(lines[20], "HT PIS 0317524;         ;SID    ;Sensor ID");
    // The flush gas's pO2 fills both rows that hold it.
    EXPECT_EQ(lines[28], "0.21;         ;FGpO2  ;Flush gas partial pressure of oxygen");
    EXPECT_EQ(lines[37], "0.21;atm       ;FGpO2  ;Flush gas oxygen partial pressure");
    EXPECT_EQ(lines[38], "2.5E-9;Alpha     ;       ;^0.25 leakage constant");
    EXPECT_EQ(lines[44], "second line");
    EXPECT_EQ(lines[48].left(15), "Duration,s;Mode");
    EXPECT_EQ(lines[50], "12.50;12;;;;;;;;;;;;;;");
    EXPECT_TRUE(DayFolder().exists(QStringLiteral("Ceria_0000.steps")));
    EXPECT_TRUE(DayFolder().exists(QStringLiteral("Ceria_0000_oxygen.csv")));
    EXPECT_FALSE(DayFolder().exists(QStringLiteral("Ceria_0000.png"))) << "no graph, no picture";

    ASSERT_EQ(saved.count(), 1);
    const auto file = saved.at(0).at(0).value<TSavedFile>();
    EXPECT_EQ(file.Path, csv);
    EXPECT_EQ(file.Rows, 3);
    EXPECT_EQ(file.Size, QFileInfo(csv).size());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_FALSE(fExperiment.Notices().Holds(TCaptionNotice::SaveFailed));
}

// The picture's writer the window gives is taken at the save and run on the save thread; its
// failure is the save's, with the system's reason in the experiment's notice.
TEST_F(ExperimentSaverCore, AFailingPictureFailsTheSaveAndSetsTheNotice)
{
    fExperiment.Inputs().SetText(TTextInput::SampleName, QStringLiteral("Ceria"));
    int taken = 0;
    fSaver.SetPictureSource([&taken]() -> TSaveFileWriter {
        ++taken;
        return [](const QString&, QString& error) {
            error = QStringLiteral("No room left");
            return false;
        };
    });
    QSignalSpy ended(&fSaver, &TExperimentSaver::SaveEnded);

    fSaver.Save();
    EXPECT_FALSE(fSaver.WaitUntilSaved());

    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(DayFolder().exists(QStringLiteral("Ceria_0000.csv")));
    EXPECT_EQ(fExperiment.Notices().Text(TCaptionNotice::SaveFailed),
              SaveFailedCaption + QStringLiteral(": No room left"));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
}

} // namespace
} // namespace oxtiva
