#include "interp/RingSearch.h"

#include <algorithm>
#include <cmath>

using ring::Source;

namespace {
// Coordinates beyond this in magnitude take no part in the reach of the
// wider search (see farthestEndPoint).
constexpr double largestCoordinate = 1e60;

// How many nodes of a square must need their exact lists before the nodes
// of the next square are expected to need theirs.
constexpr int32_t listNeededToExpectIt = 4;
} // namespace

RingSearch::Shared::Shared(const SegmentTable& table, const SegmentIndex& index, double buffer,
                           double maxDistance, const ring::Options& options)
    : table(table), index(index), options(options), bounds(buffer, index.longestInCells()),
      maxDistance(std::isnan(maxDistance) ? std::numeric_limits<double>::infinity() : maxDistance),
      firstLimitRing(bounds.ringPast(this->maxDistance)),
      secondLimitRing(bounds.ringPast(1.5 * this->maxDistance)),
      longAndLevel(table, index, bounds, options.longAndLevel), tinyScale(table, bounds)
{
    boxMinX = boxMinY = std::numeric_limits<double>::infinity();
    boxMaxX = boxMaxY = -std::numeric_limits<double>::infinity();
    oneHeight = true;
    for (int32_t s = 0; s < table.n; ++s) {
        oneHeight = oneHeight && table.height[s] == table.height[0];
        const double x1 = table.x1[s], y1 = table.y1[s], x2 = table.x2[s], y2 = table.y2[s];
        if (!(std::fabs(x1) <= largestCoordinate && std::fabs(y1) <= largestCoordinate &&
              std::fabs(x2) <= largestCoordinate && std::fabs(y2) <= largestCoordinate))
            continue;
        boxMinX = std::min({boxMinX, x1, x2});
        boxMinY = std::min({boxMinY, y1, y2});
        boxMaxX = std::max({boxMaxX, x1, x2});
        boxMaxY = std::max({boxMaxY, y1, y2});
    }
}

RingSearch::RingSearch(const Shared& shared)
    : shared(shared), table(shared.table), options(shared.options), bounds(shared.bounds),
      procedure(bounds, shared.longAndLevel),
      squareGathering(table, shared.index, bounds, shared.longAndLevel, procedure),
      squareExactList(table, shared.index, bounds, procedure),
      nearby(table, shared.index, bounds, shared.longAndLevel, procedure),
      exactList(table, shared.index, bounds, procedure),
      openArea(table, shared.index, bounds, shared.longAndLevel, procedure),
      wider(table, shared.index, bounds, shared.longAndLevel, procedure), hints(bounds)
{}

RingSearch::Outcome RingSearch::interpolate(double px, double py)
{
    if (!options.keepHints)
        hints = ring::Hints(bounds);
    Outcome node;
    // No ring cuts anything, among the candidates or beyond.
    if (options.tinyScale && shared.tinyScale.nothingCut(px, py)) {
        decided.add(Source::tinyScale);
        limitDistance(node);
        return node;
    }
    double listReach = 0.0;
    const bool finalWithinCandidateRings = searchWithCandidates(px, py, node, listReach);
    if (node.nodeState <= 1 && table.n > 0) {
        // Within the candidates' 200 and 300 rings the wider search can only
        // find what they found, when they held every segment those rings can
        // reach; beyond them it goes on only where a segment lies farther:
        // for a node in state 0 beyond the first search's rings (without a
        // first contour it never starts the second), in state 1 beyond the
        // second's.
        const ring::RingLimits rings = widerRings(px, py);
        const bool widerRingsReachFarther =
            node.nodeState == 0 ? rings.first > firstSearchRings : rings.second > secondSearchRings;
        const bool everySegmentSearched = finalWithinCandidateRings || table.n <= maxCandidates;
        if (widerRingsReachFarther || !everySegmentSearched)
            searchWider(px, py, node, listReach, rings);
    }
    limitDistance(node);
    return node;
}

