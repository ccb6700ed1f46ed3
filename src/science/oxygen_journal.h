#pragma once

#include "science/oxygen_balance.h"

#include <QStringList>

#include <optional>
#include <variant>

namespace oxtiva
{

class TOxygenHistory;

// What the window's oxygen balance is given, one event at a time, as the journal keeps it:
// replayed in order through a history they give the balance the window held, to the bit.

// A data point booked, with what the history keeps beside it.
struct TBalancePointEvent {
    TOxygenPointInput Input;
    bool Steady = false;
    int GridRow = -1;
};

// The constants: set over the whole run (SetConstants), changed by the operator
// (ChangeConstants), or the newest ones applied to the whole run (ApplyToWholeRun).
enum class TConstantsEventKind { Set, Change, WholeRun };
struct TBalanceConstantsEvent {
    TConstantsEventKind Kind = TConstantsEventKind::Set;
    TOxygenBalanceConstants Constants; // Set and Change
    double FromS = 0;                  // Change
    double CellK = 0;                  // Change: where a changed alpha was measured
    bool WholeRun = false;             // Change
};

// A step completed at the newest point (MarkStepCompleted); StepStartS not finite: from
// the end of the step before.
struct TBalanceStepEvent {
    int Step = 0;
    double WindowS = 0;
    double StepStartS = 0;
};

// The run's start as the wall clock reads it (days), which a file's times count from.
struct TBalanceClockEvent {
    double RunStartDays = 0;
};

using TBalanceEvent =
    std::variant<TBalancePointEvent, TBalanceConstantsEvent, TBalanceStepEvent, TBalanceClockEvent>;

// The event's fields for the journal, every number at full precision (NaN empty), and back;
// nothing for fields that are no such event.
QStringList BalanceEventFields(const TBalanceEvent& aEvent);
std::optional<TBalanceEvent> ParseBalanceEvent(const QStringList& aFields);

// Does to aHistory what the event records (a clock event does nothing to it).
void ApplyBalanceEvent(TOxygenHistory& aHistory, const TBalanceEvent& aEvent);

} // namespace oxtiva
