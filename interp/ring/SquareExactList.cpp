#include "interp/ring/SquareExactList.h"

#include <algorithm>
#include <cmath>

namespace ring {
namespace {
// The most segments a square gathers for its nodes' lists.
constexpr int32_t largestGathering = 8 * maxCandidates;
} // namespace

SquareExactList::SquareExactList(const SegmentTable& table, const SegmentIndex& index,
                                 const RingBounds& bounds, const Procedure& procedure)
    : table(table), index(index), bounds(bounds), procedure(procedure),
      list(table, index, bounds, BandSlack::candidateRings)
{}

bool SquareExactList::decide(const Square& square, const SquareNodes& nodes, double px, double py,
                             Outcome& node, double& listReach, Hints& hints)
{
    if (!square.holds(px, py) || table.n <= maxCandidates)
        return false;
    hints.square.listWanted = true;
    if (!gathered)
        gather(square, nodes, hints.gatherQueries);
    if (!usable)
        return false;
    nodeX = px;
    nodeY = py;
    // Each nearer-end distance, and so the 250th of them as well, moves by
    // no more than the node's offset from the centre.
    const double offset = std::hypot(px - square.cx, py - square.cy);
    const double margin = roundingRoom * (reach + offset + std::fabs(square.cx) + std::fabs(square.cy));
    surelyInBelow = reach - offset - margin;
    surelyOutAbove = reach + offset + margin;
    zoneRanked = false;
    zoneUnranked = false;
    list.beginNode(nodes.laneOf(px, py));
    int32_t decidingRing = 0;
    const bool decided = procedure.searchBoth(*this, px, py, candidateRings, node, decidingRing);
    list.endNode();
    if (!decided || zoneUnranked)
        return false;
    // Whether segments within D of the centre, less the reach of the square,
    // would have decided it as well (see SquareGathering).
    if (node.nodeState <= 1 || bounds.radiusFor(decidingRing) + square.halfDiagonal > reach)
        ++hints.square.listsNeeded;
    listReach = reach;
    return true;
}

// Gathers the segments within D + 2h of the square's centre.
void SquareExactList::gather(const Square& square, const SquareNodes& nodes, SegmentIndex::Search& queries)
{
    gathered = true;
    usable = false;
    const double cx = square.cx;
    const double cy = square.cy;
    const double h = square.halfDiagonal;
    if (!gatherFromLastReach(cx, cy, h, queries) && !gatherAfresh(cx, cy, h, queries))
        return;
    last = {cx, cy, reach};
    list.orderForRegion(cx, cy, h, lastBucket, &nodes);
    const CandidateList& loaded = list.candidates();
    const size_t count = loaded.nearest.size();
    const double margin = roundingRoom * (reach + 2.0 * h + std::fabs(cx) + std::fabs(cy));
    sharedByAll.resize(count);
    zone.clear();
    surelyIn = 0;
    for (size_t c = 0; c < count; ++c) {
        sharedByAll[c] = loaded.nearest[c].distance < reach - 2.0 * h - margin;
        if (sharedByAll[c])
            ++surelyIn;
        else
            zone.push_back(static_cast<int32_t>(c));
    }
    if (surelyIn >= maxCandidates)
        return; // not for rounded distances
    usable = true;
}

// The room for the rounding of the distances from (cx, cy) within D + 2h.
double SquareExactList::gatheringRadius(double cx, double cy, double h) const
{
    const double margin = roundingRoom * (reach + 2.0 * h + std::fabs(cx) + std::fabs(cy));
    return reach + 2.0 * h + margin;
}

// D from the 250 nearest segments, then the segments within D + 2h; false
// when the index cannot gather them.
bool SquareExactList::gatherAfresh(double cx, double cy, double h, SegmentIndex::Search& queries)
{
    std::vector<SegmentIndex::Neighbour>& found = list.found();
    index.findNearestUnordered(cx, cy, maxCandidates, queries, found);
    reach = 0.0;
    for (const SegmentIndex::Neighbour& segment : found)
        reach = std::max(reach, segment.distance);
    return index.findWithin(cx, cy, gatheringRadius(cx, cy, h), largestGathering, queries, found, hiddenLong);
}

// The square gathered before, nearby, suggests a radius: D grows by no
// more than the distance between the centres. Where at least 250 segments
// lie within that guess, D is the 250th smallest of their distances
// whatever the guess, and one query of the index gathers them and those
// within D + 2h, which are kept: the very list gatherAfresh gives.
bool SquareExactList::gatherFromLastReach(double cx, double cy, double h, SegmentIndex::Search& queries)
{
    const double move = std::hypot(cx - last.x, cy - last.y);
    if (!(last.reach > 0.0 && move <= 8.0 * h))
        return false;
    const double guess = (last.reach + move) * (1.0 + 1e-6);
    const double margin = roundingRoom * (guess + 2.0 * h + std::fabs(cx) + std::fabs(cy));
    std::vector<SegmentIndex::Neighbour>& found = list.found();
    if (!index.findWithin(cx, cy, guess + 2.0 * h + margin, largestGathering, queries, found, hiddenLong))
        return false;
    distances.clear();
    for (const SegmentIndex::Neighbour& segment : found) {
        if (segment.distance <= guess)
            distances.push_back(segment.distance);
    }
    if (distances.size() < static_cast<size_t>(maxCandidates))
        return false;
    std::nth_element(distances.begin(), distances.begin() + (maxCandidates - 1), distances.end());
    reach = distances[maxCandidates - 1];
    const double radius = gatheringRadius(cx, cy, h);
    found.erase(
        std::remove_if(found.begin(), found.end(),
                       [radius](const SegmentIndex::Neighbour& n) { return !(n.distance <= radius); }),
        found.end());
    return true;
}

// Ranks the zone for the node: its candidates besides those every node
// shares are the nearest of the zone, up to 250 in all. Notes the last of
// them; false when the distances cannot be ranked.
bool SquareExactList::rankZone(double px, double py)
{
    const size_t wanted = static_cast<size_t>(maxCandidates - surelyIn);
    if (zone.size() < wanted)
        return false;
    ranked.clear();
    const CandidateList& loaded = list.candidates();
    for (const int32_t c : zone) {
        const double distance = list.nearerEndDistance(c, px, py);
        if (std::isnan(distance))
            return false;
        ranked.push_back({distance, loaded.nearest[c].segment, c});
    }
    const auto ranksLower = [](const SegmentIndex::Neighbour& a, const SegmentIndex::Neighbour& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.segment < b.segment);
    };
    std::nth_element(ranked.begin(), ranked.begin() + (wanted - 1), ranked.end(), ranksLower);
    lastDistance = ranked[wanted - 1].distance;
    lastSegment = ranked[wanted - 1].segment;
    return true;
}

