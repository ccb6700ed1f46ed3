// The settings file's start values: each taken as if typed, in whatever order lets the
// values checked against each other pass; the refused ones named once, at start.

#include "app/main_window.h"
#include "app/window/numeric_edits.h"
#include "support/dialog_answerer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace oxtiva
{
namespace
{

using testing::TMessageBoxAnswerer;

class StartValues : public ::testing::Test
{
  protected:
    QTemporaryDir fProgramFolder;
    TMessageBoxAnswerer fAnswerer;

    std::unique_ptr<TfrmOxtiva> Start(const QByteArray& settings)
    {
        {
            const TfrmOxtiva first(nullptr, fProgramFolder.path());
            QFile file(first.SettingsPath());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(settings);
        }
        return std::make_unique<TfrmOxtiva>(nullptr, fProgramFolder.path());
    }
};

// A gas volume a 1 g sample would not fit in comes before the small mass that fits it (the
// file's keys are read in sorted order: "RtDoubleEditVHPS" before "RtDoubleEditmass0").
TEST_F(StartValues, ASmallCellAndItsSmallSampleAreTakenInAnyOrder)
{
    const auto w = Start("[StartValues]\nRtDoubleEditVHPS=2e-6\nRtDoubleEditmass0=0.00015\n"
                         "RtDoubleEditVgp=2e-6\nRtDoubleEditRCDuration=30\n"
                         "RtDoubleEditDataPointLength=2\n");
    EXPECT_EQ(w->RtDoubleEditVHPS->value(), 2e-6);
    EXPECT_EQ(w->RtDoubleEditmass0->value(), 0.00015);
    EXPECT_EQ(w->RtDoubleEditVgp->value(), 2e-6);
    EXPECT_EQ(w->RtDoubleEditRCDuration->value(), 30);
    EXPECT_EQ(w->RtDoubleEditDataPointLength->value(), 2);
    EXPECT_GT(w->RtDoubleEditVhp->value(), 0);
    EXPECT_EQ(fAnswerer.Texts().size(), 0);
}

TEST_F(StartValues, ARefusedValueKeepsTheDefaultAndIsNamed)
{
    fAnswerer.Expect(QMessageBox::Ok);
    const auto w = Start("[StartValues]\nRtDoubleEditRCDuration=-5\nRtDoubleEditTl=warm\n"
                         "RtDoubleEditVHPS=1e-6\nRtDoubleEditNoSuchEdit=1\n"
                         "RtDoubleEditb0=1.95\n");
    EXPECT_EQ(w->RtDoubleEditRCDuration->value(), 100);
    EXPECT_EQ(w->RtDoubleEditTl->value(), 30);
    EXPECT_EQ(w->RtDoubleEditVHPS->value(), 0.012); // 1 g of sample leaves no gas beside it
    EXPECT_EQ(w->RtDoubleEditb0->value(), 1.95);
    ASSERT_EQ(fAnswerer.Texts().size(), 1);
    const QString text = fAnswerer.Texts().constFirst();
    for (const char* named : {"RtDoubleEditRCDuration: '-5' must lie above 0",
                              "RtDoubleEditTl: 'warm' is not a number", "RtDoubleEditVHPS: '1e-6'",
                              "RtDoubleEditNoSuchEdit: the window has no number edit"})
        EXPECT_TRUE(text.contains(QLatin1String(named))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("RtDoubleEditb0"))) << text.toStdString();
    EXPECT_TRUE(fAnswerer.Unexpected().isEmpty());
}

} // namespace
} // namespace oxtiva
