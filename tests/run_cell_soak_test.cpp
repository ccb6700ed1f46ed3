// The cell ./run.sh starts, with the window ./run.sh fills: the oxygen content b the
// balance gives a newcomer's first step is the simulated sample's. The simulator's options
// and the window's settings file are read from the very files ./run.sh uses.

#include "app/main_window.h"
#include "experiment/oxygen_content.h"
#include "app/window/numeric_edits.h"
#include "records/date_time.h"
#include "support/cell_sim.h"
#include "support/dialog_answerer.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace oxtiva;
using oxtiva::testing::TCellSim;
using oxtiva::testing::TCellSimOptions;
using oxtiva::testing::TMessageBoxAnswerer;
using oxtiva::testing::WaitFor;

namespace
{

QString SourceFile(const char* name)
{
    return QStringLiteral(OXTIVA_SOURCE_DIR "/") + QLatin1String(name);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

// The simulator's options as ./run.sh reads them: a comment runs from # to the end of its
// line.
QStringList RunCellOptions()
{
    QStringList options;
    for (QString line : QString::fromUtf8(ReadAll(SourceFile("sim/run-cell.args"))).split(u'\n')) {
        line = line.left(line.indexOf(u'#')); // the whole line when there is none
        options += line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    return options;
}

// The sample's oxygen given off (mol O2) as the simulator knows it, at moments of the
// steady clock the window's balance counts on.
struct TTruth {
    double Days;
    double GivenMol;
};

class TRunCell
{
  public:
    TRunCell() : fSim(SimOptions())
    {
        // The window's settings file as ./run.sh writes it, but for the ports, which the
        // test types as the newcomer would.
        QFile ini(fFolder.filePath(QFileInfo(QCoreApplication::applicationFilePath())
                                       .completeBaseName() +
                                   QStringLiteral(".ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(ReadAll(SourceFile("sim/run-cell.ini")));
        ini.close();
        fWindow = std::make_unique<TfrmOxtiva>(nullptr, fFolder.path());
        fScale = fSim.KeyValues(QStringLiteral("oxygen"))[QStringLiteral("time_scale")];
    }
    ~TRunCell()
    {
        fAnswerer.Expect(QMessageBox::Ok);
        fWindow->close();
    }

    TfrmOxtiva& Window() { return *fWindow; }
    const TMessageBoxAnswerer& Answerer() const { return fAnswerer; }

    void Validate()
    {
        TfrmOxtiva& w = *fWindow;
        w.EditSMUCOMPort->setText(fSim.SmuPort());
        w.ButtonSMUTest->click();
        w.Edit2000COMPort->setText(fSim.DmmPort());
        w.Button2000Test->click();
    }
    void StartStepProgram()
    {
        fAnswerer.Expect(QMessageBox::Yes);
        fWindow->RadioButtonPIDStep->click();
    }
    bool WaitSampling(const std::function<bool()>& condition, int timeoutMs)
    {
        return WaitFor(
            [&] {
                TakeTruth();
                return condition();
            },
            timeoutMs);
    }
    // O2 the simulated sample gave off up to a time of the balance, as the program sees
    // the cell: at time scale X its amounts are the model's divided by X.
    double TrueGivenAt(double timeS) const
    {
        const double days = fWindow->State().StartTime + timeS / SecondsPerDay;
        for (std::size_t i = 1; i < fTruth.size(); ++i) {
            const TTruth& a = fTruth[i - 1];
            const TTruth& b = fTruth[i];
            if (b.Days < days || a.Days > days) continue;
            const double f = b.Days > a.Days ? (days - a.Days) / (b.Days - a.Days) : 0;
            return (a.GivenMol + f * (b.GivenMol - a.GivenMol)) / fScale;
        }
        return NAN;
    }

  private:
    static TCellSimOptions SimOptions()
    {
        TCellSimOptions options;
        options.extraArgs = RunCellOptions();
        return options;
    }
    void TakeTruth()
    {
        // Often enough to follow the sample between points, seldom enough to leave the
        // window's thread to the instrument hand-overs.
        if (!fTruth.empty() && (NowDays() - fTruth.back().Days) * SecondsPerDay < 0.05) return;
        const double given =
            fSim.KeyValues(QStringLiteral("oxygen"))[QStringLiteral("oxide_delta")];
        fTruth.push_back({NowDays(), given});
    }

    QTemporaryDir fFolder;
    TMessageBoxAnswerer fAnswerer;
    TCellSim fSim;
    std::unique_ptr<TfrmOxtiva> fWindow;
    double fScale = 1;
    std::vector<TTruth> fTruth;
};

// The sample gives off 0.026 in b from air to 1E-4 atm. The balance's b may stray from it by
// the charge of the first tenth of a second or so of pumping at the limit (the lines' answer
// time), some 0.001: 0.08 of the change lets that pass, and catches a window that reckons
// the gas of another cell (its defaults, a thousand times the simulated gas, put b some
// 0.03 off the other way). While oxygen is pumped out b never rises by more than a hundredth
// of the change from one point to the next.
TEST(RunCellSoak, TheFirstStepsOxygenContentIsTheSimulatedSamples)
{
    TRunCell run;
    TfrmOxtiva& w = run.Window();
    run.Validate();
    ASSERT_EQ(w.State().ProgramState, TProgramState::Paused) << "the instruments were not validated";
    run.StartStepProgram();
    const double started = NowDays();
    const bool ended = run.WaitSampling([&] { return w.State().StepIndex >= 1; }, 420000);
    std::printf("the first step %s after %.0f s\n", ended ? "ended" : "still ran",
                (NowDays() - started) * SecondsPerDay);
    EXPECT_TRUE(ended);
    const TOxygenHistory& history = w.OxygenContent().History();
    ASSERT_GE(history.Size(), 3u);

    const double n0 = w.RtDoubleEditmass0->value() / w.RtDoubleEditM0->value();
    const TOxygenPointResult& first = history.At(0).Result;
    const double givenBefore = run.TrueGivenAt(first.TimeS);
    const auto trueB = [&](double timeS) {
        return first.b - 2 * (run.TrueGivenAt(timeS) - givenBefore) / n0;
    };
    const double trueChange = first.b - trueB(history.Last().Result.TimeS);
    EXPECT_GT(trueChange, 0.01) << "the simulated sample hardly changed";
    double worst = 0;
    double rise = 0;
    for (std::size_t i = 0; i < history.Size(); ++i) {
        const TOxygenPointResult& point = history.At(i).Result;
        worst = std::max(worst, std::abs(point.b - trueB(point.TimeS)));
        if (i > 0) rise = std::max(rise, point.b - history.At(i - 1).Result.b);
    }
    std::printf("b %.5f -> %.5f, the sample's %.5f; largest difference %.5f, largest rise %.5f\n",
                first.b, history.Last().Result.b, first.b - trueChange, worst, rise);
    EXPECT_LT(worst, 0.08 * trueChange);
    EXPECT_LT(rise, 0.01 * trueChange);
    EXPECT_TRUE(run.Answerer().Unexpected().isEmpty())
        << run.Answerer().Unexpected().join(u'|').toStdString();
}

} // namespace
