// A list of segments gathered once for many nodes (a square's, an open
// area's) and worked out for each node only when a search reaches a
// candidate: its ranking distance, whether it is one of the node's
// candidates at all (which the source decides: `isCandidate` below), its
// earliest ring and band. The segments are stored in the order of a bound
// of their earliest ring that holds for every node of the region, so that
// every node walks them one after the other.
//
// For the nodes of a square named with their coordinates (SquareNodes)
// a candidate is worked out for all of them at once, in vector lanes
// (NodeBatch), the first time one of them needs it.
#ifndef VELMORA_INTERP_RING_GATHERED_LIST_H
#define VELMORA_INTERP_RING_GATHERED_LIST_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "interp/NodeBatch.h"
#include "interp/SegmentIndex.h"
#include "interp/ring/Bounds.h"
#include "interp/ring/CandidateList.h"
#include "interp/ring/Square.h"

namespace ring {
// The earliest ring of a gathered segment that is not one of the node's
// candidates.
constexpr double notLoaded = 1e9;

class GatheredList
{
public:
    GatheredList(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                 BandSlack slack)
        : table(table), index(index), bounds(bounds)
    {
        list.slack = slack;
    }

    // Where the index writes the segments gathered; then orderForRegion()
    // loads them.
    std::vector<SegmentIndex::Neighbour>& found() { return list.nearest; }
    // Loads the segments gathered, ordered by a bound of their earliest ring
    // that holds for every node within `reach` of (cx, cy). `nodes`: the
    // nodes worked out in lanes (nullptr: none).
    void orderForRegion(double cx, double cy, double reach, int32_t bucketCap, const SquareNodes* nodes);

    // Starts the search of a node (in its lane, or -1): nothing is worked
    // out for it yet.
    void beginNode(int32_t nodeLane);
    void endNode() { lane = -1; }

    const CandidateList& candidates() const { return list; }
    CandidateList& candidates() { return list; }
    bool workedOut(int32_t c) const { return workedOutFor[c] == stamp; }
    // The node's ranking distance of a candidate, once worked out.
    double distanceOf(int32_t c) const
    {
        return lane >= 0 ? laneColumns.distance[laneSlot(c)] : list.nearest[c].distance;
    }
    // The bound of the earliest ring's slack for every node of the region.
    double slackBoundOf(int32_t c) const { return slackBound[c]; }

    // The earliest ring of candidate c for the node, worked out when first
    // asked for; notLoaded where isCandidate(c, distance) says it is not
    // one of the node's candidates.
    template <class IsCandidate>
    double earliestOf(int32_t c, double px, double py, const IsCandidate& isCandidate)
    {
        if (lane >= 0)
            return laneEarliest(c, isCandidate);
        if (workedOutFor[c] != stamp) {
            const double distance = nearerEndDistance(c, px, py);
            list.nearest[c].distance = distance;
            workOut(c, px, py, isCandidate(c, distance));
        }
        return list.earliest[c];
    }

    // Marks candidate c worked out for the node with its ranking distance
    // and earliest ring as given.
    void setWorkedOut(int32_t c, double distance, double earliest)
    {
        list.nearest[c].distance = distance;
        list.earliest[c] = earliest;
        list.bands[c] = unknownBand;
        workedOutFor[c] = stamp;
    }

    double nearerEndDistance(int32_t c, double px, double py) const
    {
        return SegmentIndex::nearerEndDistance({list.x1[c], list.y1[c], list.x2[c], list.y2[c]}, px, py);
    }

    // Makes c the best cut if it is cut earlier in the order ring number,
    // height index, rank. Only the rings that could still win are tested;
    // a candidate not yet worked out whose nearest point surely lies beyond
    // them is passed over without that.
    template <class IsCandidate>
    void tryCandidate(int32_t c, double px, double py, int32_t rings, Cut& best,
                      const IsCandidate& isCandidate)
    {
        const int32_t widest = best.ring != 0 ? best.ring : rings;
        if (lane >= 0) {
            if (laneColumns.stage[c] < 2) {
                workOutLanes(c, 1);
                if (bounds.surelyBeyondSquared(laneColumns.squared[laneSlot(c)], slackBound[c], widest))
                    return;
            }
        } else if (workedOutFor[c] != stamp &&
                   bounds.surelyBeyondSquared(RingBounds::nearestPointSquared(list.geometry(c), px, py),
                                              slackBound[c], widest)) {
            return;
        }
        // First, as it works out the candidate's distance for the rank.
        const double lowestRing = earliestOf(c, px, py, isCandidate);
        const int32_t lastRing = lastRingThatCanWin(
            list, c, rings, best, [this](int32_t a, int32_t b) { return ranksBefore(a, b); });
        if (lastRing < 1 || lowestRing > lastRing + ringRoom)
            return;
        const int32_t ring = lane >= 0 ? laneFirstCutRing(c, px, py, lastRing)
                                       : list.firstCutRing(c, px, py, lastRing, bounds);
        if (ring != 0)
            best = {ring, c};
    }

