// "Calibrate" for a blank run in the window: the gas volume and the leak of an empty cell
// from the run so far, stored as the cell's constants in the edits and the settings file.
#include "app/main_window.h"
#include "experiment/oxygen_content.h"
#include "app/window/numeric_edits.h"
#include "records/date_time.h"
#include "records/settings_file.h"
#include "science/oxygen_balance.h"
#include "science/oxygen_constants.h"
#include "science/oxygen_leak_fit.h"
#include "science/oxygen_sensor.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace oxtiva
{
namespace
{

// Charge per mole of O2, four electrons per molecule times the Faraday constant in C/mol; Hold
// multiplies moles by it to get the coulombs a point reports.
constexpr double FourF = 4 * 96485.0;
// TrueVolumeL and TrueAlpha are the gas volume and leak coefficient the points are built from, so
// the calibration is expected to give them back.
constexpr double TrueVolumeL = 0.02;
constexpr double TrueAlpha = 1e-9;
// Cell temperature in °C written into every point; the message is expected to say "at 800 °C", and
// the stored CellK is this plus ZeroCelsiusK.
constexpr double CellC = 800;

class BlankRunCalibration : public ::testing::Test
{
  protected:
    // Declared before fWindow so the folder exists when the window is built on it; each test gets
    // a fresh settings file, and a second window on the same folder reads what the first stored.
    QTemporaryDir fProgramFolder;
    std::unique_ptr<TfrmOxtiva> fWindow =
        std::make_unique<TfrmOxtiva>(nullptr, fProgramFolder.path());
    // Seconds from the run start at which the last fed point ended; Hold starts each new point
    // there, so points follow one another without gaps.
    double fEndS = 0;
    // pO2 the gas held after the last point, starting at the 0.21 flush gas; Hold ramps from it
    // and counts the gas taken as the drop from it.
    double fpO2 = 0.21;
    // Points fed so far over all Hold calls; it sets the phase of the noise, so successive points
    // get different factors.
    int fCount = 0;

    void SetUp() override
    {
        TfrmOxtiva& w = *fWindow;
        // The points' times are offsets from this start, which lies a day back, so each point fed
        // is already in the past.
        w.State().StartTime = NowDays() - 1; // the run began a day ago: its points are past
        w.State().ProgramState = TProgramState::PIDSet;
        w.RtDoubleEditVgp->setValue(0);
        w.RtDoubleEditd->setValue(0); // Vhp = Vhpws
        w.RtDoubleEditFGpO2->setValue(0.21);
        // A starting alpha five times TrueAlpha, so the test can see the calibration replace it,
        // while the points booked before keep it.
        w.RtDoubleEditLeakAlpha->setValue(5e-9);
        w.RtDoubleEditPumpCurrentLimit->setValue(1e-2);
    }
    TfrmOxtiva& W() { return *fWindow; }
    const TOxygenHistory& History() { return W().OxygenContent().History(); }
    QString Message() { return W().LabelBlankRunCalibration->text(); }
    // A new reader on each call, so each check reads what the settings file holds at that moment.
    TSettingsFile Settings() { return TSettingsFile(W().SettingsPath()); }

    // 10 s points of an empty cell: the first three take the gas to pO2 (a pump takes a
    // while), then the pump carries off what leaks in, with a little noise.
    void Hold(double target, int points)
    {
        const double cellK = CellC + ZeroCelsiusK;
        const double from = fpO2;
        for (int i = 0; i < points; ++i, ++fCount) {
            // The first three points close the gap geometrically, from·(target/from)^((i+1)/3):
            // from 0.21 to 1e-2 gives about 0.076, 0.028, then exactly 0.01, and later points hold
            // the target.
            const double pO2 = i < 3 ? from * std::pow(target / from, (i + 1) / 3.0) : target;
            // Moles the pump removes from the gas volume by the pO2 drop since the last point, at
            // one cell temperature for both states; zero while the pO2 holds, so those points
            // carry only the leak.
            const double taken = GasAmount(fpO2 - pO2, cellK, cellK, TrueVolumeL, 0);
            // Leak over the 10 s point: TrueAlpha times QuarterPowerForce of the 0.21 flush gas
            // against the cell pO2, per second.
            const double leaked = TrueAlpha * QuarterPowerForce(0.21, pO2) * 10;
            // Scales the charge by at most 0.1 %.
            const double noise = 1 + 1e-3 * std::sin(1.3 * fCount);
            TDataPointRec& p = W().State().DataPoint;
            const double start = fEndS;
            fEndS = start + 10;
            p.Mode = 14;
            p.CellpO2Valid = true;
            p.CellpO2 = pO2;
            p.Temp = CellC;
            p.Charge = (taken + leaked) * FourF * noise;
            // The mean charge counts the gas taken in full but the leak at half.
            p.MeanCharge = (taken + leaked / 2) * FourF * noise;
            // Average current over the 10 s point.
            p.PumpI = p.Charge / 10;
            p.StartTime = W().State().StartTime + start / SecondsPerDay;
            p.EndTime = W().State().StartTime + fEndS / SecondsPerDay;
            p.Ready = true;
            // Hands the Ready point to the window, which books it in the history and the grid.
            W().AddDataUpdates();
            fpO2 = pO2;
        }
    }
};

TEST_F(BlankRunCalibration, StoresTheCellsConstantsFromNowOnAndForTheNextExperiment)
{
    // 3 + 15 + 15 + 15 = 48 points, which fill grid rows 2 to 49 as the message is expected to
    // say.
    Hold(0.21, 3);
    Hold(1e-2, 15);
    Hold(1e-3, 15);
    Hold(1e-4, 15);
    // Kept to show that the calibration does not rebook points already balanced.
    const double bookedBefore = History().Last().Result.GasMol;
    EXPECT_FALSE(W().ButtonUndoBlankRunCalibration->isEnabled());
    W().ButtonCalibrateBlankRun->click();

    EXPECT_NEAR(W().RtDoubleEditVHPS->value() / TrueVolumeL, 1, 2e-3) << Message().toStdString();
    // Vhp equals Vhpws because SetUp sets Vgp and d to zero.
    EXPECT_NEAR(W().RtDoubleEditVhp->value() / TrueVolumeL, 1, 2e-3) << "no sample volume";
    EXPECT_NEAR(W().RtDoubleEditLeakAlpha->value() / TrueAlpha, 1, 2e-2);
    for (const char* shown :
         {"Vhpws = ", "α = ", " ± ", "at 800 °C", "points in 1 stretches", "From grid rows 2 to 49",
          "pO2 1.00E-4 to 2.10E-1 atm", "Stored as the cell's constants."})
        EXPECT_TRUE(Message().contains(QString::fromUtf8(shown)))
            << shown << " in " << Message().toStdString();
    // Applied from the time of the calibration: what the balance booked stays.
    EXPECT_EQ(History().Last().Result.GasMol, bookedBefore);
    // The new constants start no earlier than the end of the last point fed.
    EXPECT_GE(History().ConstantsHistory().back().FromS, History().Last().Input.EndS);
    EXPECT_EQ(History().Constants().HotVolumeL, W().RtDoubleEditVhp->value());
    const TConstantsHistory& constants = History().ConstantsHistory();
    EXPECT_EQ(ConstantsAt(constants, constants.back().FromS, CellC + ZeroCelsiusK).LeakAlpha,
              W().RtDoubleEditLeakAlpha->value());
    // The alpha in force for the points already booked stays the starting 5e-9.
    EXPECT_EQ(History().CurrentAlpha(), 5e-9) << "the points before it keep theirs";

    const std::optional<TCellCalibration> stored = Settings().CellCalibration();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->HotVolumeL, W().RtDoubleEditVHPS->value());
    EXPECT_EQ(stored->LeakAlpha, W().RtDoubleEditLeakAlpha->value());
    EXPECT_EQ(stored->SealLeak, 0);
    EXPECT_NEAR(stored->CellK, CellC + ZeroCelsiusK, 1e-9);

    // The next experiment starts with them.
    TfrmOxtiva next(nullptr, fProgramFolder.path());
    // A second window on the same folder loads the stored calibration into its edits, its history
    // and its label.
    EXPECT_EQ(next.RtDoubleEditVHPS->value(), stored->HotVolumeL);
    EXPECT_EQ(next.RtDoubleEditLeakAlpha->value(), stored->LeakAlpha);
    EXPECT_EQ(next.OxygenContent().History().CurrentAlpha(), stored->LeakAlpha);
    EXPECT_TRUE(next.LabelBlankRunCalibration->text().contains("blank run of " + stored->At))
        << next.LabelBlankRunCalibration->text().toStdString();
}

TEST_F(BlankRunCalibration, UndoBringsBackTheConstantsAndTheSettingsBeforeIt)
{
    // A calibration already in the settings file, which undo must write back.
    const TCellCalibration earlier{0.015, 2e-9, 0, 1000, QStringLiteral("2026-01-02T03:04:05")};
    Settings().WriteCellCalibration(earlier);
    W().RtDoubleEditVHPS->setValue(0.011);
    // With the electrolyte law chosen, the calibration is expected to zero the 3e-9 seal leak set
    // next.
    W().ComboBoxLeakLaw->setCurrentIndex(int(TLeakLaw::Electrolyte));
    W().RtDoubleEditLeakSeal->setValue(3e-9);
    Hold(0.21, 3);
    Hold(1e-2, 15);
    Hold(1e-3, 15);
    Hold(1e-4, 15);
    W().ButtonCalibrateBlankRun->click();
    ASSERT_TRUE(W().ButtonUndoBlankRunCalibration->isEnabled()) << Message().toStdString();
    EXPECT_EQ(W().RtDoubleEditLeakSeal->value(), 0) << "the electrolyte law alone";
    EXPECT_NEAR(W().RtDoubleEditVHPS->value() / TrueVolumeL, 1, 5e-3);
    EXPECT_NE(Settings().CellCalibration(), earlier);

    // Undo restores the edits, the history's constants and the settings file as they were before
    // the calibration, then turns itself off again.
    W().ButtonUndoBlankRunCalibration->click();
    EXPECT_EQ(W().RtDoubleEditVHPS->value(), 0.011);
    EXPECT_EQ(W().RtDoubleEditLeakAlpha->value(), 5e-9);
    EXPECT_EQ(W().RtDoubleEditLeakSeal->value(), 3e-9);
    EXPECT_EQ(History().Constants().HotVolumeL, 0.011);
    EXPECT_EQ(Settings().CellCalibration(), earlier);
    EXPECT_FALSE(W().ButtonUndoBlankRunCalibration->isEnabled());
}

TEST_F(BlankRunCalibration, ARunThatCannotTellSaysWhyAndChangesNothing)
{
    W().RtDoubleEditVHPS->setValue(0.011);
    // No points fed yet.
    W().ButtonCalibrateBlankRun->click();
    EXPECT_TRUE(Message().startsWith("Not enough points")) << Message().toStdString();
    // The gas never leaves 1e-3, so no gas is taken and the volume cannot be told apart from the
    // leak.
    fpO2 = 1e-3; // the run starts there
    Hold(1e-3, 30);
    W().ButtonCalibrateBlankRun->click();
    EXPECT_TRUE(Message().contains("the gas volume cannot be told")) << Message().toStdString();
    // A failed calibration changes no edit, writes no settings and offers no undo.
    EXPECT_EQ(W().RtDoubleEditVHPS->value(), 0.011);
    EXPECT_EQ(W().RtDoubleEditLeakAlpha->value(), 5e-9);
    EXPECT_FALSE(Settings().CellCalibration());
    EXPECT_FALSE(W().ButtonUndoBlankRunCalibration->isEnabled());
}

// A settings file without a whole, usable calibration leaves the window's own constants.
TEST_F(BlankRunCalibration, AnUnusableStoredCalibrationIsPassedOver)
{
    // A non-numeric volume, a zero volume and a missing LeakAlpha: each is expected to be refused.
    const char* const files[] = {
        "[CellConstants]\nVhpws=abc\nLeakAlpha=1e-9\nSealLeak=0\nAlphaCellK=1073\n",
        "[CellConstants]\nVhpws=0\nLeakAlpha=1e-9\nSealLeak=0\nAlphaCellK=1073\n",
        "[CellConstants]\nVhpws=0.02\nSealLeak=0\nAlphaCellK=1073\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        QFile file(W().SettingsPath());
        // Truncate replaces the whole file with the case under test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_FALSE(Settings().CellCalibration());
        TfrmOxtiva next(nullptr, fProgramFolder.path());
        // The window's own starting values, since the stored calibration is passed over.
        EXPECT_EQ(next.RtDoubleEditVHPS->value(), 0.012);
        EXPECT_EQ(next.RtDoubleEditLeakAlpha->value(), 0);
        EXPECT_TRUE(next.LabelBlankRunCalibration->text().isEmpty());
    }
}

} // namespace
} // namespace oxtiva
