// Source: contours at a tiny scale. Where the coordinates are so small
// that the products of the cut test (Formulas.h) underflow to zero for
// every segment of the table and every ring up to the largest, b * b > a * e
// reads 0 > 0 and no ring cuts anything: the node stays in state 0, and so
// does its wider search, whatever its candidates. Worked out for a node
// from bounds of the whole table (its largest coordinate and its largest
// difference between end points) at the cost of a few multiplications,
// instead of ranking candidates whose every test works on subnormal numbers.
//
// The bounds hold whatever the rounding: rounding is monotonic, so a sum
// or product of values no larger in magnitude than some bounds rounds to
// no more than the same sum or product of the bounds. Wherever such a bound
// of b * b and of a * e rounds to zero, so do they.
#ifndef VELMORA_INTERP_RING_TINY_SCALE_H
#define VELMORA_INTERP_RING_TINY_SCALE_H

#include "interp/ring/Bounds.h"
#include "interp/ring/CandidateList.h"

namespace ring {
class TinyScale
{
public:
    TinyScale(const SegmentTable& table, const RingBounds& bounds);

    // Whether no ring up to the largest can cut any segment of the table
    // around the node at (px, py).
    bool nothingCut(double px, double py) const;

private:
    double largestCoordinate = 0.0; // of any end point, x or y, in magnitude
    double largestDifference = 0.0; // |x2 - x1| or |y2 - y1| of any segment
    double largestRadius = 0.0;     // |largestRing * step|
    bool possible = false;          // whether the bounds above can be zero at all
};
} // namespace ring

#endif
