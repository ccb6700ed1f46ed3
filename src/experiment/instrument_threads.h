#pragma once

#include "control/shared_state.h"
#include "records/logging.h"

#include <QObject>
#include <QString>

#include <memory>

namespace oxtiva
{

class TThread2000;
class TThread2401;

// The two instrument threads while they exist, and their ending. A validation starts a
// thread and hands it over here; the control cycle asks both to stop in the exit state and
// frees each once it reports that it has stopped.
class TInstrumentThreads : public QObject
{
    Q_OBJECT

  public:
    TInstrumentThreads(TSharedState& state, std::shared_ptr<TLogDestination> log,
                       QObject* parent = nullptr);
    ~TInstrumentThreads() override;

    std::unique_ptr<TThread2000> Thread2000;
    std::unique_ptr<TThread2401> Thread2401;

    // Frees a thread that has reported that it stopped.
    void ReleaseThread2000();
    void ReleaseThread2401();
    // Stops a running thread, serving the events while it winds down, and frees it; the
    // pump is asked for 0 A first.
    void ReleaseThread2000WhenStopped();
    void ReleaseThread2401WhenStopped();
    // Asks both running threads to stop, the pump at 0 A, without waiting.
    void AskToStop();
    // Stops both, the multimeter winding down while the pump is taken to 0 A, and frees them.
    void StopAndRelease();
    bool AnyRunning() const { return Thread2000 || Thread2401; }

  signals:
    // The pump thread ended without the instrument confirming its last source command:
    // the pump may still be driven. Logged already; whoever watches tells the operator.
    void PumpNotConfirmed(const QString& text);

  private:
    void WarnIfPumpNotConfirmed(const TThread2401& thread);

    TSharedState& fState;
    TLogger fLog{QStringLiteral("Form"), true};
};

// Sleeps while the events (and so the threads' hand-overs) keep being served.
void WaitServingEvents(int milliseconds);

// However an instrument misbehaves, stopping its thread never waits longer than this.
inline constexpr int ThreadStopTimeoutMs = 15000;

} // namespace oxtiva