// Whether gathered segment c, at `distance` from the node, is one of the
// node's 250 candidates.
bool SquareExactList::isNodeCandidate(int32_t c, double distance)
{
    if (sharedByAll[c])
        return true;
    // Nearer than the node's 250th nearest can be, or farther than it can be.
    if (distance < surelyInBelow)
        return true;
    if (distance > surelyOutAbove)
        return false;
    // The zone is ranked for the node only when a segment of it matters.
    if (!zoneRanked) {
        zoneRanked = true;
        zoneUnranked = !rankZone(nodeX, nodeY);
    }
    return distance < lastDistance ||
           (distance == lastDistance && list.candidates().nearest[c].segment <= lastSegment);
}

Cut SquareExactList::firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight)
{
    const auto member = [this](int32_t c, double distance) { return isNodeCandidate(c, distance); };
    if (skipFirstHeight)
        return list.firstCutAmongOtherHeights(px, py, rings, firstHeight, member);
    return list.firstCutInOrder(px, py, rings, member);
}

bool SquareExactList::crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                                          int32_t secondRing)
{
    const auto member = [this](int32_t c, double distance) { return isNodeCandidate(c, distance); };
    return list.crossesFirstContour(px, py, Ix, Iy, firstHeight, secondRing, member);
}
} // namespace ring
