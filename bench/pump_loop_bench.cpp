// The pump thread's passes per second against what the line allows, and the SourceMeter's
// validation, against the simulator answering after 5 ms on a line of 57600 baud (commands
// arrive and replies leave at that speed).
//
// BM_PumpReadings: a pass is the source command and a ":READ?" exchange, and in a
// voltage-source mode whose level changed, the read-back of the new level first. From
// the command lines the instrument received, "line_ms_per_s" is how many milliseconds of
// every second the line was needed (each line's bytes each way and the 5 ms before each
// reply), "ratio" the share of the time the loop kept the line busy (target: at least
// 0.9); what is missing is the loop's own time between a reply and the next command.
// Arg 0: current source at a fixed level (GS); 1: PID with a new level at the
// multimeter's pace (every 200 ms), as it runs on the bench.
//
// BM_SmuValidation: identification, set-up and, after, its read-back: Arg 0 as the
// validation was before the read-back (identify, let go of the port, set up on another
// without reading anything), Arg 1 as it is (one port: identify, set up, read back).
#include "instruments/serial_port.h"
#include "instruments/smu_commands.h"
#include "instruments/smu_setup_check.h"
#include "instruments/thread2401.h"
#include "support/cell_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace oxtiva;

namespace
{

struct TNoInputs : THandOverInputs {
    double CellTemperatureOverride() const override { return 0; }
    int SetVoltageMillivolts() const override { return 0; }
};

// An event loop as the window runs one: it sleeps until the worker's hand-over is posted,
// instead of spinning beside the worker for the same two cores.
void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr double BaudRate = 57600;
constexpr int LatencyMs = 5;
constexpr int ReadingReplyBytes = 28;  // "+1.234567E-01,+1.000000E-04\r"
constexpr int ReadBackReplyBytes = 21; // "VOLT;+1.234560E-01;1\r"

double WireMs(qsizetype bytes)
{
    return 10.0 * static_cast<double>(bytes) / BaudRate * 1000;
}

testing::TCellSimOptions LineOptions()
{
    testing::TCellSimOptions options;
    options.modelWireTime = true;
    options.latencyMs = LatencyMs;
    return options;
}

int Count(testing::TCellSim& sim, const QString& prefix)
{
    return sim.Command(QStringLiteral("count smu ") + prefix).toInt();
}

struct TLineCounts {
    int readings = 0;
    int currentSources = 0;
    int voltageSources = 0;
    int readBacks = 0;
};

TLineCounts CountLines(testing::TCellSim& sim)
{
    return {Count(sim, QStringLiteral(":READ?")), Count(sim, QStringLiteral(":SOUR:FUNC CURR;")),
            Count(sim, QStringLiteral(":SOUR:FUNC VOLT;")),
            Count(sim, QStringLiteral(":SOUR:FUNC?;"))};
}

// Milliseconds the line needs for these command lines and their replies.
double LineMs(const TLineCounts& n)
{
    const QByteArray reading(":READ?\r");
    return n.readings * (WireMs(reading.size() + ReadingReplyBytes) + LatencyMs) +
           n.currentSources * WireMs(SourceCurrentCommand(CurrentLevelText(100)).size()) +
           n.voltageSources * WireMs(SourceVoltageCommand("0.123456").size()) +
           n.readBacks * (WireMs(SourceVoltageStateQuery.size() + ReadBackReplyBytes) + LatencyMs);
}

void BM_PumpReadings(benchmark::State& state)
{
    const int variant = static_cast<int>(state.range(0));
    testing::TCellSim sim(LineOptions());
    TSharedState shared;
    TNoInputs inputs;
    shared.GSCurrent = 100;
    InitializeSMU(sim.SmuPort(), 0.001, 0.9);
    TThread2401 pump(shared, inputs);
    pump.Port = sim.SmuPort();
    pump.SetModeEx(variant == 0 ? TMode::SetCurrent : TMode::PIDSet);
    // A process variable that keeps the controller's output moving inside ±1 V.
    shared.PID.SetSetpoint(-3);
    shared.PID.SetCurrentLimit(0.001);
    QTimer pidSteps;
    int step = 0;
    QObject::connect(&pidSteps, &QTimer::timeout, [&] {
        shared.PID.SetProcessVariable(-3 + 0.5 * std::sin(++step * 0.7));
    });
    if (variant > 0) pidSteps.start(200);
    pump.start();
    RunEventsFor(1500); // past the first idle second
    double lineMs = 0;
    double seconds = 0;
    double readings = 0;
    for (auto _ : state) {
        const TLineCounts before = CountLines(sim);
        QElapsedTimer clock;
        clock.start();
        RunEventsFor(3000);
        const TLineCounts after = CountLines(sim);
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const TLineCounts done{after.readings - before.readings,
                               after.currentSources - before.currentSources,
                               after.voltageSources - before.voltageSources,
                               after.readBacks - before.readBacks};
        lineMs += LineMs(done);
        readings += done.readings;
        state.counters["read_backs"] = done.readBacks;
    }
    state.counters["readings_per_s"] = readings / seconds;
    state.counters["line_ms_per_s"] = lineMs / seconds;
    state.counters["ratio"] = lineMs / 1000 / seconds;
    pidSteps.stop();
    shared.GSCurrent = 0;
    pump.SetModeEx(TMode::SetCurrent);
    pump.SetToStopEx(true);
    while (!pump.IsStopped())
        RunEventsFor(20);
}
BENCHMARK(BM_PumpReadings)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SmuValidation(benchmark::State& state)
{
    const bool readBack = state.range(0) != 0;
    testing::TCellSim sim(LineOptions());
    double ms = 0;
    int lines = 0;
    int confirmed = 0;
    for (auto _ : state) {
        const int before = Count(sim, QString());
        QElapsedTimer clock;
        clock.start();
        {
            TSerialPort serial;
            serial.Port = sim.SmuPort();
            serial.ReadoutTimeoutMS = 1000;
            serial.WindowsReadLoopTimeoutMS = 50;
            serial.Send2(QByteArray("*IDN?\r"), TReplyShape::Identity());
            if (readBack) {
                confirmed += SetUpSmuAndReadBack(serial, {0.001, 0.9}).Confirmed() ? 1 : 0;
            } else {
                serial.Close();
                InitializeSMU(sim.SmuPort(), 0.001, 0.9);
            }
        }
        ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        lines += Count(sim, QString()) - before;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = ms / n;
    state.counters["command_lines"] = lines / n;
    state.counters["confirmed"] = confirmed / n;
}
BENCHMARK(BM_SmuValidation)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
