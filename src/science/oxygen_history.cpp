/*
 * Books each point through the oxygen balance with the constants of the period at its middle, and
 * keeps every input and result. When constants change in a way that reaches booked points, every
 * result is rebuilt by replaying the inputs. fPeriod is the period of the last booked point and
 * the search start for the next; Replay resets it to 0 together with the balance. Isotherm points
 * record which records a step's mean spans, and their tails are fitted again after every replay.
 */
#include "science/oxygen_history.h"

#include <algorithm>
#include <cmath>

namespace oxtiva
{

TOxygenBalanceConstants TOxygenHistory::ConstantsFor(const TOxygenPointInput& point)
{
    // The period is taken at the point's middle: a point from 100 s to 160 s is booked at 130 s.
    fPeriod = PeriodIndexAt(fConstants, (point.StartS + point.EndS) / 2, fPeriod);
    return ConstantsOf(fConstants[fPeriod], point.CellK);
}

const TOxygenRecord& TOxygenHistory::Add(const TOxygenPointInput& point, bool steady, int gridRow)
{
    fRecords.push_back({point, fBalance.Add(point, ConstantsFor(point)), steady, gridRow});
    return fRecords.back();
}

bool TOxygenHistory::MarkStepCompleted(int aStep, double aWindowS, double aStepStartS)
{
    if (fRecords.empty()) return false;
    const std::size_t last = fRecords.size() - 1;
    const double from = fRecords[last].Result.TimeS - aWindowS;
    std::size_t first = last;
    // Never back into the step before: its last point is where this one began.
    const std::size_t floor = fIsotherm.empty() ? 0 : fIsotherm.back().Index + 1;
    // Nor back across a pause, over which b knows nothing of the pump.
    while (first > floor && !fRecords[first].Input.AfterPause &&
           fRecords[first - 1].Result.TimeS >= from)
        --first;
    // Without the step's start, the step began where the one before it ended.
    const double stepStartS =
        std::isfinite(aStepStartS) ? aStepStartS : fRecords[std::min(floor, last)].Result.TimeS;
    fIsotherm.push_back({aStep, last, first, StepContentTail(*this, stepStartS), stepStartS});
    return true;
}

TContentSpread TOxygenHistory::Content(const TIsothermPoint& aPoint) const
{
    double sum = 0, squares = 0, pO2 = 0, cellK = 0;
    // Index is never below First, so n is at least 1.
    const double n = double(aPoint.Index - aPoint.First + 1);
    for (std::size_t i = aPoint.First; i <= aPoint.Index; ++i) {
        sum += fRecords[i].Result.b;
        pO2 += fRecords[i].Input.pO2;
        cellK += fRecords[i].Input.CellK;
    }
    const double mean = sum / n;
    for (std::size_t i = aPoint.First; i <= aPoint.Index; ++i)
        squares += (fRecords[i].Result.b - mean) * (fRecords[i].Result.b - mean);
    // The sample standard deviation divides by n - 1: b of 1.96 and 1.98 give a mean of 1.97 and a
    // spread of sqrt(0.0002) ≈ 0.0141.
    return {mean, n > 1 ? std::sqrt(squares / (n - 1)) : 0, pO2 / n, cellK / n};
}

void TOxygenHistory::SetConstants(const TOxygenBalanceConstants& constants)
{
    fConstants = OneConstantsPeriod(constants);
    Replay();
}

void TOxygenHistory::ChangeConstants(const TOxygenBalanceConstants& constants, double aFromS,
                                     double aCellK, bool aWholeRun)
{
    // Compared against the newest constants before the change is taken in.
    const bool sampleChanged = !SameSampleConstants(constants, Constants());
    oxtiva::ChangeConstants(fConstants, aFromS, constants, aCellK);
    if (aWholeRun) oxtiva::ApplyToWholeRun(fConstants);
    // A change that starts after the newest point, and leaves the sample's constants alone,
    // touches no booked point and needs no replay.
    if (aWholeRun || sampleChanged || (!fRecords.empty() && aFromS <= fRecords.back().Result.TimeS))
        Replay();
}

void TOxygenHistory::SetConstantsHistory(const TConstantsHistory& aConstants)
{
    fConstants = aConstants;
    Replay();
}

void TOxygenHistory::ApplyToWholeRun()
{
    oxtiva::ApplyToWholeRun(fConstants);
    Replay();
}

double TOxygenHistory::CurrentAlpha() const
{
    if (fRecords.empty()) return Constants().LeakAlpha;
    const TOxygenRecord& last = fRecords.back();
    return ConstantsAt(fConstants, last.Result.TimeS, last.Input.CellK).LeakAlpha;
}

void TOxygenHistory::Replay()
{
    // The balance and the period search both start over, so each record is booked again from the
    // first with its period.
    fBalance.Restart({});
    fPeriod = 0;
    for (std::size_t i = 0; i < fRecords.size(); ++i) {
        TOxygenRecord& record = fRecords.Mutable(i);
        record.Result = fBalance.Add(record.Input, ConstantsFor(record.Input));
    }
    // Each step's tail is fitted to b as it is booked now, as a step marked after the change
    // would be.
    for (TIsothermPoint& point : fIsotherm)
        point.Tail = StepContentTail(*this, point.StepStartS, point.Index);
}

double ContentDrift(const TOxygenHistory& aHistory, double aFromS, double aWindowS)
{
    // INFINITY reads as not settled, as with fewer than three points.
    if (aHistory.Empty()) return INFINITY;
    const double newest = aHistory.Last().Result.TimeS;
    const double from = std::max(aFromS, newest - aWindowS);
    double n = 0, st = 0, sb = 0, stt = 0, stb = 0;
    // Walks back from the newest record and stops at the first one older than from.
    for (std::size_t i = aHistory.Size(); i-- > 0;) {
        const TOxygenPointResult& r = aHistory.At(i).Result;
        if (r.TimeS < from) break;
        const double t = r.TimeS - newest; // small numbers keep the sums exact
        n += 1;
        st += t;
        sb += r.b;
        stt += t * t;
        stb += t * r.b;
        if (aHistory.At(i).Input.AfterPause) break; // b does not carry the pump across it
    }
    const double spread = n * stt - st * st;
    if (n < 3 || !(spread > 0)) return INFINITY;
    // The slope is in b per second; times aWindowS it is the change over the window: 1e-6 per s
    // over 600 s gives 6e-4.
    return (n * stb - st * sb) / spread * aWindowS;
}

} // namespace oxtiva
