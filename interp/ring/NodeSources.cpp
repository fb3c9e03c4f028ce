#include "interp/ring/NodeSources.h"

#include <algorithm>

#include "interp/ring/LongAndLevel.h"

namespace ring {
namespace {
// Nodes that go straight to the exact list after a nearby search failed,
// whatever the exact list then suggests: a failed attempt costs about what
// a success saves, and some inputs (extreme scales) make every attempt fail.
constexpr int32_t nodesToSkipNearby = 2;
// Radii a nearby search tries, each at least twice the one before.
constexpr int nearbyAttempts = 4;
} // namespace

bool NearbySource::decide(double px, double py, Outcome& node, double& radius, Hints& hints)
{
    if (hints.nearby.pause > 0) {
        --hints.nearby.pause;
        return false;
    }
    if (!hints.nearby.suggested)
        return false;
    if (searchWithin(px, py, node, radius, hints))
        return true;
    hints.nearby.pause = nodesToSkipNearby;
    return false;
}

bool NearbySource::searchWithin(double px, double py, Outcome& node, double& radius, Hints& hints)
{
    radius = hints.nearby.radius;
    for (int attempt = 0; attempt < nearbyAttempts; ++attempt) {
        if (!index.findWithin(px, py, radius, maxCandidates, hints.nodeQueries, list.found(), hiddenLong))
            return false;
        list.setInRankOrder(false);
        list.load(px, py, Coverage::nearbyPart);
        int32_t decidingRing = 0;
        if (!procedure.searchBoth(list, px, py, candidateRings, node, decidingRing))
            return false;
        // A segment beyond the radius cannot be cut up to the deciding ring
        // (one ring of room for the rounded bound), so it cannot change the
        // outcome, whether or not it is among the 250 candidates.
        if (longAndLevel.hiddenEarliestRing(px, py, radius, true, hiddenLong) > decidingRing + 1.0) {
            hints.nearby.radius = bounds.nextNodeRadius(decidingRing);
            return true;
        }
        radius = std::max(2.0 * radius, bounds.radiusFor(decidingRing));
    }
    return false;
}

void ExactListSource::decide(double px, double py, Outcome& node, double& listReach, Hints& hints)
{
    list.setInRankOrder(index.findNearestUnordered(px, py, maxCandidates, hints.nodeQueries, list.found()));
    list.load(px, py, Coverage::exactList);
    int32_t decidingRing = 0;
    procedure.searchBoth(list, px, py, candidateRings, node, decidingRing);
    expectNearby(decidingRing, hints.nearby);
    listReach = list.candidates().farthest();
}

// Neighbouring nodes are decided at nearly the same ring. When the exact
// list's farthest candidate lies beyond the radius that would have decided
// this node, the next node will likely be decided nearby; otherwise a
// nearby search would only find too many segments and be wasted.
void ExactListSource::expectNearby(int32_t decidingRing, Hints::Nearby& hints) const
{
    if (list.candidates().size() < maxCandidates) {
        hints.suggested = true;
        return;
    }
    const double radius = bounds.nextNodeRadius(decidingRing);
    hints.suggested = radius < list.candidates().farthest();
    if (hints.suggested)
        hints.radius = radius;
}
} // namespace ring
