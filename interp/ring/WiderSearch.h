// Source: the wider search beyond the 250. A node that its 250 candidates
// leave without two contours (state 0 or 1) is searched once more with
// every segment of the table as a candidate, in the same order and with
// the same rings, except that the rings do not stop at 200 and 300: they go
// on until one finds what the search looks for or has passed the farthest
// segment (or the largest distance).
//
// withinGrowingRadius loads every segment within a radius (and every long
// one that may pass closer), a superset of those the rings can reach,
// and grows the radius until no segment left out could change the
// outcome. everySegment loads the whole table: it always decides.
#ifndef VELMORA_INTERP_RING_WIDER_SEARCH_H
#define VELMORA_INTERP_RING_WIDER_SEARCH_H

#include <cstdint>
#include <vector>

#include "interp/SegmentIndex.h"
#include "interp/ring/Hints.h"
#include "interp/ring/NodeList.h"
#include "interp/ring/Procedure.h"

namespace ring {
class LongAndLevel;

class WiderSearch
{
public:
    WiderSearch(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                const LongAndLevel& longAndLevel, const Procedure& procedure)
        : table(table), index(index), bounds(bounds), longAndLevel(longAndLevel), procedure(procedure),
          list(table, index, bounds)
    {}

    // The wider search of the open node (`open`) from radius `startRadius`
    // on; true, with the outcome in `wider`, when it is final.
    bool withinGrowingRadius(double px, double py, const Outcome& open, const RingLimits& rings,
                             int32_t bucketCap, double startRadius, Outcome& wider, Hints& hints);
    void everySegment(double px, double py, const Outcome& open, const RingLimits& rings, int32_t bucketCap,
                      Outcome& wider, Hints& hints);

private:
    bool searchWithin(double px, double py, double radius, const Outcome& open, const RingLimits& rings,
                      int32_t bucketCap, Outcome& wider, int32_t& decidingRing,
                      SegmentIndex::Search& queries);

    SegmentTable table;
    const SegmentIndex& index;
    const RingBounds& bounds;
    const LongAndLevel& longAndLevel;
    const Procedure& procedure;
    NodeList list;
    std::vector<SegmentIndex::Neighbour> hiddenLong; // scratch of the index's queries
};
} // namespace ring

#endif
