// Source: a square node's exact list. The nodes' exact lists of 250 come
// out of the segments within D + 2h of the square's centre (D the distance
// of its 250th nearest segment, h half the square's diagonal), gathered
// once when the first node of the square needs them: the segments nearer
// than D - 2h to the centre are candidates of every node of the square,
// those beyond D + 2h of none, and each node ranks those in between, the
// zone, to fill its list, only when a segment of the zone matters.
//
// Its list is the node's exact one, but its crossing test looks only at
// the candidates that can lie near the piece it tests: it decides a node
// unless the procedure cannot rule out a nearly level segment far away, or
// the zone cannot be ranked.
#ifndef VELMORA_INTERP_RING_SQUARE_EXACT_LIST_H
#define VELMORA_INTERP_RING_SQUARE_EXACT_LIST_H

#include <cstdint>
#include <vector>

#include "interp/SegmentIndex.h"
#include "interp/ring/GatheredList.h"
#include "interp/ring/Hints.h"
#include "interp/ring/Procedure.h"
#include "interp/ring/Square.h"

namespace ring {
class SquareExactList final : public CandidateSource
{
public:
    SquareExactList(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                    const Procedure& procedure);

    // Forgets the square before.
    void forget() { gathered = false; }
    // Searches a node of the square; true when decided. `listReach`
    // receives how far from the node the segments searched reach.
    bool decide(const Square& square, const SquareNodes& nodes, double px, double py, Outcome& node,
                double& listReach, Hints& hints);

    Cut firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight) override;
    bool crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                             int32_t secondRing) override;
    const CandidateList& candidates() const override { return list.candidates(); }
    Coverage coverage() const override { return Coverage::squareList; }

private:
    void gather(const Square& square, const SquareNodes& nodes, SegmentIndex::Search& queries);
    bool gatherFromLastReach(double cx, double cy, double h, SegmentIndex::Search& queries);
    bool gatherAfresh(double cx, double cy, double h, SegmentIndex::Search& queries);
    double gatheringRadius(double cx, double cy, double h) const;
    bool isNodeCandidate(int32_t c, double distance);
    bool rankZone(double px, double py);

    SegmentTable table;
    const SegmentIndex& index;
    const RingBounds& bounds;
    const Procedure& procedure;
    GatheredList list;
    bool gathered = false; // for the current square
    bool usable = false;
    double reach = 0.0;               // D
    int32_t surelyIn = 0;             // how many candidates every node shares
    std::vector<uint8_t> sharedByAll; // whether a segment is a candidate of every node
    std::vector<int32_t> zone;        // the gathered segments that are candidates of some nodes only

    // The node being searched, and whether its zone has been ranked (and
    // could not be).
    double nodeX = 0.0, nodeY = 0.0;
    // Zone segments nearer to the node than the first are its candidates
    // and those farther than the second are not, whatever the ranking.
    double surelyInBelow = 0.0;
    double surelyOutAbove = 0.0;
    bool zoneRanked = false;
    bool zoneUnranked = false;
    // The last of the node's 250 candidates, once ranked.
    double lastDistance = 0.0;
    int32_t lastSegment = 0;
    std::vector<SegmentIndex::Neighbour> ranked;     // scratch of the zone's ranking
    std::vector<SegmentIndex::Neighbour> hiddenLong; // scratch of the index's queries
    std::vector<double> distances;                   // scratch of gatherFromLastReach
    // The centre and D of the square gathered last (D 0: none).
    struct LastGathering
    {
        double x = 0.0, y = 0.0, reach = 0.0;
    };
    LastGathering last;
};
} // namespace ring

#endif