// The searches over the node's 250 candidates, which decide its state: the
// sources from the cheapest to the exact list. True when the candidates
// held every segment that the rings up to 200 and 300 can cut;
// `listReach` receives how far from the node the segments searched reach.
bool RingSearch::searchWithCandidates(double px, double py, Outcome& node, double& listReach)
{
    if (options.openAreas && openArea.nothingWithinCandidateRings(px, py, listReach, hints)) {
        decided.add(Source::nothingWithinReach);
        return true;
    }
    // Once a node of the square needed its exact list, its neighbours
    // likely need theirs as well.
    if (options.squareGathering && !hints.square.listWanted &&
        squareGathering.decide(square, squareNodes, px, py, node, hints.square)) {
        decided.add(Source::squareGathering);
        listReach = squareGathering.memberReach();
        return true;
    }
    if (options.squareExactList &&
        squareExactList.decide(square, squareNodes, px, py, node, listReach, hints)) {
        decided.add(Source::squareExactList);
        return false;
    }
    if (options.nearby && nearby.decide(px, py, node, listReach, hints)) {
        decided.add(Source::nearby);
        return true;
    }
    exactList.decide(px, py, node, listReach, hints);
    decided.add(Source::exactList);
    return false;
}

// Searches a node that the 250 candidates left open once more, with every
// segment of the table as a candidate and the rings given: both searches
// for a node in state 0, the second one only in state 1, whose first
// contour stays. Sets the first contour (state 0) and the second one with
// the height where the wider search finds them; the state stays.
// `listReach`, how far the candidates reached, is where the search starts.
void RingSearch::searchWider(double px, double py, Outcome& node, double listReach,
                             const ring::RingLimits& rings)
{
    // A first height that is not a number cannot be bracketed by any segment,
    // nor can any height where every segment has it.
    const bool unbracketable =
        std::isnan(node.firstHeight) || (shared.oneHeight && node.firstHeight == table.height[0]);
    if (node.nodeState == 1 && unbracketable)
        return;
    // Buckets for the rings the search may go to, so that it can still stop
    // at the first bucket beyond the best cut.
    const int32_t lastRing = std::max(rings.first, rings.second);
    const int32_t bucketCap = std::clamp(lastRing + 2, ring::lastBucket, ring::mostBuckets);
    Outcome outcome;
    if (options.openAreas && openArea.search(px, py, node, rings, bucketCap, outcome, hints)) {
        decided.add(Source::openArea);
    } else {
        // The last ring either search may end at bounds the radius worth
        // trying; the node before, if it was open too, suggests where this
        // one ends.
        const double startRadius =
            std::min(hints.widerRadius > 0.0 ? hints.widerRadius : listReach, bounds.radiusFor(lastRing));
        if (options.widerRadius &&
            wider.withinGrowingRadius(px, py, node, rings, bucketCap, startRadius, outcome, hints)) {
            decided.add(Source::widerRadius);
        } else {
            wider.everySegment(px, py, node, rings, bucketCap, outcome, hints);
            decided.add(Source::everySegment);
        }
    }
    hints.open.firstRing = node.nodeState == 0 ? outcome.firstRing : 0;
    hints.open.secondRing = outcome.secondRing;
    // Where the wider searches end within the candidates' rings, each node
    // gathers what it needs cheaply enough on its own; an open area pays
    // only for the searches that go beyond them.
    const bool firstBeyond =
        node.nodeState == 0 && (outcome.firstRing == 0 || outcome.firstRing > firstSearchRings);
    const bool secondBeyond =
        outcome.nodeState >= 1 && (outcome.secondRing == 0 || outcome.secondRing > secondSearchRings);
    hints.open.wanted = firstBeyond || secondBeyond;
    if (node.nodeState == 0 && outcome.nodeState >= 1) {
        node.firstRing = outcome.firstRing;
        node.firstHeight = outcome.firstHeight;
    }
    if (outcome.nodeState >= 2) {
        node.secondRing = outcome.secondRing;
        node.secondHeight = outcome.secondHeight;
        node.nodeHeight = outcome.nodeHeight;
        node.completed = true;
    }
}

