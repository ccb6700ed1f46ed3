// A program folder on a shared disk whose server stops answering for 30 s in the middle
// of a run, right after a save: the journal is to be cut into a new segment, log lines are
// written, data points keep coming. The instruments' hand-overs must be served as on a good
// day, since a hand-over that waits holds the instrument's thread and its readings. The
// stall is real to the program: a library preloaded into a process of the test's own makes
// every file system call on the folder wait while the stall lasts.
#include "experiment/control_cycle.h"
#include "app/experiment/experiment_saver.h"
#include "app/experiment/journal_keeper.h"
#include "app/main_window.h"
#include "app/window/data_grid.h"
#include "records/date_time.h"
#include "records/journal_recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace oxtiva
{
namespace
{

constexpr int StallSeconds = 30;
constexpr double MostHandOverWaitMs = 20;
// A machine busy with other work keeps the window's thread from its events for longer
// than that, stall or not: the 20 ms are held to only where the passes before the stall
// waited less than half of them; otherwise no wait may come near the stall's length.
constexpr double MostOnABusyMachineMs = 2000;

// Hand-overs from another thread, as the pump thread makes them, one every few
// milliseconds; the longest wait of those begun while Measuring is set.
class THandOverProbe
{
  public:
    explicit THandOverProbe(QObject& mainThreadObject)
        : fThread([this, &mainThreadObject] {
              while (!fStop) {
                  const bool measuring = Measuring;
                  QElapsedTimer waited;
                  waited.start();
                  QMetaObject::invokeMethod(
                      &mainThreadObject, [] {}, Qt::BlockingQueuedConnection);
                  if (measuring) fLongestNs = std::max<qint64>(fLongestNs, waited.nsecsElapsed());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              fRunning = false;
          })
    {
    }
    ~THandOverProbe()
    {
        fStop = true;
        while (fRunning)
            QCoreApplication::processEvents(); // serves the last hand-over
        fThread.join();
    }
    double LongestMs() const { return double(fLongestNs) / 1e6; }
    std::atomic<bool> Measuring{false};

  private:
    std::atomic<bool> fStop{false};
    std::atomic<qint64> fLongestNs{0};
    std::atomic<bool> fRunning{true};
    std::thread fThread;
};

// Control-cycle passes every 250 ms, each with a new data point, for seconds.
void RunPasses(TfrmOxtiva& window, double& duration, int seconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 nextPass = 0;
    while (elapsed.elapsed() < seconds * 1000) {
        if (elapsed.elapsed() >= nextPass) {
            duration += 0.25;
            window.State().DataPoint = {0.1, 1e-4, 14, true, 1e-5, 845.3, duration, true};
            window.ControlCycle().Timer1Timer();
            nextPass += 250;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void RunWithTheStallingFolder()
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString folder = base.filePath("share");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OXTIVA_STALL_FOLDER", folder);
    environment.insert("OXTIVA_STALL_FLAG", base.filePath("stalled"));
    environment.insert("OXTIVA_STALL_COUNT", base.filePath("calls held"));
    environment.insert("LD_PRELOAD", OXTIVA_STALL_FOLDER_LIBRARY);
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=" + QString(::testing::UnitTest::GetInstance()
                                               ->current_test_info()
                                               ->test_suite_name()) +
               ".*"});
    ASSERT_TRUE(run.waitForFinished(5 * 60 * 1000));
    const QByteArray output = run.readAll();
    std::fputs(output.constData(), stdout);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << "the run under the stall passed";
}

TEST(StalledFolder, HandOversAreServedWhileTheProgramFolderStallsForHalfAMinute)
{
    const QString folder = qEnvironmentVariable("OXTIVA_STALL_FOLDER");
    if (folder.isEmpty()) {
        RunWithTheStallingFolder();
        return;
    }
    const QString flag = qEnvironmentVariable("OXTIVA_STALL_FLAG");
    const QString held = qEnvironmentVariable("OXTIVA_STALL_COUNT");
    const QString before = QDir::currentPath();
    {
        TfrmOxtiva window(nullptr, folder);
        window.EditSampleName->setText("Stall");
        window.State().ProgramState = TProgramState::PIDSet;
        window.State().LastSaveTime = NowDays();
        double duration = 0;
        double baselineMs = 0;
        {
            // The same passes before anything stalls: what the machine gives anyway.
            THandOverProbe baseline(window);
            baseline.Measuring = true;
            RunPasses(window, duration, 5);
            baselineMs = baseline.LongestMs();
        }
        THandOverProbe probe(window);
        window.Save();
        ASSERT_TRUE(window.Saver().WaitUntilSaved());
        ASSERT_TRUE(window.Journal().WaitUntilWritten(5000));

        // From here the journal is due for its new segment and every call on the folder
        // waits: the journal's writes, its new file, the log's lines.
        {
            QFile stall(flag);
            ASSERT_TRUE(stall.open(QIODevice::WriteOnly));
        }
        // The stall ends by the clock, whatever the window's thread is doing.
        std::thread server([&flag] {
            std::this_thread::sleep_for(std::chrono::seconds(StallSeconds));
            QFile::remove(flag);
        });
        probe.Measuring = true;
        RunPasses(window, duration, StallSeconds);
        server.join();
        probe.Measuring = false;
        const double longestMs = probe.LongestMs();
        std::printf("longest hand-over wait while the folder stalled %d s: %.2f ms (%.2f ms "
                    "in the 5 s before)\n",
                    StallSeconds, longestMs, baselineMs);
        EXPECT_LE(longestMs, baselineMs < MostHandOverWaitMs / 2 ? MostHandOverWaitMs
                                                                 : MostOnABusyMachineMs);
        EXPECT_GT(QFileInfo(held).size(), 0) << "the stall held calls on the folder up";

        // Once the folder answers again, every row is in the journal, nothing truncated.
        RunPasses(window, duration, 2);
        ASSERT_TRUE(window.Journal().WaitUntilWritten(10000));
        TJournalContents contents;
        QString error;
        ASSERT_TRUE(ReadJournal(window.Journal().Path(), contents, error)) << error.toStdString();
        EXPECT_TRUE(contents.Problems.isEmpty());
        EXPECT_TRUE(contents.HasBase()) << "the segment after the save";
        EXPECT_EQ(contents.GridRows(), window.StringGridData->RowCount());
        EXPECT_EQ(QDir(QFileInfo(window.Journal().Path()).absolutePath())
                      .entryList({"*.journal"}, QDir::Files)
                      .size(),
                  1)
            << "the old segment went once the new one was on the disk";
    }
    QDir::setCurrent(before);
}

} // namespace
} // namespace oxtiva
