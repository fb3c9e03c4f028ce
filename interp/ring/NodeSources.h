// The sources that search a node on its own, each over a list of its own
// (NodeList):
//
// NearbySource - one node nearby: the segments within a radius around the
// node, the radius growing until it decides the node. Decides it when no
// segment beyond the radius can be cut up to the deciding ring plus one,
// and gives up when that would take more than 250 candidates.
//
// ExactListSource - the node's exact 250: the procedure itself, over the
// 250 nearest segments. Always decides; it tells the nearby source whether
// the next node is likely decided nearby.
#ifndef VELMORA_INTERP_RING_NODE_SOURCES_H
#define VELMORA_INTERP_RING_NODE_SOURCES_H

#include <cstdint>
#include <vector>

#include "interp/SegmentIndex.h"
#include "interp/ring/Hints.h"
#include "interp/ring/NodeList.h"
#include "interp/ring/Procedure.h"

namespace ring {
class LongAndLevel;

class NearbySource
{
public:
    NearbySource(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                 const LongAndLevel& longAndLevel, const Procedure& procedure)
        : index(index), bounds(bounds), longAndLevel(longAndLevel), procedure(procedure),
          list(table, index, bounds)
    {}

    // True when decided; `radius` receives how far from the node the
    // segments searched reach.
    bool decide(double px, double py, Outcome& node, double& radius, Hints& hints);

private:
    bool searchWithin(double px, double py, Outcome& node, double& radius, Hints& hints);

    const SegmentIndex& index;
    const RingBounds& bounds;
    const LongAndLevel& longAndLevel;
    const Procedure& procedure;
    NodeList list;
    std::vector<SegmentIndex::Neighbour> hiddenLong; // scratch of the index's queries
};

class ExactListSource
{
public:
    ExactListSource(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                    const Procedure& procedure)
        : index(index), bounds(bounds), procedure(procedure), list(table, index, bounds)
    {}

    // Decides the node; `listReach` receives the distance of its farthest
    // candidate.
    void decide(double px, double py, Outcome& node, double& listReach, Hints& hints);

private:
    void expectNearby(int32_t decidingRing, Hints::Nearby& hints) const;

    const SegmentIndex& index;
    const RingBounds& bounds;
    const Procedure& procedure;
    NodeList list;
};
} // namespace ring

#endif