// A node beyond the largest distance keeps its rings but gets no height.
void RingSearch::limitDistance(Outcome& node) const
{
    if (node.firstRing * bounds.step() > shared.maxDistance ||
        node.secondRing * bounds.step() > 1.5 * shared.maxDistance) {
        node.nodeHeight = std::numeric_limits<double>::quiet_NaN();
        node.completed = false;
    }
}

// The rings of the wider search: on past 200 and 300 up to the first ring
// that passes the farthest corner of the box around the end points, beyond
// which no ring cuts a segment, and with a largest distance no farther than
// the first ring beyond it. Rings that do not grow (a step that is not a
// positive number) reach no farther than 200 and 300.
ring::RingLimits RingSearch::widerRings(double px, double py) const
{
    if (!(bounds.step() > 0.0 && std::isfinite(bounds.step())))
        return ring::candidateRings;
    const int32_t farthest = bounds.ringPast(farthestEndPoint(px, py));
    return {std::max(firstSearchRings, std::min(farthest, shared.firstLimitRing)),
            std::max(secondSearchRings, std::min(farthest, shared.secondLimitRing))};
}

// A bound from above of the distance from the node to the farthest end
// point: that of the box's farthest corner, with room for its rounding.
// Segments with a coordinate beyond largestCoordinate are left out of the
// box (their cut test no longer follows the geometry, and they would make
// the rings of every search that finds nothing run to the largest ring);
// so is a node there, for which the rings stop at 200 and 300.
double RingSearch::farthestEndPoint(double px, double py) const
{
    if (!(std::fabs(px) <= largestCoordinate && std::fabs(py) <= largestCoordinate))
        return std::numeric_limits<double>::quiet_NaN();
    if (!(shared.boxMinX <= shared.boxMaxX))
        return 0.0;
    const double dx = std::max(std::fabs(px - shared.boxMinX), std::fabs(px - shared.boxMaxX));
    const double dy = std::max(std::fabs(py - shared.boxMinY), std::fabs(py - shared.boxMaxY));
    return std::hypot(dx, dy) * (1.0 + 1e-12);
}

void RingSearch::setArea(double xmin, double ymin, double xmax, double ymax)
{
    setArea(xmin, ymin, xmax, ymax, nullptr, nullptr, 0);
}

// The square's sources gather for its nodes here: its gathering now, the
// exact lists when a node first needs them.
void RingSearch::setArea(double xmin, double ymin, double xmax, double ymax, const double* nodeX,
                         const double* nodeY, int32_t nodes)
{
    squareNodes.count = 0;
    if (nodes > 0 && nodes <= NodeBatch::maxLanes && NodeBatch::lanesPerVector() >= 4) {
        // Lanes beyond the nodes repeat the first one: they are worked out
        // along with the others and never read.
        for (int32_t k = 0; k < NodeBatch::maxLanes; ++k) {
            squareNodes.x[k] = nodeX[k < nodes ? k : 0];
            squareNodes.y[k] = nodeY[k < nodes ? k : 0];
        }
        squareNodes.count = nodes;
    }
    square.usable = false;
    square.place(xmin, ymin, xmax, ymax);
    squareGathering.forget();
    squareExactList.forget();
    const int32_t suggestedRing = hints.square.widestRing;
    hints.square.widestRing = 0;
    hints.square.listWanted = false;
    const bool listExpected = hints.square.listsNeeded >= listNeededToExpectIt;
    hints.square.listsNeeded = 0;
    if (table.n == 0 || !bounds.trusted() || !std::isfinite(square.cx) || !std::isfinite(square.cy) ||
        !std::isfinite(square.halfDiagonal))
        return;
    if (!options.squareGathering || (listExpected && table.n > maxCandidates)) {
        // Several nodes of the square before needed their exact lists: their
        // neighbours here likely need theirs as well, so the gathering is
        // left out.
        square.usable = true;
        hints.square.listWanted = true;
        return;
    }
    square.usable = squareGathering.gather(square, squareNodes, suggestedRing, hints);
}
