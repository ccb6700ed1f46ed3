// The journal at the scale of a month-long run (2,400,000 rows, four weeks at one point a
// second) against a short one (1,000 rows): its size on the disk before and after a save,
// and the time and peak memory of recovering a segment of that many unsaved rows.
#include "experiment/experiment_saver.h"
#include "app/experiment/journal_keeper.h"
#include "app/experiment/recovered_oxygen_file.h"
#include "app/main_window.h"
#include "experiment/column_table.h"
#include "app/window/data_grid.h"
#include "records/journal_format.h"
#include "records/journal_recovery.h"
#include "records/date_time.h"
#include "science/oxygen_journal.h"
#include "support/typical_row.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// kB of a field of /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// A run's journal at rows grid rows, handed to the journal as the control cycle does, then
// a save: the bytes of the journal before and after it.
void BM_JournalSizeAfterSave(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir folder;
        oxtiva::TfrmOxtiva window(nullptr, folder.path());
        window.EditSampleName->setText(QStringLiteral("Bench"));
        oxtiva::TStringGrid& grid = *window.StringGridData;
        constexpr int RowsPerPass = 100000;
        while (grid.RowCount() < rows) {
            for (int i = 0; i < RowsPerPass && grid.RowCount() < rows; ++i)
                oxtiva::bench::FillTypicalRow(grid, grid.AddRow());
            window.Journal().Sync();
        }
        if (!window.Journal().WaitUntilWritten(600000)) state.SkipWithError("journal not written");
        const double before = double(QFileInfo(window.Journal().Path()).size());
        window.Saver().Save();
        if (!window.Saver().WaitUntilSaved()) state.SkipWithError("save failed");
        window.Journal().Sync();
        if (!window.Journal().WaitUntilWritten(600000)) state.SkipWithError("segment not written");
        const double after = double(QFileInfo(window.Journal().Path()).size());
        state.counters["journal_bytes_before_save"] = before;
        state.counters["journal_bytes_after_save"] = after;
    }
}
BENCHMARK(BM_JournalSizeAfterSave)
    ->Arg(1000)
    ->Arg(2400000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The balance's events for grid row row of a run of 1 s points, a step completed every
// hour.
QByteArray BalanceEvents(int row)
{
    QByteArray out;
    if (row == oxtiva::FixedGridRows) {
        oxtiva::TOxygenBalanceConstants c;
        c.HotVolumeL = 0.012;
        c.GradientVolumeL = 0.004;
        c.LeakAlpha = 1e-9;
        c.b0 = 2;
        c.n0 = 0.01;
        c.bs = 2;
        out += oxtiva::JournalBalanceLine(oxtiva::BalanceEventFields(
            oxtiva::TBalanceConstantsEvent{oxtiva::TConstantsEventKind::Set, c}));
        out += oxtiva::JournalBalanceLine(
            oxtiva::BalanceEventFields(oxtiva::TBalanceClockEvent{
                oxtiva::ToDays(QDateTime::currentDateTime()) - 28.0}));
    }
    const int i = row - oxtiva::FixedGridRows;
    oxtiva::TOxygenPointInput in;
    in.StartS = i;
    in.EndS = i + 0.98;
    in.ChargeC = 2.1e-5 * 0.98;
    in.MeanChargeC = in.ChargeC / 2;
    in.CellK = 1118.45;
    in.pO2 = 0.123456 * (1 + 1e-6 * (i % 3600));
    in.LongestUnmeasuredS = 0.1;
    out += oxtiva::JournalBalanceLine(
        oxtiva::BalanceEventFields(oxtiva::TBalancePointEvent{in, true, row}));
    if (i % 3600 == 3599)
        out += oxtiva::JournalBalanceLine(oxtiva::BalanceEventFields(
            oxtiva::TBalanceStepEvent{i / 3600 + 1, 100, i - 3599.0}));
    return out;
}

// The run's balance file beside the journal at path.
QString BalanceFileOf(const QString& path)
{
    return path.chopped(int(sizeof oxtiva::JournalSuffix) - 1) + oxtiva::JournalBalanceSuffix;
}

// A journal of rows unsaved rows, as a crash leaves it; written in pieces, never held.
// With the balance's events, the journal a window of this version leaves: they are in the
// run's balance file beside it.
void WriteSegment(const QString& path, int rows, bool withBalanceEvents = false)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QFile balanceFile(BalanceFileOf(path));
    QByteArray balance;
    oxtiva::TJournalHead head;
    head.SampleName = QStringLiteral("Bench");
    head.Notes = QStringLiteral("Example values\nExample notes");
    QByteArray out = oxtiva::JournalFirstLineBytes();
    if (withBalanceEvents) {
        balanceFile.open(QIODevice::WriteOnly);
        out += oxtiva::JournalBalanceFileLine(QFileInfo(balanceFile).fileName());
        balance = oxtiva::JournalFirstLineBytes();
    }
    out += oxtiva::JournalHeadLine(head);
    const QDateTime time = QDateTime::currentDateTimeUtc();
    out += oxtiva::JournalRowLine(0, {time, false, QStringLiteral("Duration,s;Mode;Step")});
    out += oxtiva::JournalRowLine(1, {time, false, QStringLiteral(";;;;;;;;;;;;;;;")});
    const QString line = QStringLiteral("1234.56;15;3;845.30;1.23456E-1;-1.234E-4;2.100000E-05;"
                                        "2.10E-1;0.123;True;;-0.004;True;-6;2020-05-17_14:03;"
                                        "2.100000E-05");
    for (int row = 2; row < rows + 2; ++row) {
        out += oxtiva::JournalRowLine(row, {time, true, line});
        if (withBalanceEvents) balance += BalanceEvents(row);
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.resize(0);
        }
        if (balance.size() > (1 << 20)) {
            balanceFile.write(balance);
            balance.resize(0);
        }
    }
    file.write(out);
    if (withBalanceEvents) balanceFile.write(balance);
}

