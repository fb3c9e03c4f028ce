#include "interp/ring/NodeList.h"

namespace ring {
void NodeList::load(double px, double py, Coverage coverage, BandSlack slack, int32_t bucketCap)
{
    loadedAs = coverage;
    list.slack = slack;
    list.loadForNode(index, table, bounds, px, py, bucketCap);
}

Cut NodeList::firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight)
{
    Cut best{0, -1};
    for (const int32_t c : list.byEarliest) {
        // A bucket bounds the earliest ring of its candidates from below, and
        // the buckets come in order: all that follow lie beyond the best too.
        if (best.ring != 0 && list.bucketOf[c] > best.ring)
            break;
        if (!(skipFirstHeight && list.height[c] == firstHeight))
            tryCandidate(c, px, py, rings, best);
    }
    return best;
}

// Makes c the best cut if it is cut earlier in the order ring number,
// height index, rank. Only the rings that could still win are tested.
void NodeList::tryCandidate(int32_t c, double px, double py, int32_t rings, Cut& best)
{
    const double lowestRing = list.earliest[c];
    const int32_t lastRing = lastRingThatCanWin(
        list, c, rings, best, [this](int32_t a, int32_t b) { return list.ranksBefore(a, b); });
    if (lastRing < 1 || lowestRing > lastRing + ringRoom)
        return;
    const int32_t ring = list.firstCutRing(c, px, py, lastRing, bounds);
    if (ring != 0)
        best = {ring, c};
}

// Every candidate of the first height, and every one set aside.
bool NodeList::crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                                   int32_t /*secondRing*/)
{
    const int32_t count = list.size();
    for (int32_t R = 0; R < count; ++R) {
        if (list.height[R] == firstHeight &&
            pieceCrossesSegment(px, py, Ix, Iy, list.x1[R], list.y1[R], list.x2[R], list.y2[R]))
            return true;
    }
    for (const SegmentIndex::Neighbour& aside : firstHeightAside) {
        const SegmentIndex::EndPoints e = index.endPoints(aside);
        if (pieceCrossesSegment(px, py, Ix, Iy, e.x1, e.y1, e.x2, e.y2))
            return true;
    }
    return false;
}
} // namespace ring
