// The ring procedure over any loaded list of candidates: the first cut
// (the first contour), the first cut of another height (the second), the
// crossing test that tells interpolation from mirroring, and the height.
// Where the candidates come from is the business of the source that
// loaded them (CandidateSource below); the procedure asks it for the first
// cut over a range of rings and for the crossing test, and it says how
// much of the node's true list it holds, which decides what the procedure
// may conclude from it.
#ifndef VELMORA_INTERP_RING_PROCEDURE_H
#define VELMORA_INTERP_RING_PROCEDURE_H

#include <cstdint>
#include <limits>

#include "interp/ring/Bounds.h"
#include "interp/ring/CandidateList.h"

namespace ring {
class LongAndLevel;

// What the searches found for one node. nodeState: 0 no contour cut,
// 1 no contour of another height cut, 2 interpolated, 3 extrapolated,
// all among the 250 candidates. Values no search set keep these: ring 0,
// no height (NaN). In states 0 and 1 the wider search over every segment
// may have set the first contour (state 0) and the second contour with
// the node's height; `completed` then says that it found a second one.
struct Outcome
{
    int32_t nodeState = 0;
    int32_t firstRing = 0;
    double firstHeight = std::numeric_limits<double>::quiet_NaN();
    int32_t secondRing = 0;
    double secondHeight = std::numeric_limits<double>::quiet_NaN();
    double nodeHeight = std::numeric_limits<double>::quiet_NaN();
    bool completed = false;
};

// The last ring of the first and of the second search.
struct RingLimits
{
    int32_t first;
    int32_t second;
};
constexpr RingLimits candidateRings{firstSearchRings, secondSearchRings};

// How much of the segments that matter a loaded list holds:
// exactList - the node's candidates, no more and no fewer;
// nearbyPart - the first ones of the node's 250 candidates;
// squareList - the node's candidates, taken from a square's segments, whose
//              crossing test looks only at those that can lie near the
//              piece it tests;
// superset - every segment that the rings searched can cut, and possibly
//            more, for a search where every segment is a candidate.
enum class Coverage
{
    exactList,
    nearbyPart,
    squareList,
    superset
};

// What every source of candidates answers, once it has loaded them for
// the node at (px, py).
class CandidateSource
{
public:
    // The first cut in the order ring number, height index, rank, over
    // rings 1 to `rings`, optionally among the candidates of another height
    // than `firstHeight` only.
    virtual Cut firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight) = 0;
    // Whether the straight piece from the node to I, the cut point of the
    // second contour on ring `secondRing`, crosses a candidate of the first
    // height.
    virtual bool crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                                     int32_t secondRing) = 0;
    virtual const CandidateList& candidates() const = 0;
    virtual Coverage coverage() const = 0;

protected:
    ~CandidateSource() = default;
};

class Procedure
{
public:
    Procedure(const RingBounds& bounds, const LongAndLevel& longAndLevel)
        : bounds(bounds), longAndLevel(longAndLevel)
    {}

    // Runs both searches over the candidates loaded into `node`.
    // `decidingRing` receives the last ring the outcome depends on: a
    // segment first cut beyond it could not have changed the outcome. False
    // when segments that were not loaded might still change it whatever
    // their rings (see searchSecond). `hint`: where the cuts likely lie.
    bool searchBoth(CandidateSource& source, double px, double py, const RingLimits& rings, Outcome& node,
                    int32_t& decidingRing, const RingLimits& hint = {0, 0}) const;

    // The second search, for a node whose first contour is known (state
    // 1); sets the second contour and the height.
    bool searchSecond(CandidateSource& source, double px, double py, int32_t rings, Outcome& node,
                      int32_t& decidingRing, int32_t hint = 0) const;

    // The searches of a node that its 250 candidates left open (`open`),
    // run again over other candidates: both for state 0, the second only
    // for state 1, whose first contour stays.
    Outcome searchOpenNode(CandidateSource& source, double px, double py, const Outcome& open,
                           const RingLimits& rings, bool& decided, int32_t& decidingRing,
                           const RingLimits& hint = {0, 0}) const;

private:
    Cut firstCut(CandidateSource& source, double px, double py, int32_t rings, bool skipFirstHeight,
                 double firstHeight, int32_t hint) const;

    const RingBounds& bounds;
    const LongAndLevel& longAndLevel;
};
} // namespace ring

#endif
