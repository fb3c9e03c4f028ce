#include "interp/ring/GatheredList.h"

#include <numeric>

namespace ring {
namespace {
// The rings a lane's first cut is looked for in at once; nearly always the
// first ring of the band cuts, and the rest go on one by one.
constexpr int32_t laneCutRounds = 4;

} // namespace

void GatheredList::orderForRegion(double cx, double cy, double reach, int32_t bucketCap,
                                  const SquareNodes* squareNodes)
{
    const size_t count = list.nearest.size();
    list.inRankOrder = false;
    others.listed = false;
    // The bounds first, from the index's copies of the segments, then every
    // column copied once, in the order of the bounds' buckets: every node
    // walks the candidates in that order, so they are read one after the
    // other. A bound holds for every node within `reach` of the centre; the
    // slack it allowed for bounds that of each of them.
    std::vector<int32_t>& buckets = reorderedIndexes;
    buckets.resize(count);
    reorderedValues.resize(count);
    int32_t lastUsedBucket = 0;
    for (size_t c = 0; c < count; ++c) {
        const SegmentIndex::Neighbour& found = list.nearest[c];
        const SegmentIndex::EndPoints ends = index.endPoints(found);
        const SegmentGeometry geometry{
            ends.x1, ends.y1, ends.x2, ends.y2, index.length(found), index.inverseLength(found)};
        const double lowest = bounds.earliestRingWithin(geometry, found.distance, cx, cy, reach, list.slack,
                                                        reorderedValues[c]);
        buckets[c] = earliestBucket(lowest, bucketCap);
        lastUsedBucket = std::max(lastUsedBucket, buckets[c]);
    }
    list.bucketOf.swap(buckets);
    list.sortByEarliestRing(lastUsedBucket);
    const std::vector<int32_t>& order = list.byEarliest;
    reorderedNeighbours.resize(count);
    for (size_t c = 0; c < count; ++c)
        reorderedNeighbours[c] = list.nearest[order[c]];
    list.nearest.swap(reorderedNeighbours);
    list.bucketOf.swap(buckets);
    list.sizeColumns();
    slackBound.resize(count);
    for (size_t c = 0; c < count; ++c) {
        list.copySegment(c, index, table);
        list.bucketOf[c] = buckets[order[c]];
        slackBound[c] = reorderedValues[order[c]];
    }
    std::iota(list.byEarliest.begin(), list.byEarliest.end(), 0);
    workedOutFor.assign(count, 0);
    nodes = squareNodes;
    prepareLanes();
}

// Gives the lanes room for the list just loaded, with nothing worked out
// yet. The columns only grow: their values are read only once a stage has
// written them.
void GatheredList::prepareLanes()
{
    const size_t count = list.nearest.size();
    laneColumns.stage.assign(count, 0);
    if (nodes == nullptr || nodes->count == 0)
        return;
    const size_t slots = count * NodeBatch::maxLanes;
    for (std::vector<double>* column :
         {&laneColumns.squared, &laneColumns.distance, &laneColumns.earliest, &laneColumns.firstRing,
          &laneColumns.lastRing, &laneColumns.cutRing}) {
        if (column->size() < slots)
            column->resize(slots);
    }
    if (laneColumns.untrusted.size() < slots)
        laneColumns.untrusted.resize(slots);
}

void GatheredList::beginNode(int32_t nodeLane)
{
    if (++stamp == 0) {
        std::fill(workedOutFor.begin(), workedOutFor.end(), 0);
        stamp = 1;
    }
    lane = nodes != nullptr && nodes->count > 0 ? nodeLane : -1;
}

void GatheredList::workOut(int32_t c, double px, double py, bool isNodeCandidate)
{
    double unused = 0.0;
    list.earliest[c] = isNodeCandidate ? bounds.earliestRingWithin(list.geometry(c), list.nearest[c].distance,
                                                                   px, py, 0.0, list.slack, unused)
                                       : notLoaded;
    list.bands[c] = unknownBand;
    workedOutFor[c] = stamp;
}

// Works candidate c out for every lane, up to `stage` (see LaneColumns):
// the same values that workOut, RingBounds::nearestPointSquared and
// RingBounds::band give for each node on its own.
void GatheredList::workOutLanes(int32_t c, uint8_t stage)
{
    uint8_t& done = laneColumns.stage[c];
    if (done >= stage)
        return;
    const size_t at = static_cast<size_t>(c) * NodeBatch::maxLanes;
    const NodeBatch::Segment s{list.x1[c], list.y1[c],     list.x2[c],
                               list.y2[c], list.length[c], list.inverseLength[c]};
    if (done < 1) {
        NodeBatch::nearestPointSquared(s, nodes->x, nodes->y, nodes->count, &laneColumns.squared[at]);
        done = 1;
    }
    if (stage < 2)
        return;
    if (list.length[c] >= tinyLength) {
        // The square is only gathered where the step is trusted.
        NodeBatch::workOut(s, bounds.forLanes(), nodes->x, nodes->y, &laneColumns.squared[at], nodes->count,
                           &laneColumns.distance[at], &laneColumns.earliest[at], &laneColumns.firstRing[at],
                           &laneColumns.lastRing[at], &laneColumns.untrusted[at]);
    } else {
        // A point, or a piece too short for the bounds: neither its earliest
        // ring nor its band depends on the distance (see
        // RingBounds::earliestRingWithin and RingBounds::band, which the
        // lane's band is left to).
        const bool point = list.x2[c] == list.x1[c] && list.y2[c] == list.y1[c];
        for (int32_t k = 0; k < nodes->count; ++k) {
            laneColumns.distance[at + k] = SegmentIndex::nearerEndDistance(
                {list.x1[c], list.y1[c], list.x2[c], list.y2[c]}, nodes->x[k], nodes->y[k]);
            laneColumns.earliest[at + k] = point ? std::numeric_limits<double>::infinity() : 0.0;
            laneColumns.untrusted[at + k] = 1;
        }
    }
    done = 2;
}

// The first cut ring of every lane whose candidate c is, from its band's
// first ring up to its last (at most the second search's last ring), is
// found at once; a ring up to lastRing is then the node's answer exactly
// when that first cut lies there, since no ring before it cuts. Lanes whose
// band the scalar code sets up (not trusted), and rings beyond those of the
// candidates' searches, are tested one by one.
int32_t GatheredList::laneFirstCutRing(int32_t c, double px, double py, int32_t lastRing)
{
    const size_t slot = laneSlot(c);
    if (laneColumns.untrusted[slot] || lastRing > secondSearchRings) {
        const RingBand band = bounds.band(list.geometry(c), laneColumns.distance[slot], px, py, list.slack);
        return list.firstCutBetween(c, px, py, band.firstRing, std::min(lastRing, band.lastRing),
                                    bounds.step());
    }
    if (laneColumns.stage[c] < 3) {
        const size_t at = static_cast<size_t>(c) * NodeBatch::maxLanes;
        alignas(64) double first[NodeBatch::maxLanes];
        alignas(64) double last[NodeBatch::maxLanes];
        for (int32_t k = 0; k < NodeBatch::maxLanes; ++k) {
            const bool wanted = k < nodes->count && !laneColumns.untrusted[at + k];
            first[k] = wanted ? laneColumns.firstRing[at + k] : 1.0;
            last[k] =
                wanted ? std::min(laneColumns.lastRing[at + k], static_cast<double>(secondSearchRings)) : 0.0;
        }
        const NodeBatch::Segment s{list.x1[c], list.y1[c],     list.x2[c],
                                   list.y2[c], list.length[c], list.inverseLength[c]};
        NodeBatch::firstCutRings(s, bounds.step(), nodes->x, nodes->y, first, last, nodes->count,
                                 laneCutRounds, &laneColumns.cutRing[at]);
        laneColumns.stage[c] = 3;
    }
    const double found = laneColumns.cutRing[slot];
    if (found >= 0.0)
        return found <= lastRing ? static_cast<int32_t>(found) : 0;
    // The rounds ran out before this lane's band did: on from where they stopped.
    return list.firstCutBetween(c, px, py, static_cast<int32_t>(-found),
                                std::min(lastRing, static_cast<int32_t>(laneColumns.lastRing[slot])),
                                bounds.step());
}

void GatheredList::walkOtherHeights(double firstHeight)
{
    if (others.listed && others.height == firstHeight)
        return;
    others.listed = true;
    others.height = firstHeight;
    others.scanned = 0;
    others.list.clear();
}

int32_t GatheredList::otherHeight(size_t k)
{
    const auto count = static_cast<int32_t>(list.byEarliest.size());
    while (others.list.size() <= k && others.scanned < count) {
        const int32_t c = list.byEarliest[others.scanned++];
        if (!(list.height[c] == others.height))
            others.list.push_back(c);
    }
    return k < others.list.size() ? others.list[k] : -1;
}
} // namespace ring