    // The first search's walk: every candidate in the stored order, up to
    // the first bucket beyond the best cut.
    template <class IsCandidate>
    Cut firstCutInOrder(double px, double py, int32_t rings, const IsCandidate& isCandidate)
    {
        Cut best{0, -1};
        for (int32_t c = 0; c < list.size(); ++c) {
            if (best.ring != 0 && list.bucketOf[c] > best.ring)
                break;
            tryCandidate(c, px, py, rings, best, isCandidate);
        }
        return best;
    }

    // The second search's walk, over the candidates of other heights than
    // the first contour's only (see otherHeight).
    template <class IsCandidate>
    Cut firstCutAmongOtherHeights(double px, double py, int32_t rings, double firstHeight,
                                  const IsCandidate& isCandidate)
    {
        walkOtherHeights(firstHeight);
        Cut best{0, -1};
        for (size_t k = 0;; ++k) {
            const int32_t c = otherHeight(k);
            if (c < 0 || (best.ring != 0 && list.bucketOf[c] > best.ring))
                break;
            tryCandidate(c, px, py, rings, best, isCandidate);
        }
        return best;
    }

    // The crossing test over the node's candidates. A segment whose test
    // reports a crossing lies within a quarter ring of P->I, which lies
    // within half a ring of the second contour's ring, unless it is nearly
    // level (the procedure tests those apart): only the buckets up to one
    // ring beyond can hold it. Those are the first ones stored, tested a
    // vector at a time; whether a segment that crosses is a candidate of
    // the node is asked only then.
    template <class IsCandidate>
    bool crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                             int32_t secondRing, const IsCandidate& isCandidate)
    {
        const int32_t end = static_cast<int32_t>(
            std::upper_bound(list.bucketOf.begin(), list.bucketOf.end(), secondRing + 1) -
            list.bucketOf.begin());
        for (int32_t from = 0; from < end;) {
            const int32_t R =
                NodeBatch::firstCrossing(list.x1.data(), list.y1.data(), list.x2.data(), list.y2.data(),
                                         list.height.data(), firstHeight, from, end, px, py, Ix, Iy);
            if (R == end)
                return false;
            if (earliestOf(R, px, py, isCandidate) != notLoaded)
                return true;
            from = R + 1;
        }
        return false;
    }

    // A second search walks past the candidates of the first contour's
    // height, most of those gathered, and the nodes of a region mostly
    // share that height: the others are listed once for it. Starts a walk
    // over them; otherHeight(k) is its k-th candidate in the stored order,
    // -1 past the last. The list grows only as far as the walks reach.
    void walkOtherHeights(double firstHeight);
    int32_t otherHeight(size_t k);

private:
    bool ranksBefore(int32_t c, int32_t other) const
    {
        // Both worked out for the node (a candidate is compared only with the
        // best cut so far, and only once it is worked out itself).
        const double a = distanceOf(c);
        const double b = distanceOf(other);
        return a < b || (a == b && list.nearest[c].segment < list.nearest[other].segment);
    }
    void workOut(int32_t c, double px, double py, bool isNodeCandidate);
    size_t laneSlot(int32_t c) const { return static_cast<size_t>(c) * NodeBatch::maxLanes + lane; }
    template <class IsCandidate> double laneEarliest(int32_t c, const IsCandidate& isCandidate)
    {
        workOutLanes(c, 2);
        const size_t slot = laneSlot(c);
        return isCandidate(c, laneColumns.distance[slot]) ? laneColumns.earliest[slot] : notLoaded;
    }
    void workOutLanes(int32_t c, uint8_t stage);
    int32_t laneFirstCutRing(int32_t c, double px, double py, int32_t lastRing);
    void prepareLanes();

    SegmentTable table;
    const SegmentIndex& index;
    const RingBounds& bounds;
    CandidateList list;
    // Valid for the node being searched where workedOutFor holds its stamp.
    std::vector<uint32_t> workedOutFor;
    uint32_t stamp = 0;
    // A bound of the slack of the earliest ring for every node of the
    // region (not a number where there is none).
    std::vector<double> slackBound;

    // The candidates of heights other than `height`, in the stored order,
    // listed as far as the second searches have walked (`scanned` entries).
    struct OtherHeights
    {
        bool listed = false;
        double height = 0.0;
        int32_t scanned = 0;
        std::vector<int32_t> list;
    };
    OtherHeights others;

    // What has been worked out for the square's nodes, candidate by
    // candidate: entry c * maxLanes + lane. `stage` says how far candidate c
    // is worked out for every lane: 1 the squared distance of its nearest
    // point, 2 its ranking distance, earliest ring (as if it were a
    // candidate of every node) and band, 3 its first cut ring.
    struct LaneColumns
    {
        std::vector<uint8_t> stage;
        std::vector<double> squared, distance, earliest, firstRing, lastRing, cutRing;
        std::vector<uint8_t> untrusted;
    };
    LaneColumns laneColumns;
    const SquareNodes* nodes = nullptr;
    int32_t lane = -1; // the lane of the node being searched (-1: none)

    // Scratch of orderForRegion.
    std::vector<double> reorderedValues;
    std::vector<int32_t> reorderedIndexes;
    std::vector<SegmentIndex::Neighbour> reorderedNeighbours;
};
} // namespace ring

#endif
