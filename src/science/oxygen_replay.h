#pragma once

#include "records/whole_file.h"
#include "science/oxygen_file.h"
#include "science/oxygen_history.h"
#include "science/oxygen_journal.h"

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace oxtiva
{

// The balance files written from a run's balance events without holding the run: the
// events are gone through twice. The first time (TBalanceReplayPlan) takes only what is
// small: the constants as they stood in the end, the run's start, and where each completed
// step looks back to. The second time (TStreamedOxygenFiles) books each point with those
// constants and writes its row at once, keeping only the records a step still to come
// looks at. A history that was given the same events holds the same rows: a change from
// now on leaves the points before it as they were, and one that replays the run books
// every point with the newest constants, so booking each point once with the final
// constants gives each the b the history shows.
class TBalanceReplayPlan
{
  public:
    void Add(const TBalanceEvent& aEvent);

    // Whether the first event set the constants: the events then hold the whole run.
    bool StartsWithConstants() const { return fStartsWithConstants; }
    std::size_t Points() const { return fPoints; }
    double RunStartDays() const { return fRunStartDays; }
    const TConstantsHistory& Constants() const { return fConstants.ConstantsHistory(); }
    // For each completed step still to come from the mark with index aMark on, the
    // earliest time of a record it looks at (+infinity after the last).
    double KeepFromS(std::size_t aMark) const;

  private:
    TOxygenHistory fConstants; // never given a point
    bool fAnyEvent = false;
    bool fStartsWithConstants = false;
    std::size_t fPoints = 0;
    double fLastTimeS = 0;
    std::size_t fFloor = 0; // the first record a step marked next may start at
    double fFloorTimeS = 0;
    double fRunStartDays = 0;
    std::vector<double> fKeepFromS; // by mark; made the earliest of those after it by KeepFromS
    mutable bool fSuffixTaken = false;
    mutable std::vector<double> fSuffixMin;
};

class TStreamedOxygenFiles
{
  public:
    // aAbout: the sample, the time saved and the data file's name; the plan gives the run's
    // start and the constants. The oxygen file's bytes go to aOxygenSink in pieces.
    TStreamedOxygenFiles(const TBalanceReplayPlan& aPlan, const TOxygenFileContent& aAbout,
                         TPieceSink aOxygenSink);
    // False once the sink refused a piece.
    bool Add(const TBalanceEvent& aEvent);
    bool Finish();
    const QByteArray& IsothermFile() const { return fIsotherm; }

  private:
    bool Flush(qsizetype aAtLeast);
    void LetGo();

    const TBalanceReplayPlan& fPlan;
    TOxygenHistory fHistory;
    TOxygenFileContent fContent;
    TPieceSink fSink;
    QByteArray fOut;
    QByteArray fIsotherm;
    std::size_t fPeriod = 0;
    std::size_t fMarks = 0;
    std::size_t fKeepFrom = 0; // the records before it are let go of
    bool fFailed = false;
};

} // namespace oxtiva
