#include "interp/ring/SquareGathering.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interp/ring/LongAndLevel.h"

namespace ring {
namespace {
// The most segments a square gathers. Beyond that (a dense cluster at the
// edge of the nodes' lists, say) its nodes are searched one by one, which
// costs no more than the 250 nearest segments of each.
constexpr int32_t largestGathering = 8 * maxCandidates;
} // namespace

SquareGathering::SquareGathering(const SegmentTable& table, const SegmentIndex& index,
                                 const RingBounds& bounds, const LongAndLevel& longAndLevel,
                                 const Procedure& procedure)
    : table(table), index(index), bounds(bounds), longAndLevel(longAndLevel), procedure(procedure),
      list(table, index, bounds, BandSlack::candidateRings)
{}

void SquareGathering::forget()
{
    gathered = false;
    longOnes.clear();
}

bool SquareGathering::gather(const Square& square, const SquareNodes& nodes, int32_t suggestedRing,
                             Hints& hints)
{
    const double cx = square.cx;
    const double cy = square.cy;
    const double halfDiagonal = square.halfDiagonal;
    if (table.n <= maxCandidates) {
        // Every segment is a candidate of every node.
        index.findNearestUnordered(cx, cy, table.n, hints.gatherQueries, list.found());
        memberRadius = std::numeric_limits<double>::infinity();
        hiddenRing = std::numeric_limits<double>::infinity();
    } else {
        const double reach = gatherAround(cx, cy, halfDiagonal, suggestedRing, hints);
        if (!(reach >= 0.0))
            return false;
        // Room for the rounding of the distances, each a few units in the
        // last place of the coordinates.
        const double margin = roundingRoom * (reach + halfDiagonal + std::fabs(cx) + std::fabs(cy));
        memberRadius = reach - halfDiagonal - margin;
        // As hiddenEarliestRing, for the nodes' distances to the long
        // segments left out, each at least the centre's less halfDiagonal.
        if (!(memberRadius > 0.0 && 2.0 * (memberRadius + bounds.longestInCells()) <= 1e6 * bounds.step()))
            return false;
        if (!boundHiddenLong(cx, cy, halfDiagonal + margin)) {
            // The square is still worth its exact lists, which need no
            // bound of the segments left out.
            hints.square.listWanted = true;
            return true;
        }
    }
    list.orderForRegion(cx, cy, halfDiagonal, lastBucket, &nodes);
    const CandidateList& loaded = list.candidates();
    for (int32_t c = 0; c < loaded.size(); ++c) {
        if (!(loaded.length[c] <= bounds.longestInCells()))
            longOnes.push_back(c);
    }
    gathered = true;
    return true;
}

// hiddenRing, from the cells' segments beyond memberRadius and the long
// ones left out, for every node within `offset` of (cx, cy); false when it
// is not trusted or a long segment may be cut from the first ring on.
bool SquareGathering::boundHiddenLong(double cx, double cy, double offset)
{
    hiddenRing = bounds.ringBound(memberRadius, bounds.longestInCells());
    for (const SegmentIndex::Neighbour& far : hiddenLong) {
        const double bound = longAndLevel.longSegmentRing(far, cx, cy, offset);
        if (std::isnan(bound))
            return false;
        hiddenRing = std::min(hiddenRing, bound);
    }
    return hiddenRing >= 0.0;
}

// Gathers the segments within a radius of (cx, cy) that holds no more than
// 250 segments, or else at least all within D, D being the distance of the
// 250th nearest there; returns that radius or D, negative when the index
// cannot tell. Where the nodes of the square before were decided by the
// ring `suggestedRing`, a radius that decides such nodes (grown by
// halfDiagonal) usually holds far fewer than 250 segments. Otherwise a
// square nearby suggests a radius that holds 250 segments already: D grows
// by no more than the distance between the centres.
double SquareGathering::gatherAround(double cx, double cy, double halfDiagonal, int32_t suggestedRing,
                                     Hints& hints)
{
    Hints::Square& last = hints.square;
    SegmentIndex::Search& queries = hints.gatherQueries;
    std::vector<SegmentIndex::Neighbour>& found = list.found();
    if (suggestedRing > 0) {
        const double wanted = bounds.radiusFor(suggestedRing) + halfDiagonal;
        if (index.findWithin(cx, cy, wanted, maxCandidates, queries, found, hiddenLong))
            return wanted;
    }
    const double move = std::hypot(cx - last.lastX, cy - last.lastY);
    const double guess = (last.lastReach + move) * (1.0 + 1e-6);
    const bool nearby = last.lastReach > 0.0 && move <= 8.0 * halfDiagonal;
    if (nearby && index.findWithin(cx, cy, guess, largestGathering, queries, found, hiddenLong) &&
        found.size() >= static_cast<size_t>(maxCandidates)) {
        // All segments within the guess are there, so the 250th smallest
        // distance among them is D.
        distances.clear();
        for (const SegmentIndex::Neighbour& segment : found)
            distances.push_back(segment.distance);
        std::nth_element(distances.begin(), distances.begin() + (maxCandidates - 1), distances.end());
        last.lastReach = distances[maxCandidates - 1];
    } else {
        index.findNearestUnordered(cx, cy, maxCandidates, queries, found);
        double reach = 0.0;
        for (const SegmentIndex::Neighbour& segment : found)
            reach = std::max(reach, segment.distance);
        if (!index.findWithin(cx, cy, reach, largestGathering, queries, found, hiddenLong)) {
            last.lastReach = 0.0;
            return -1.0;
        }
        last.lastReach = reach;
    }
    last.lastX = cx;
    last.lastY = cy;
    return last.lastReach;
}

bool SquareGathering::decide(const Square& square, const SquareNodes& nodes, double px, double py,
                             Outcome& node, Hints::Square& hints)
{
    if (!gathered || !square.holds(px, py))
        return false;
    // A node of the square named by setArea is searched in its lane.
    list.beginNode(nodes.laneOf(px, py));
    int32_t decidingRing = 0;
    const bool decided = procedure.searchBoth(*this, px, py, candidateRings, node, decidingRing);
    hints.widestRing = std::max(hints.widestRing, decided ? decidingRing : secondSearchRings);
    const bool final = decided && longOnesBeyond(px, py, decidingRing);
    list.endNode();
    return final;
}

// Whether no segment beyond memberRadius can be cut up to the deciding ring
// (one ring of room for the rounded bound): those of the cells and the long
// ones left out (hiddenRing), and the long ones gathered that are not the
// node's candidates.
bool SquareGathering::longOnesBeyond(double px, double py, int32_t decidingRing)
{
    const auto member = [this](int32_t, double distance) { return isMember(distance); };
    double hidden = hiddenRing;
    for (const int32_t c : longOnes) {
        if (list.earliestOf(c, px, py, member) != notLoaded)
            continue;
        const CandidateList& loaded = list.candidates();
        const SegmentIndex::EndPoints ends{loaded.x1[c], loaded.y1[c], loaded.x2[c], loaded.y2[c]};
        const double bound =
            longAndLevel.gatheredLongRing(ends, list.distanceOf(c), loaded.length[c], px, py);
        if (std::isnan(bound))
            return false;
        hidden = std::min(hidden, bound);
    }
    return hidden > decidingRing + 1.0;
}

Cut SquareGathering::firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight)
{
    const auto member = [this](int32_t, double distance) { return isMember(distance); };
    if (skipFirstHeight)
        return list.firstCutAmongOtherHeights(px, py, rings, firstHeight, member);
    return list.firstCutInOrder(px, py, rings, member);
}

bool SquareGathering::crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                                          int32_t secondRing)
{
    const auto member = [this](int32_t, double distance) { return isMember(distance); };
    return list.crossesFirstContour(px, py, Ix, Iy, firstHeight, secondRing, member);
}
} // namespace ring
