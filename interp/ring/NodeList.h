// A list of candidates loaded for one node: the segments that one query of
// the index found around it, each worked out for the node as it is loaded.
// The sources that search a node on its own load one (NearbySource,
// ExactListSource, WiderSearch); how much of the node's true list it holds
// they say when loading it.
#ifndef VELMORA_INTERP_RING_NODE_LIST_H
#define VELMORA_INTERP_RING_NODE_LIST_H

#include <cstdint>
#include <vector>

#include "interp/SegmentIndex.h"
#include "interp/ring/CandidateList.h"
#include "interp/ring/Procedure.h"

namespace ring {
class NodeList final : public CandidateSource
{
public:
    NodeList(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds)
        : table(table), index(index), bounds(bounds)
    {}

    // Where the index writes the segments found, and whether they came in
    // rank order; then load() copies them in.
    std::vector<SegmentIndex::Neighbour>& found() { return list.nearest; }
    void setInRankOrder(bool inRankOrder) { list.inRankOrder = inRankOrder; }
    // Segments of the first height kept out of the candidates (a wider
    // search for the second contour), where they matter to the crossing
    // only; empty unless filled after found() and before load().
    std::vector<SegmentIndex::Neighbour>& setAside() { return firstHeightAside; }

    // Loads the segments found for the node at (px, py).
    void load(double px, double py, Coverage coverage, BandSlack slack = BandSlack::candidateRings,
              int32_t bucketCap = lastBucket);

    Cut firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight) override;
    bool crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                             int32_t secondRing) override;
    const CandidateList& candidates() const override { return list; }
    Coverage coverage() const override { return loadedAs; }

private:
    void tryCandidate(int32_t c, double px, double py, int32_t rings, Cut& best);

    SegmentTable table;
    const SegmentIndex& index;
    const RingBounds& bounds;
    CandidateList list;
    std::vector<SegmentIndex::Neighbour> firstHeightAside;
    Coverage loadedAs = Coverage::exactList;
};
} // namespace ring

#endif
