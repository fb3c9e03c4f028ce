#include "interp/ring/Procedure.h"

#include <algorithm>
#include <cmath>

#include "interp/ring/Formulas.h"
#include "interp/ring/LongAndLevel.h"

namespace ring {
// A hint of where the first cut lies: the rings up to it go first. A cut
// among them is the first of all, and until one is found the hint rules
// candidates beyond it out cheaply, where `rings` reaches far.
Cut Procedure::firstCut(CandidateSource& source, double px, double py, int32_t rings, bool skipFirstHeight,
                        double firstHeight, int32_t hint) const
{
    if (hint > 0 && hint < rings) {
        const Cut hinted = source.firstCut(px, py, hint, skipFirstHeight, firstHeight);
        if (hinted.ring != 0)
            return hinted;
    }
    return source.firstCut(px, py, rings, skipFirstHeight, firstHeight);
}

bool Procedure::searchBoth(CandidateSource& source, double px, double py, const RingLimits& rings,
                           Outcome& node, int32_t& decidingRing, const RingLimits& hint) const
{
    node = Outcome();
    decidingRing = rings.first;
    const Cut first = firstCut(source, px, py, rings.first, false, 0.0, hint.first);
    if (first.ring == 0)
        return true;
    node.nodeState = 1;
    node.firstRing = first.ring;
    node.firstHeight = source.candidates().height[first.candidate];
    decidingRing = first.ring;
    // A first height that is not a number equals no candidate's height, not
    // even its own: nothing can bracket it.
    if (std::isnan(node.firstHeight))
        return true;
    int32_t secondDecidingRing = 0;
    const bool decided = searchSecond(source, px, py, rings.second, node, secondDecidingRing, hint.second);
    decidingRing = std::max(first.ring, secondDecidingRing);
    return decided;
}

bool Procedure::searchSecond(CandidateSource& source, double px, double py, int32_t rings, Outcome& node,
                             int32_t& decidingRing, int32_t hint) const
{
    decidingRing = rings;
    const Cut second = firstCut(source, px, py, rings, true, node.firstHeight, hint);
    if (second.ring == 0)
        return true;
    const CandidateList& list = source.candidates();
    const int32_t c = second.candidate;
    const int32_t L = second.ring;
    decidingRing = L;
    double Ix = 0.0;
    double Iy = 0.0;
    ringCutPoint(list.x1[c], list.y1[c], list.x2[c], list.y2[c], px, py, L * bounds.step(), Ix, Iy);
    bool crossed = source.crossesFirstContour(px, py, Ix, Iy, node.firstHeight, L);
    const Coverage coverage = source.coverage();
    if (coverage != Coverage::exactList) {
        // A segment that crosses P->I lies within |PI| plus a quarter ring of
        // P, unless it is nearly level (LongAndLevel). With I within half a
        // ring of ring L, every such segment is first cut by ring L + 1 at
        // the latest, so a caller that has every segment cut up to the
        // deciding ring plus one has all that can cross as well.
        const double reach = std::sqrt((Ix - px) * (Ix - px) + (Iy - py) * (Iy - py)) / bounds.step();
        if (!(reach <= L + 0.5))
            return false;
        if (!crossed) {
            bool trusted = false;
            const bool levelCrossed =
                longAndLevel.nearlyLevelCrosses(px, py, Ix, Iy, node.firstHeight, trusted);
            // Whether such a segment is among the 250 candidates only the
            // full list can tell.
            if (!trusted || (levelCrossed && coverage != Coverage::superset))
                return false;
            crossed = levelCrossed;
        }
    }
    const double H = list.height[c];
    node.secondRing = L;
    if (crossed) {
        node.nodeState = 3;
        node.secondHeight = node.firstHeight + (node.firstHeight - H);
        node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, node.secondHeight, L);
    } else {
        node.nodeState = 2;
        node.secondHeight = H;
        node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, H, L);
    }
    return true;
}

Outcome Procedure::searchOpenNode(CandidateSource& source, double px, double py, const Outcome& open,
                                  const RingLimits& rings, bool& decided, int32_t& decidingRing,
                                  const RingLimits& hint) const
{
    Outcome wider;
    if (open.nodeState == 0) {
        decided = searchBoth(source, px, py, rings, wider, decidingRing, hint);
    } else {
        wider.nodeState = 1;
        wider.firstRing = open.firstRing;
        wider.firstHeight = open.firstHeight;
        decided = searchSecond(source, px, py, rings.second, wider, decidingRing, hint.second);
    }
    return wider;
}
} // namespace ring
