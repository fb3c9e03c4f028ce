#include "interp/ring/OpenArea.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interp/ring/LongAndLevel.h"

namespace ring {
namespace {
// An open node uses the segments gathered for the open nodes around it
// when the open node before lay within this many ring steps; they are
// gathered for the nodes within the larger of this many steps and a share
// of the reach the wider search needs.
constexpr double openNeighbourSteps = 64.0;
constexpr double openHalfSideSteps = 16.0;
constexpr double openHalfSideShare = 0.05;
// The nodes come row by row: the centre lies this share of the half side
// ahead of the node that gathers, where the nodes that follow lie.
constexpr double openAhead = 0.75;

// Every segment is a candidate of the wider search.
const auto allCandidates = [](int32_t, double) { return true; };
} // namespace

OpenArea::OpenArea(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                   const LongAndLevel& longAndLevel, const Procedure& procedure)
    : table(table), index(index), bounds(bounds), longAndLevel(longAndLevel), procedure(procedure),
      list(table, index, bounds, BandSlack::widerRings)
{}

void OpenArea::placeNode(double px, double py)
{
    offsetX = px - cx;
    offsetY = py - cy;
    offset = std::hypot(offsetX, offsetY);
}

// Such nodes lie in the middle of a broad valley floor, and would
// otherwise each rank their 250 candidates only to find none cut: no
// segment gathered lies within the rings, nor can one left out (one ring
// of room for the rounded bounds).
bool OpenArea::nothingWithinCandidateRings(double px, double py, double& listReach, Hints& hints)
{
    if (!usable || !(std::hypot(px - cx, py - cy) <= halfSide))
        return false;
    placeNode(px, py);
    const double rings = (firstSearchRings + 2.0 * ringRoom) * bounds.step();
    for (const Entry& entry : entries) {
        if (entry.bucket > firstSearchRings + 1)
            break;
        if (!(lowerBound(entry) > rings))
            return false;
    }
    if (!(hiddenRing(px, py) > firstSearchRings + 1.0))
        return false;
    listReach = reach - offset;
    // Its neighbours are likely open as well: the squares that follow need
    // no nearby gathering.
    ++hints.square.listsNeeded;
    return true;
}

bool OpenArea::search(double px, double py, const Outcome& open, const RingLimits& rings, int32_t bucketCap,
                      Outcome& wider, Hints& hints)
{
    Hints::Open& before = hints.open;
    const double step = std::hypot(px - before.lastX, py - before.lastY);
    before.lastX = px;
    before.lastY = py;
    // The reach the node before needed; none when it needed every segment.
    const double widerRadius = hints.widerRadius;
    if (!before.wanted || !(widerRadius > 0.0) || !bounds.trusted() ||
        !(step <= openNeighbourSteps * bounds.step()))
        return false;
    if (!usable || !(std::hypot(px - cx, py - cy) <= halfSide)) {
        // Never more than half the node's own reach: where the rings end
        // near (coarse cells, contours close by), gathering for the
        // neighbours as well would cost more than each searching alone.
        const double side = std::min(
            std::max(openHalfSideSteps * bounds.step(), openHalfSideShare * widerRadius), 0.5 * widerRadius);
        if (!(side >= openHalfSideSteps * bounds.step()))
            return false;
        gather(px + openAhead * side, py, side, widerRadius + 2.0 * side, rings, bucketCap,
               hints.gatherQueries);
        if (!usable)
            return false;
        before.firstWinner = -1;
        before.secondWinner = -1;
    }
    list.beginNode(-1);
    placeNode(px, py);
    // The open node before was decided at nearly the same rings.
    const int32_t nearBy = static_cast<int32_t>(std::min(step * bounds.inverseStep() + 2.0, 1e6));
    const RingLimits hint{before.firstRing > 0 ? before.firstRing + nearBy : 0,
                          before.secondRing > 0 ? before.secondRing + nearBy : 0};
    firstWinner = before.firstWinner;
    secondWinner = before.secondWinner;
    bool decided = false;
    int32_t ring = 0;
    wider = procedure.searchOpenNode(*this, px, py, open, rings, decided, ring, hint);
    before.firstWinner = firstWinner;
    before.secondWinner = secondWinner;
    const double hidden = hiddenRing(px, py);
    if (decided && hidden >= 0.0 && hidden > ring + 1.0) {
        hints.widerRadius = bounds.nextNodeRadius(ring);
        return true;
    }
    // Too small for this node, and likely for the next: gathered afresh,
    // for a reach the node's own search suggests.
    usable = false;
    return false;
}

// Gathers every segment whose nearer end point lies within `radius` of
// (cx, cy), and the long ones beyond it that the rings may reach from
// within halfSide of it, ordered by a bound that holds for every node there.
void OpenArea::gather(double centreX, double centreY, double side, double radius, const RingLimits& rings,
                      int32_t bucketCap, SegmentIndex::Search& queries)
{
    usable = false;
    if (!std::isfinite(centreX) || !std::isfinite(centreY) || !(radius >= 0.0) || !std::isfinite(radius))
        return;
    std::vector<SegmentIndex::Neighbour>& found = list.found();
    if (!index.findWithin(centreX, centreY, radius, std::numeric_limits<int32_t>::max(), queries, found,
                          hiddenLong))
        return;
    cx = centreX;
    cy = centreY;
    halfSide = side;
    reach = radius;
    cellsBeyond = found.size() + hiddenLong.size() < static_cast<size_t>(table.n);
    // Long segments beyond the reach that a ring may cut from some node of
    // the area are loaded; the others count as hidden.
    const double margin = roundingRoom * (radius + side + std::fabs(cx) + std::fabs(cy));
    const double lastRing = std::max(rings.first, rings.second) + 2.0;
    const auto reachable = [this, side, margin, lastRing](const SegmentIndex::Neighbour& far) {
        return !(longAndLevel.longSegmentRing(far, cx, cy, side + margin) > lastRing);
    };
    const auto firstOutOfReach = std::partition(hiddenLong.begin(), hiddenLong.end(), reachable);
    found.insert(found.end(), hiddenLong.begin(), firstOutOfReach);
    hiddenLong.erase(hiddenLong.begin(), firstOutOfReach);
    list.orderForRegion(cx, cy, side, bucketCap, nullptr);
    const CandidateList& loaded = list.candidates();
    const size_t count = loaded.nearest.size();
    entries.resize(count);
    for (size_t c = 0; c < count; ++c) {
        const int32_t k = static_cast<int32_t>(c);
        const double distance = std::sqrt(RingBounds::nearestPointSquared(loaded.geometry(k), cx, cy));
        const double dx = loaded.x2[c] - loaded.x1[c];
        const double dy = loaded.y2[c] - loaded.y1[c];
        const double foot = std::clamp(-((loaded.x1[c] - cx) * dx + (loaded.y1[c] - cy) * dy) *
                                           (loaded.inverseLength[c] * loaded.inverseLength[c]),
                                       0.0, 1.0);
        // No bound where the centre lies on the segment or so near it that
        // the rounding of the direction towards it would matter (or values
        // are not finite): not a number rules nothing out.
        const bool bounded = distance >= 1e-6 * (std::fabs(cx) + std::fabs(cy) + radius) &&
                             std::isfinite(distance) && std::isfinite(loaded.length[c]);
        Entry& entry = entries[c];
        // The rounded direction leans by at most 1e-9 (see lowerBound): the
        // points of the segment, up to D and its length from C, may lie that
        // share of their distance nearer than D along it. The slack bound is
        // not a number where the area has no bound.
        entry.nearest = bounded
                            ? distance - margin - 1e-8 * (distance + loaded.length[c]) - list.slackBoundOf(k)
                            : std::numeric_limits<double>::quiet_NaN();
        entry.towardsX = bounded ? (loaded.x1[c] + foot * dx - cx) / distance : 0.0;
        entry.towardsY = bounded ? (loaded.y1[c] + foot * dy - cy) / distance : 0.0;
        entry.height = loaded.height[c];
        entry.bucket = loaded.bucketOf[c];
    }
    usable = true;
}

// A lower bound, for the node being searched, of the distance of a
// candidate's nearest point less the slack of the cut test, from what the
// gathering worked out once. N being the segment's point nearest to the
// centre C, at distance D, and u the unit vector from C towards N, the
// whole segment lies where (X - C).u >= D (the line through N square to u
// supports it), so for the node P = C + o, |X - P| >= (X - P).u >= D - o.u.
// The direction was rounded by a few units in the last place of the
// coordinates over D, at most 1e-9 (D is never that much smaller); room
// for ten times that. Not a number where the gathering has no bound.
inline double OpenArea::lowerBound(const Entry& entry) const
{
    return entry.nearest - (offsetX * entry.towardsX + offsetY * entry.towardsY) - 1e-8 * offset;
}

// The lowest first ring that a segment left out of the gathering can be
// cut by from the node (negative when not trusted): its distance from the
// node is at least that from the centre less the node's offset.
double OpenArea::hiddenRing(double px, double py) const
{
    const double nodeOffset = std::hypot(px - cx, py - cy);
    const double margin = roundingRoom * (reach + nodeOffset + std::fabs(cx) + std::fabs(cy));
    double hidden = std::numeric_limits<double>::infinity();
    if (cellsBeyond) {
        const double radius = reach - nodeOffset - margin;
        if (!(radius > 0.0 && 2.0 * (radius + bounds.longestInCells()) <= 1e6 * bounds.step()))
            return -1.0;
        hidden = bounds.ringBound(radius, bounds.longestInCells());
    }
    for (const SegmentIndex::Neighbour& far : hiddenLong) {
        const double bound = longAndLevel.longSegmentRing(far, cx, cy, nodeOffset + margin);
        if (std::isnan(bound))
            return -1.0;
        hidden = std::min(hidden, bound);
    }
    return hidden >= 0.0 ? hidden : -1.0; // also when not a number
}

// The first cut over the gathering, whose candidates lie in the order of
// the walk. The candidate that gave the open node before its cut goes
// first: it is likely cut about as early for this one, and its cut rules
// most others out at the cost of lowerBound. Any candidate may go first:
// the best is the first in the order ring, height index, rank all the same.
Cut OpenArea::firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight)
{
    Cut best{0, -1};
    int32_t& lastWinner = skipFirstHeight ? secondWinner : firstWinner;
    if (lastWinner >= 0 && !(skipFirstHeight && entries[lastWinner].height == firstHeight))
        list.tryCandidate(lastWinner, px, py, rings, best, allCandidates);
    const double step = bounds.step();
    const auto reachFor = [step](int32_t ring) { return (ring + 2.0 * ringRoom) * step; };
    double within = reachFor(best.ring != 0 ? best.ring : rings);
    if (skipFirstHeight)
        list.walkOtherHeights(firstHeight);
    const auto count = static_cast<int32_t>(entries.size());
    for (int32_t k = 0;; ++k) {
        const int32_t c = skipFirstHeight ? list.otherHeight(k) : k < count ? k : -1;
        if (c < 0)
            break;
        const Entry& entry = entries[c];
        if (best.ring != 0 && entry.bucket > best.ring)
            break;
        const double bound = lowerBound(entry);
        if (bound > within)
            continue;
        // Worked out for the node from that bound: its distance for the
        // rank, and as its earliest ring the ring of the bound.
        if (!list.workedOut(c)) {
            const double lowest = bound * bounds.inverseStep();
            list.setWorkedOut(c, list.nearerEndDistance(c, px, py), lowest >= 0.0 ? lowest : 0.0); // also NaN
        }
        const int32_t before = best.ring;
        list.tryCandidate(c, px, py, rings, best, allCandidates);
        if (best.ring != before)
            within = reachFor(best.ring);
    }
    if (best.ring != 0)
        lastWinner = best.candidate;
    return best;
}

bool OpenArea::crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                                   int32_t secondRing)
{
    return list.crossesFirstContour(px, py, Ix, Iy, firstHeight, secondRing, allCandidates);
}
} // namespace ring
