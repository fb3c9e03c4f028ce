#include "interp/ring/WiderSearch.h"

#include <algorithm>
#include <limits>

#include "interp/ring/LongAndLevel.h"

namespace ring {
namespace {
// Radii a wider search tries before it takes every segment of the table.
// The radius grows by at least a quarter each time and reaches the last
// ring within a few attempts unless the bounds are not to be trusted.
constexpr int attemptsBeforeEverySegment = 12;
} // namespace

bool WiderSearch::withinGrowingRadius(double px, double py, const Outcome& open, const RingLimits& rings,
                                      int32_t bucketCap, double startRadius, Outcome& wider, Hints& hints)
{
    double radius = startRadius;
    for (int attempt = 0; attempt < attemptsBeforeEverySegment; ++attempt) {
        int32_t decidingRing = 0;
        if (searchWithin(px, py, radius, open, rings, bucketCap, wider, decidingRing, hints.nodeQueries)) {
            hints.widerRadius = bounds.nextNodeRadius(decidingRing);
            return true;
        }
        if (decidingRing < 0)
            return false; // not to be trusted: no radius would do
        // Where the outcome found so far would be decided, but never more
        // than twice as far (an earlier cut may turn up first).
        radius = std::max(1.25 * radius, std::min(2.0 * radius, bounds.radiusFor(decidingRing)));
    }
    return false;
}

// Loading more segments than the rings can reach changes nothing, since
// every segment is a candidate of this search and they rank among
// themselves as in the whole table. True when no segment left out could
// change the outcome; false with a negative `decidingRing` when no radius
// would be trusted.
bool WiderSearch::searchWithin(double px, double py, double radius, const Outcome& open,
                               const RingLimits& rings, int32_t bucketCap, Outcome& wider,
                               int32_t& decidingRing, SegmentIndex::Search& queries)
{
    decidingRing = -1;
    std::vector<SegmentIndex::Neighbour>& found = list.found();
    if (!index.findWithin(px, py, radius, std::numeric_limits<int32_t>::max(), queries, found, hiddenLong))
        return false;
    // Whether segments of the cells lie beyond the radius: when the radius
    // holds them all, only the long ones left out can still be hidden.
    const bool cellsBeyond = found.size() + hiddenLong.size() < static_cast<size_t>(table.n);
    // Long segments left out that the rings may reach are simply added, up
    // to where the segments of the cells beyond the radius may be cut
    // (adding farther ones would not let a search end sooner); the rest
    // can be cut by no ring searched, or are counted as hidden.
    const double cellsHiddenFrom = cellsBeyond ? bounds.ringBound(radius, bounds.longestInCells())
                                               : std::numeric_limits<double>::infinity();
    const double addedUpTo = std::min(std::max(rings.first, rings.second) + 2.0,
                                      std::max(secondSearchRings + 2.0, cellsHiddenFrom));
    const auto reachable = [this, px, py, addedUpTo](const SegmentIndex::Neighbour& far) {
        return !(longAndLevel.longSegmentRing(far, px, py, 0.0) > addedUpTo);
    };
    const auto firstOutOfReach = std::partition(hiddenLong.begin(), hiddenLong.end(), reachable);
    found.insert(found.end(), hiddenLong.begin(), firstOutOfReach);
    hiddenLong.erase(hiddenLong.begin(), firstOutOfReach);
    // With the first contour known, the segments of its height take part in
    // the crossing test only; most of those gathered belong to it.
    std::vector<SegmentIndex::Neighbour>& aside = list.setAside();
    aside.clear();
    if (open.nodeState == 1) {
        const auto otherHeight = [this, &open](const SegmentIndex::Neighbour& n) {
            return table.height[n.segment] != open.firstHeight;
        };
        const auto firstAside = std::partition(found.begin(), found.end(), otherHeight);
        aside.assign(firstAside, found.end());
        found.erase(firstAside, found.end());
    }
    list.setInRankOrder(false);
    list.load(px, py, Coverage::superset, BandSlack::widerRings, bucketCap);

    bool decided = false;
    int32_t ring = 0;
    wider = procedure.searchOpenNode(list, px, py, open, rings, decided, ring);
    const double hidden = longAndLevel.hiddenEarliestRing(px, py, radius, cellsBeyond, hiddenLong);
    if (!decided || hidden < 0.0)
        return false;
    decidingRing = ring;
    return hidden > ring + 1.0;
}

void WiderSearch::everySegment(double px, double py, const Outcome& open, const RingLimits& rings,
                               int32_t bucketCap, Outcome& wider, Hints& hints)
{
    list.setInRankOrder(index.findNearestUnordered(px, py, table.n, hints.nodeQueries, list.found()));
    list.setAside().clear();
    list.load(px, py, Coverage::exactList, BandSlack::widerRings, bucketCap);
    bool decided = false;
    int32_t decidingRing = 0;
    wider = procedure.searchOpenNode(list, px, py, open, rings, decided, decidingRing);
    hints.widerRadius = 0.0;
}
} // namespace ring
