#include "science/oxygen_replay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oxtiva
{

void TBalanceReplayPlan::Add(const TBalanceEvent& aEvent)
{
    if (!fAnyEvent) {
        fAnyEvent = true;
        const auto* c = std::get_if<TBalanceConstantsEvent>(&aEvent);
        fStartsWithConstants = c && c->Kind == TConstantsEventKind::Set;
    }
    if (const auto* point = std::get_if<TBalancePointEvent>(&aEvent)) {
        fLastTimeS = (point->Input.StartS + point->Input.EndS) / 2;
        if (fPoints == fFloor) fFloorTimeS = fLastTimeS;
        ++fPoints;
    } else if (const auto* step = std::get_if<TBalanceStepEvent>(&aEvent)) {
        if (fPoints == 0) return; // no isotherm point without a point
        // As MarkStepCompleted looks back: its window, and the step's tail from the step's
        // start (without one, from the first point after the step before).
        const double stepStartS = std::isfinite(step->StepStartS)
                                      ? step->StepStartS
                                      : (fFloor < fPoints ? fFloorTimeS : fLastTimeS);
        const double keep = std::min(fLastTimeS - step->WindowS, stepStartS);
        fKeepFromS.push_back(std::isnan(keep) ? -INFINITY : keep);
        fFloor = fPoints;
        fSuffixTaken = false;
    } else if (const auto* clock = std::get_if<TBalanceClockEvent>(&aEvent)) {
        fRunStartDays = clock->RunStartDays;
    } else {
        ApplyBalanceEvent(fConstants, aEvent);
    }
}

double TBalanceReplayPlan::KeepFromS(std::size_t aMark) const
{
    if (!fSuffixTaken) {
        fSuffixMin = fKeepFromS;
        for (std::size_t i = fSuffixMin.size(); i-- > 1;)
            fSuffixMin[i - 1] = std::min(fSuffixMin[i - 1], fSuffixMin[i]);
        fSuffixTaken = true;
    }
    return aMark < fSuffixMin.size() ? fSuffixMin[aMark] : INFINITY;
}

TStreamedOxygenFiles::TStreamedOxygenFiles(const TBalanceReplayPlan& aPlan,
                                           const TOxygenFileContent& aAbout,
                                           TPieceSink aOxygenSink)
    : fPlan(aPlan), fContent(aAbout), fSink(std::move(aOxygenSink))
{
    fHistory.SetConstantsHistory(aPlan.Constants());
    fContent.History = &fHistory;
    fContent.RunStartDays = aPlan.RunStartDays();
    fOut = OxygenFileHead(fContent);
    fIsotherm = IsothermFileHead(fContent);
}

bool TStreamedOxygenFiles::Add(const TBalanceEvent& aEvent)
{
    if (fFailed) return false;
    if (const auto* point = std::get_if<TBalancePointEvent>(&aEvent)) {
        AppendOxygenRow(fOut, fContent, fHistory.Add(point->Input, point->Steady, point->GridRow),
                        fPeriod);
        LetGo();
        return Flush(1 << 20);
    }
    if (const auto* step = std::get_if<TBalanceStepEvent>(&aEvent)) {
        if (!fHistory.MarkStepCompleted(step->Step, step->WindowS, step->StepStartS)) return true;
        AppendIsothermRow(fIsotherm, fContent, fHistory.Isotherm().back());
        ++fMarks;
        LetGo();
    }
    return true; // the constants and the clock are in the plan
}

bool TStreamedOxygenFiles::Finish()
{
    return Flush(0);
}

bool TStreamedOxygenFiles::Flush(qsizetype aAtLeast)
{
    if (fFailed || fOut.size() < aAtLeast) return !fFailed;
    fFailed = !fSink(fOut);
    fOut.resize(0);
    return !fFailed;
}

// A step still to come looks back to its window and its tail, and MarkStepCompleted reads
// the record just before the first it takes: the last record before that time stays.
void TStreamedOxygenFiles::LetGo()
{
    const double keepFromS = fPlan.KeepFromS(fMarks);
    const std::size_t size = fHistory.Size();
    std::size_t keep = fKeepFrom;
    while (keep + 1 < size && fHistory.At(keep + 1).Result.TimeS < keepFromS)
        ++keep;
    if (keep == fKeepFrom) return;
    fKeepFrom = keep;
    fHistory.ForgetBefore(keep);
}

} // namespace oxtiva
