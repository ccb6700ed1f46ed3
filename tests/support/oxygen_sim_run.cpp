/*
 * Drives the main window against a simulated cell for tests. The constructor starts the simulator
 * with the run options turned into command-line flags. It then builds the window in a program
 * folder, enters the run's parameters and validates both instruments on the simulator's ports.
 * Step programs are entered row by row and started through a confirmed radio button. Every wait
 * goes through WaitSampling, so each poll also records the simulator's oxide delta as a timed
 * truth sample. StepChanges and TrueContentAt later read those samples back, interpolated to the
 * times of the program's records.
 */
#include "support/oxygen_sim_run.h"

#include "app/main_window.h"
#include "experiment/oxygen_content.h"
#include "app/window/experiment_graph.h"
#include "app/window/numeric_edits.h"
#include "records/date_time.h"
#include "support/wait_for.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace oxtiva::testing
{

namespace
{

// The cold-end temperature entered into the window's Tl edit, in degrees Celsius.
constexpr double ModelColdEndC = 30;
// The truth is taken this often: often enough to follow the sample between points, seldom
// enough to leave the window's thread to the instrument hand-overs.
constexpr double TruthIntervalS = 0.05;

// Each option becomes a flag followed by its value. ExtraSimArgs are appended after all of these,
// so a test's own flags come last on the simulator's command line.
TCellSimOptions SimOptions(const TOxygenSimRunOptions& o)
{
    TCellSimOptions options;
    options.timeScale = o.TimeScale;
    options.extraArgs = {"--leak",
                         QString::number(o.SealLeak),
                         "--sample-capacity",
                         QString::number(o.SampleCapacityMol),
                         "--leak-alpha",
                         QString::number(o.LeakAlpha),
                         "--gas-volume",
                         QString::number(o.GasVolumeL),
                         "--gradient-volume",
                         QString::number(o.GradientVolumeL),
                         "--sample-slow-share",
                         QString::number(o.SlowShare),
                         "--sample-slow-time-constant",
                         QString::number(o.SlowTimeConstantS),
                         "--current-noise",
                         QString::number(o.CurrentNoise),
                         "--seed",
                         QString::number(o.Seed)};
    options.extraArgs += o.ExtraSimArgs;
    return options;
}

} // namespace

TOxygenSimRun::TOxygenSimRun(const TOxygenSimRunOptions& options)
    : fSim(std::make_unique<TCellSim>(SimOptions(options)))
{
    fWindow = std::make_unique<TfrmOxtiva>(nullptr, fProgramFolder.path());
    TfrmOxtiva& w = *fWindow;
    w.RtDoubleEditDataPointLength->setValue(1);
    w.RtDoubleEditRCDuration->setValue(options.RCDurationS);
    w.RtDoubleEditRCThreshold->setValue(options.RCThresholdPercent);
    w.RtDoubleEditPIDP->setValue(0); // automatic gains
    w.RtDoubleEditPumpCurrentLimit->setValue(options.CurrentLimitA);
    w.RtDoubleEditd->setValue(0); // no sample volume: Vhp = Vhpws
    // The volumes and the sample mass below are divided by TimeScale, the factor also handed to
    // the simulator. With a TimeScale of 10, a 0.1 L gas volume is entered as 0.01 L.
    w.RtDoubleEditVHPS->setValue(options.GasVolumeL / options.TimeScale);
    w.RtDoubleEditVgp->setValue(options.GradientVolumeL / options.TimeScale);
    w.RtDoubleEditTl->setValue(ModelColdEndC);
    w.RtDoubleEditb0->setValue(b0);
    w.RtDoubleEditM0->setValue(SampleMolarMass);
    w.RtDoubleEditmass0->setValue(SampleMassG / options.TimeScale);
    // A step's save stalls the window's thread, and the pump reading that follows the stall
    // carries the new step's current over it: a small picture keeps the stall short. (A
    // tenth of a second is nothing against the hours of a real step, but the sped-up cell
    // turns it into a visible share of one.)
    w.RtGraph2D1->resize(320, 240);
    // Both instruments must pass their tests for the window to reach Paused. Otherwise ADD_FAILURE
    // records the failure and the throw stops construction, so no test runs against a window
    // without instruments.
    w.EditSMUCOMPort->setText(fSim->SmuPort());
    w.ButtonSMUTest->click();
    w.Edit2000COMPort->setText(fSim->DmmPort());
    w.Button2000Test->click();
    if (w.State().ProgramState != TProgramState::Paused) {
        ADD_FAILURE() << "the instruments were not validated";
        throw std::runtime_error("validation failed");
    }
}

TOxygenSimRun::~TOxygenSimRun()
{
    // A window not yet at ToExit asks before closing. The Ok answer is expected first, so that
    // question is not reported as unexpected. The reset then destroys the window here rather than
    // in member order.
    if (fWindow && fWindow->State().ProgramState != TProgramState::ToExit) {
        fAnswerer.Expect(QMessageBox::Ok);
        fWindow->close();
    }
    fWindow.reset();
}

QString TOxygenSimRun::UnexpectedDialogs() const
{
    // Yields the dialogs the answerer met without an Expect, joined into one message. The result
    // is empty when there were none.
    return fAnswerer.Unexpected().join(QStringLiteral(" | "));
}

void TOxygenSimRun::Choose(QRadioButton* button)
{
    // Clicking a mode radio button raises a question; Yes is expected before the click, so the
    // question gets answered.
    fAnswerer.Expect(QMessageBox::Yes);
    button->click();
}

bool TOxygenSimRun::RunStepProgram(const std::vector<double>& minusLogpO2, int timeoutMs)
{
    TfrmOxtiva& w = *fWindow;
    // Steps are deleted until the list holds no more rows than values given. Then row i is
    // selected and its pO2 is set to minus the value, so {1, 2, 3, 4} enters log pO2 of -1 to -4.
    while (w.ListBoxStepProgram->count() > int(minusLogpO2.size()))
        w.ButtonProgramDeleteStep->click();
    for (int i = 0; i < int(minusLogpO2.size()); ++i) {
        w.ListBoxStepProgram->setCurrentRow(i);
        w.RtDoubleEditEditpO2->setValue(-minusLogpO2[i]);
        w.ButtonProgramPumpVoltage->click();
    }
    Choose(w.RadioButtonPIDStep);
    // Returns true once the program reaches ZeroCurrent within timeoutMs, sampling the truth
    // meanwhile.
    return WaitSampling([&] { return w.State().ProgramState == TProgramState::ZeroCurrent; },
                        timeoutMs);
}

std::vector<TOxygenSimRun::TStepChange> TOxygenSimRun::StepChanges(std::size_t fromIndex) const
{
    const TOxygenHistory& history = fWindow->OxygenContent().History();
    std::vector<TStepChange> changes;
    // The first point's changes are measured from record fromIndex, and each later point's from
    // the previous point's end. For example, b moving from 1.98 at fromIndex to 1.97 gives a
    // program change of -0.01.
    double programBefore = history.At(fromIndex).Result.b;
    double sampleBefore = TrueContentAt(history.At(fromIndex).Result.TimeS);
    for (const TIsothermPoint& point : history.Isotherm()) {
        const TOxygenRecord& end = history.At(point.Index);
        const double sample = TrueContentAt(end.Result.TimeS);
        changes.push_back(
            {point.Step, end.Input.pO2, end.Result.b - programBefore, sample - sampleBefore});
        programBefore = end.Result.b;
        sampleBefore = sample;
    }
    return changes;
}

void TOxygenSimRun::TakeTruth()
{
    // The first call always samples. Later calls sample only once TruthIntervalS seconds have
    // passed, with day differences converted to seconds.
    if (!fTruth.empty() && (NowDays() - fTruth.back().Days) * SecondsPerDay < TruthIntervalS)
        return;
    const double given = fSim->KeyValues(QStringLiteral("oxygen"))[QStringLiteral("oxide_delta")];
    fTruth.push_back({NowDays(), given});
}

bool TOxygenSimRun::WaitSampling(const std::function<bool()>& condition, int timeoutMs)
{
    return WaitFor(
        [&] {
            // Taking the truth before testing the condition records a sample on every poll,
            // including the one that ends the wait.
            TakeTruth();
            return condition();
        },
        timeoutMs);
}

double TOxygenSimRun::TrueContentAt(double timeS) const
{
    // Run seconds are turned into days from the window's start time. The first pair of consecutive
    // truth samples that brackets that time is interpolated linearly, with f = 0 when both samples
    // share a time. Outside the sampled span, given stays NaN, and so does the result.
    const double days = fWindow->State().StartTime + timeS / SecondsPerDay;
    double given = NAN;
    for (std::size_t i = 1; i < fTruth.size() && std::isnan(given); ++i) {
        const TTruth& a = fTruth[i - 1];
        const TTruth& b = fTruth[i];
        if (b.Days < days || a.Days > days) continue;
        const double f = b.Days > a.Days ? (days - a.Days) / (b.Days - a.Days) : 0;
        given = a.OxideDelta + f * (b.OxideDelta - a.OxideDelta);
    }
    // The oxide delta is converted to content per mole of compound, n0 being SampleMassG /
    // SampleMolarMass. A given of 0.005 n0 puts b at b0 - 0.01.
    const double n0 = SampleMassG / SampleMolarMass;
    return b0 - 2 * given / n0;
}

} // namespace oxtiva::testing