struct TRecoveryCost {
    double Ms = 0;
    long PeakKb = 0; // peak resident memory above what the process held before
    bool Ok = false;
};

// In a child process of its own, so that each size's peak is its own. As "Recover" does
// it: the journal read without its rows' text, the data file written from it, and, with
// the balance, the oxygen balance replayed from that file.
TRecoveryCost MeasureRecovery(const QString& journal, const QString& dataFolder, bool withBalance)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        TRecoveryCost cost;
        const long rssBefore = StatusKb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        oxtiva::TJournalContents contents;
        QString error;
        QString written;
        cost.Ok = oxtiva::ReadJournal(journal, contents, error,
                                      oxtiva::TJournalRowKeeping::WithoutLines) &&
                  oxtiva::WriteRecoveredDataFile(contents, dataFolder, QDateTime::currentDateTime(),
                                                 written, error) &&
                  (!withBalance || oxtiva::WriteRecoveredOxygenFiles(contents, written, error));
        cost.Ms = timer.nsecsElapsed() / 1e6;
        cost.PeakKb = StatusKb("VmHWM") - rssBefore;
        [[maybe_unused]] const ssize_t n = write(pipeEnds[1], &cost, sizeof cost);
        _exit(0);
    }
    close(pipeEnds[1]);
    TRecoveryCost cost;
    const bool read = ::read(pipeEnds[0], &cost, sizeof cost) == sizeof cost;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    if (!read) cost.Ok = false;
    return cost;
}

void RecoverSegment(benchmark::State& state, bool withBalance, bool withBalanceEvents = false)
{
    const int rows = int(state.range(0));
    QTemporaryDir folder;
    const QString journal = folder.filePath("Journal_bench.journal");
    WriteSegment(journal, rows, withBalanceEvents);
    for (auto _ : state) {
        const TRecoveryCost cost = MeasureRecovery(journal, folder.path(), withBalance);
        if (!cost.Ok) state.SkipWithError("recovery failed");
        state.SetIterationTime(cost.Ms / 1000);
        state.counters["recovery_ms"] = cost.Ms;
        state.counters["peak_rss_kb"] = double(cost.PeakKb);
        state.counters["journal_bytes"] = double(QFileInfo(journal).size());
        state.counters["balance_file_bytes"] = double(QFileInfo(BalanceFileOf(journal)).size());
    }
}

void BM_RecoverSegment(benchmark::State& state)
{
    RecoverSegment(state, false);
}
BENCHMARK(BM_RecoverSegment)
    ->Arg(1000)
    ->Arg(2400000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The whole of "Recover": the data file and the balance beside it.
void BM_RecoverSegmentWithBalance(benchmark::State& state)
{
    RecoverSegment(state, true);
}
BENCHMARK(BM_RecoverSegmentWithBalance)
    ->Arg(1000)
    ->Arg(2400000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

// The same with the balance's own events in the run's balance file beside the journal, as
// this version's window writes them: the balance files are replayed from them (with a step
// every hour).
void BM_RecoverJournalWithBalanceEvents(benchmark::State& state)
{
    RecoverSegment(state, true, true);
}
BENCHMARK(BM_RecoverJournalWithBalanceEvents)
    ->Arg(1000)
    ->Arg(2400000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
