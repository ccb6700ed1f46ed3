#include "experiment/instrument_threads.h"

#include "instruments/thread2000.h"
#include "instruments/thread2401.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace oxtiva
{

namespace
{

template <class Thread> bool WaitUntilStopped(Thread& thread, int pollMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!thread.IsStopped() && elapsed.elapsed() < ThreadStopTimeoutMs)
        WaitServingEvents(pollMs);
    return thread.IsStopped();
}

// A stopped thread only closes its port after saying so; wait for its body to return
// before freeing it. One that never stopped is left running rather than destroyed under
// its own feet, which would end the program.
template <class Thread> void Release(std::unique_ptr<Thread>& thread, const TLogger& log)
{
    std::unique_ptr<Thread> owned = std::move(thread);
    if (owned->IsStopped() && owned->wait(ThreadStopTimeoutMs)) return;
    log.Send(QStringLiteral("A communication thread did not stop in time and was left running"));
    owned.release();
}

} // namespace

void WaitServingEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TInstrumentThreads::TInstrumentThreads(TSharedState& state, std::shared_ptr<TLogDestination> log,
                                       QObject* parent)
    : QObject(parent), fState(state)
{
    fLog.SetDestination(std::move(log));
}

TInstrumentThreads::~TInstrumentThreads() = default;

void TInstrumentThreads::ReleaseThread2000()
{
    if (Thread2000) Release(Thread2000, fLog);
}

void TInstrumentThreads::ReleaseThread2401()
{
    if (!Thread2401) return;
    WarnIfPumpNotConfirmed(*Thread2401);
    Release(Thread2401, fLog);
}

// A thread that never stopped has not even tried; one that stopped has read the level
// and the output back.
void TInstrumentThreads::WarnIfPumpNotConfirmed(const TThread2401& thread)
{
    if (thread.IsStopped() && thread.FinalSourceConfirmed()) return;
    const QString text = QStringLiteral("The SourceMeter did not confirm 0 A: the pump may still "
                                        "be driven. Check the instrument and switch its output "
                                        "off by hand.");
    fLog.Send(text);
    emit PumpNotConfirmed(text);
}

// A validation that replaces a running thread takes it out of these hands first, so the
// control cycle cannot hand it a new mode while it is being stopped.
void TInstrumentThreads::ReleaseThread2000WhenStopped()
{
    if (!Thread2000) return;
    std::unique_ptr<TThread2000> old = std::move(Thread2000);
    old->SetToPauseEx(false);
    old->SetToStopEx(true);
    WaitUntilStopped(*old, 100);
    Release(old, fLog);
}

void TInstrumentThreads::ReleaseThread2401WhenStopped()
{
    if (!Thread2401) return;
    std::unique_ptr<TThread2401> old = std::move(Thread2401);
    old->SetModeEx(TMode::SetCurrent);
    fState.GSCurrent = 0;
    old->SetToStopEx(true);
    WaitUntilStopped(*old, 100);
    WarnIfPumpNotConfirmed(*old);
    Release(old, fLog);
}

void TInstrumentThreads::AskToStop()
{
    if (Thread2000) {
        Thread2000->SetToPauseEx(false);
        Thread2000->SetToStopEx(true);
    }
    if (Thread2401) {
        Thread2401->SetModeEx(TMode::SetCurrent);
        fState.GSCurrent = 0;
        Thread2401->SetToStopEx(true);
    }
}

void TInstrumentThreads::StopAndRelease()
{
    if (Thread2000) {
        Thread2000->SetToPauseEx(false);
        Thread2000->SetToStopEx(true);
    }
    ReleaseThread2401WhenStopped();
    ReleaseThread2000WhenStopped();
}

} // namespace oxtiva
