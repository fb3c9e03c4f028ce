// Source: a square's gathering. The segments within a radius R of the
// square's centre, such that no more than 250 lie nearer than R to it, are
// gathered once for all nodes of the square. For a node within h (half the
// square's diagonal) of the centre no more than 250 then lie within R - h
// of the node (memberRadius): every segment within that radius is one of
// its candidates, and the node is searched as a nearby search over them.
//
// Decides a node when no segment beyond memberRadius (those of the index's
// cells, by the longest of them, and the long ones one by one) can be cut
// up to the deciding ring plus one.
#ifndef VELMORA_INTERP_RING_SQUARE_GATHERING_H
#define VELMORA_INTERP_RING_SQUARE_GATHERING_H

#include <cstdint>
#include <vector>

#include "interp/SegmentIndex.h"
#include "interp/ring/GatheredList.h"
#include "interp/ring/Hints.h"
#include "interp/ring/Procedure.h"
#include "interp/ring/Square.h"

namespace ring {
class LongAndLevel;

class SquareGathering final : public CandidateSource
{
public:
    SquareGathering(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                    const LongAndLevel& longAndLevel, const Procedure& procedure);

    // Forgets the square before.
    void forget();
    // Gathers for the square; false when it cannot (too many segments near
    // its centre, bounds not to be trusted), and the square is searched
    // node by node. Where only the bound of a long segment left out fails
    // (one passing through the square), it gathers nothing but returns
    // true, wanting the square's exact lists. `suggestedRing`: the widest
    // deciding ring of the square before (0: none).
    bool gather(const Square& square, const SquareNodes& nodes, int32_t suggestedRing, Hints& hints);
    // Searches a node of the square; true when decided.
    bool decide(const Square& square, const SquareNodes& nodes, double px, double py, Outcome& node,
                Hints::Square& hints);
    double memberReach() const { return memberRadius; }

    Cut firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight) override;
    bool crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                             int32_t secondRing) override;
    const CandidateList& candidates() const override { return list.candidates(); }
    Coverage coverage() const override { return Coverage::nearbyPart; }

private:
    double gatherAround(double cx, double cy, double halfDiagonal, int32_t suggestedRing, Hints& hints);
    bool boundHiddenLong(double cx, double cy, double offset);
    bool longOnesBeyond(double px, double py, int32_t decidingRing);
    bool isMember(double distance) const { return distance <= memberRadius; }

    SegmentTable table;
    const SegmentIndex& index;
    const RingBounds& bounds;
    const LongAndLevel& longAndLevel;
    const Procedure& procedure;
    GatheredList list;
    bool gathered = false; // whether the list holds the current square's segments
    double memberRadius = 0.0;
    // A lower bound of the first ring that can cut any segment whose nearer
    // end lies beyond memberRadius, except the long ones gathered.
    double hiddenRing = 0.0;
    std::vector<int32_t> longOnes; // gathered candidates longer than the index's cells' longest
    std::vector<SegmentIndex::Neighbour> hiddenLong; // scratch of the index's queries
    std::vector<double> distances;                   // scratch of gatherAround
};
} // namespace ring

#endif
