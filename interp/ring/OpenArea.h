// Source: open areas. Open nodes, which their 250 candidates leave without
// two contours, lie side by side (a valley floor, a plateau), and their
// wider searches reach nearly as far. So the segments within `reach` of a
// centre are gathered once, ordered by a bound of their earliest ring that
// holds for every node within `halfSide` of it, and each open node there
// is searched over them as over a superset: every segment is a candidate
// of the wider search, and those gathered rank among themselves as in the
// whole table. Decides a node's wider search when no segment left out can
// be cut up to its deciding ring plus one.
//
// The same gathering also tells, for a node in the middle of a broad
// valley floor, that no segment at all can be cut by the first search's
// 200 rings (nothingWithinCandidateRings): such a node stays in state 0
// whatever its candidates, without ranking them.
#ifndef VELMORA_INTERP_RING_OPEN_AREA_H
#define VELMORA_INTERP_RING_OPEN_AREA_H

#include <cstdint>
#include <vector>

#include "interp/SegmentIndex.h"
#include "interp/ring/GatheredList.h"
#include "interp/ring/Hints.h"
#include "interp/ring/Procedure.h"

namespace ring {
class LongAndLevel;

class OpenArea final : public CandidateSource
{
public:
    OpenArea(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
             const LongAndLevel& longAndLevel, const Procedure& procedure);

    // Whether no segment can be cut by the first search's rings from the
    // node; `listReach` then receives how far the gathering reaches from it.
    bool nothingWithinCandidateRings(double px, double py, double& listReach, Hints& hints);

    // The wider search of an open node (`open`: its outcome among the 250
    // candidates) over the segments gathered for the open nodes around it,
    // gathered afresh where the node lies outside them; only where the open
    // node before lay near, a lone one being searched as cheaply on its
    // own. True, with the outcome in `wider`, when it is final.
    bool search(double px, double py, const Outcome& open, const RingLimits& rings, int32_t bucketCap,
                Outcome& wider, Hints& hints);

    Cut firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight) override;
    bool crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                             int32_t secondRing) override;
    const CandidateList& candidates() const override { return list.candidates(); }
    Coverage coverage() const override { return Coverage::superset; }

private:
    // What the walk over the gathering looks at for each candidate, in the
    // order of the walk (see lowerBound): the distance of the nearest point
    // from the centre less the room for rounding, the unit vector towards
    // that point, and the candidate's bucket and height.
    struct Entry
    {
        double nearest;
        double towardsX, towardsY;
        double height;
        int32_t bucket;
    };

    void gather(double cx, double cy, double halfSide, double radius, const RingLimits& rings,
                int32_t bucketCap, SegmentIndex::Search& queries);
    void placeNode(double px, double py);
    double lowerBound(const Entry& entry) const;
    double hiddenRing(double px, double py) const;

    SegmentTable table;
    const SegmentIndex& index;
    const RingBounds& bounds;
    const LongAndLevel& longAndLevel;
    const Procedure& procedure;
    GatheredList list;
    std::vector<Entry> entries; // of the list, in the same order

    bool usable = false;
    double cx = 0.0, cy = 0.0;
    double halfSide = 0.0;
    double reach = 0.0;
    bool cellsBeyond = false; // whether segments of the cells lie beyond the reach
    // Long segments beyond the reach, with their distances from the centre.
    std::vector<SegmentIndex::Neighbour> hiddenLong;
    // The node being searched: its offset from the centre.
    double offsetX = 0.0, offsetY = 0.0, offset = 0.0;
    // The candidates that gave the open node before its first and second
    // cuts (Hints::Open), for the node being searched.
    int32_t firstWinner = -1;
    int32_t secondWinner = -1;
};
} // namespace ring

#endif
