// The lane-by-lane formulas of NodeBatch.h, compiled once for every
// instruction set that Highway's dynamic dispatch can choose on x86 (and
// the portable one), each call going to the best the processor runs.
#undef HWY_TARGET_INCLUDE
// The name is the path by which foreach_target.h includes this source again, once for each
// instruction set, so it must stay resolvable from the include directories and change whenever the
// file moves. For the same reason the code between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE
// has no include guard: it has to be seen several times.
#define HWY_TARGET_INCLUDE "interp/NodeBatch.cpp"
// The portable version is compiled as well: the tests run it beside the
// vector ones, and a processor without them gets it.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#include <hwy/foreach_target.h> // must come before highway.h
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "interp/NodeBatch.h"

// From here to HWY_AFTER_NAMESPACE the functions are compiled for the instruction set of the
// current pass. HWY_NAMESPACE is a different name in each pass, which keeps the versions apart at
// link time. A helper that uses vectors belongs inside this stretch, or it would lack the target's
// attributes.
HWY_BEFORE_NAMESPACE();
namespace NodeBatch {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

// std::min(a, b), std::max(a, b) and std::clamp(v, lo, hi) as the standard
// library defines them, which decides what a not-a-number operand gives.
HWY_INLINE V StdMin(V a, V b)
{
    // A comparison with a not-a-number is false, so the first operand wins: StdMin(NaN, 3) is NaN,
    // but StdMin(3, NaN) is 3. The order of the arguments at each call therefore matters.
    return hn::IfThenElse(hn::Lt(b, a), b, a);
}
HWY_INLINE V StdMax(V a, V b)
{
    return hn::IfThenElse(hn::Lt(a, b), b, a);
}
HWY_INLINE V StdClamp(V v, V lo, V hi)
{
    // A not-a-number v fails both comparisons and comes out unchanged instead of being pulled to a
    // limit.
    return hn::IfThenElse(hn::Lt(v, lo), lo, hn::IfThenElse(hn::Lt(hi, v), hi, v));
}

// Lanes are taken a whole vector at a time: the arrays have room for
// maxLanes values, a multiple of every vector length.
HWY_INLINE int32_t Covered(const D d, int32_t count)
{
    const int32_t n = static_cast<int32_t>(hn::Lanes(d));
    // Rounds up to whole vectors: 5 nodes with 4 lanes give (5 + 3) / 4 * 4 = 8. The places from
    // count up to there are read and overwritten too, so a caller must not keep anything in them.
    // A count of 0 gives 0 and no loop runs.
    return (count + n - 1) / n * n;
}

// Projects each node onto the segment's line, holds the foot within the segment and measures from
// there. For the segment (0,0)-(4,0) and the node (1,3), ax = -1 and ay = -3, along = 4, foot = 4
// / 16 = 0.25, and the nearest point lies at (0,-3) from the node: squared = 9.
void NearestPointSquaredLanes(const Segment& s, const double* HWY_RESTRICT px, const double* HWY_RESTRICT py,
                              int32_t count, double* HWY_RESTRICT squared)
{
    const D d;
    const V x1 = hn::Set(d, s.x1), y1 = hn::Set(d, s.y1);
    const V dx = hn::Set(d, s.x2 - s.x1), dy = hn::Set(d, s.y2 - s.y1);
    // The rounded inverse is squared, not replaced by a division by dx * dx + dy * dy, which could
    // differ in the last bit and break the equality with the scalar formula.
    const V inverseSquared = hn::Set(d, s.inverseLength * s.inverseLength);
    const V zero = hn::Zero(d), one = hn::Set(d, 1.0);
    for (int32_t i = 0; i < Covered(d, count); i += static_cast<int32_t>(hn::Lanes(d))) {
        const V ax = hn::Sub(x1, hn::LoadU(d, px + i));
        const V ay = hn::Sub(y1, hn::LoadU(d, py + i));
        const V along = hn::Neg(hn::Add(hn::Mul(ax, dx), hn::Mul(ay, dy)));
        const V foot = StdClamp(hn::Mul(along, inverseSquared), zero, one);
        const V nearX = hn::Add(ax, hn::Mul(foot, dx));
        const V nearY = hn::Add(ay, hn::Mul(foot, dy));
        hn::StoreU(hn::Add(hn::Mul(nearX, nearX), hn::Mul(nearY, nearY)), d, squared + i);
    }
}

// Works out two independent results from the distance to the nearer end point: a cheap lower bound
// (earliest) and the band firstRing to lastRing. `squared` must already hold nearestPointSquared's
// values for the same segment and nodes, since the band starts from it.
void WorkOutLanes(const Segment& s, const Bounds& b, const double* HWY_RESTRICT px,
                  const double* HWY_RESTRICT py, const double* HWY_RESTRICT squared, int32_t count,
                  double* HWY_RESTRICT distance, double* HWY_RESTRICT earliest,
                  double* HWY_RESTRICT firstRing, double* HWY_RESTRICT lastRing,
                  uint8_t* HWY_RESTRICT untrusted)
{
    const D d;
    const V x1 = hn::Set(d, s.x1), y1 = hn::Set(d, s.y1);
    const V x2 = hn::Set(d, s.x2), y2 = hn::Set(d, s.y2);
    const V dx = hn::Set(d, s.x2 - s.x1), dy = hn::Set(d, s.y2 - s.y1);
    const V length = hn::Set(d, s.length), inverseLength = hn::Set(d, s.inverseLength);
    const V inverseBuffer = hn::Set(d, b.inverseBuffer);
    const V bandSlack = hn::Set(d, b.bandSlack), tangentSlack = hn::Set(d, b.tangentSlack);
    const V huge = hn::Set(d, b.hugeLength), largestRing = hn::Set(d, b.largestRing);
    const V zero = hn::Zero(d), half = hn::Set(d, 0.5), one = hn::Set(d, 1.0), two = hn::Set(d, 2.0);
    const V pastLargest = hn::Set(d, 1.0 + b.largestRing);
    const V inf = hn::Set(d, HUGE_VAL);
    for (int32_t i = 0; i < Covered(d, count); i += static_cast<int32_t>(hn::Lanes(d))) {
        const V x = hn::LoadU(d, px + i), y = hn::LoadU(d, py + i);
        // The nearer end point, as the segment index ranks segments.
        const V ex1 = hn::Sub(x1, x), ey1 = hn::Sub(y1, y);
        const V ex2 = hn::Sub(x2, x), ey2 = hn::Sub(y2, y);
        const V q1 = hn::Add(hn::Mul(ex1, ex1), hn::Mul(ey1, ey1));
        const V q2 = hn::Add(hn::Mul(ex2, ex2), hn::Mul(ey2, ey2));
        const V nearer = hn::Sqrt(hn::IfThenElse(hn::Gt(q1, q2), q2, q1));
        hn::StoreU(nearer, d, distance + i);

        // earliestRing: a lower bound of the first ring that can cut it.
        const V scale = hn::Mul(two, hn::Add(hn::Add(nearer, zero), length));
        // The cross product over the length is the node's distance to the segment's infinite line,
        // never more than that to the segment itself. With (0,0)-(4,0) and the node (1,3) it is 12
        // / 4 = 3.
        const V line = hn::Mul(hn::Abs(hn::Sub(hn::Mul(ex1, dy), hn::Mul(ey1, dx))), inverseLength);
        // Algebraically the same as bandRoom times one, but multiplied in another order, so the
        // two can round differently. Each follows its own scalar formula; sharing one value
        // between them could change a ring number.
        const V slack =
            hn::Mul(scale, hn::Add(bandSlack, hn::Mul(hn::Mul(tangentSlack, scale), inverseBuffer)));
        // No point of the segment is more than half a length from its nearer end, so the distance
        // to the nearer end point less half the length is a lower bound as well. The larger of the
        // two bounds is the sharper: for that node, max(3.16 - 2, 3) = 3.
        const V nearestPoint = StdMax(hn::Sub(nearer, hn::Mul(half, length)), line);
        const V lowest = hn::Mul(hn::Sub(nearestPoint, slack), inverseBuffer);
        // Written as "at least zero, else zero" so that a negative or not-a-number value becomes
        // 0, a bound that excludes no ring. The next step does the same where the scale is beyond
        // hugeLength.
        V bound = hn::IfThenElse(hn::Ge(lowest, zero), lowest, zero);
        bound = hn::IfThenElseZero(hn::Le(scale, huge), bound);
        hn::StoreU(bound, d, earliest + i);

        // computeRingBand: from the segment's nearest point to its farthest.
        const M trusted = hn::Le(scale, huge);
        const V nearestDistance = hn::Sqrt(hn::LoadU(d, squared + i));
        // By the triangle inequality no point of the segment is farther than this, so a ring of
        // larger radius encloses it whole.
        const V farthest = hn::Add(nearer, length);
        const V bandRoom = hn::Add(hn::Mul(bandSlack, scale),
                                   hn::Mul(hn::Mul(tangentSlack, scale), hn::Mul(scale, inverseBuffer)));
        const V low = hn::Mul(hn::Sub(nearestDistance, bandRoom), inverseBuffer);
        const V high = hn::Mul(hn::Add(farthest, bandRoom), inverseBuffer);
        // Ring numbers start at 1. The upper limit, one past the largest ring, keeps the value
        // bounded and still leaves the band empty, since lastRing never exceeds largestRing.
        // Leaving the slack aside, a buffer of 2, a nearest distance of 3 and a farthest of 7.16
        // give low = 1.5 and high = 3.58, hence rings 2 to 3.
        const V first = hn::IfThenElse(hn::Le(low, one), one, StdMin(hn::Ceil(low), pastLargest));
        const V last = hn::IfThenElse(hn::Ge(high, largestRing), largestRing, hn::Floor(high));
        hn::StoreU(first, d, firstRing + i);
        hn::StoreU(last, d, lastRing + i);
        // A band that is not a whole finite number (NaN, an overflow) is left
        // to the scalar code, as is every band it does not trust.
        const M finite = hn::And(hn::Lt(hn::Abs(low), inf), hn::Lt(hn::Abs(high), inf));
        const V fallback = hn::IfThenElseZero(hn::Not(hn::And(trusted, finite)), one);
        // hn::Store needs an address aligned to the vector, and 64 bytes suits vectors of up to 8
        // doubles, which is why the flags pass through this array on their way to single bytes.
        alignas(64) double flags[maxLanes];
        hn::Store(fallback, d, flags);
        for (size_t k = 0; k < hn::Lanes(d); ++k)
            untrusted[i + k] = flags[k] != 0.0;
    }
}

// Puts the segment's points, start + t * (dx, dy), into the circle of ring l and solves the
// quadratic for t; the ring cuts when a root lies strictly between 0 and 1. For (0,0)-(4,0), the
// node (1,3) and a buffer of 2: a = 16, bTerm = -4, q = 10. Ring 1 gives ae = 96 > bb = 16, no
// cut; ring 2 gives ae = -96, root = 10.58 and tHigh = 0.91, so the answer is 2.
void FirstCutRingsLanes(const Segment& s, double buffer, const double* HWY_RESTRICT px,
                        const double* HWY_RESTRICT py, const double* HWY_RESTRICT firstRing,
                        const double* HWY_RESTRICT lastRing, int32_t count, int32_t rounds,
                        double* HWY_RESTRICT ring)
{
    const D d;
    const V x1 = hn::Set(d, s.x1), y1 = hn::Set(d, s.y1);
    const V dx = hn::Set(d, s.x2 - s.x1), dy = hn::Set(d, s.y2 - s.y1);
    const V a = hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy));
    const V step = hn::Set(d, buffer);
    const V zero = hn::Zero(d), one = hn::Set(d, 1.0);
    for (int32_t i = 0; i < Covered(d, count); i += static_cast<int32_t>(hn::Lanes(d))) {
        const V ax = hn::Sub(x1, hn::LoadU(d, px + i));
        const V ay = hn::Sub(y1, hn::LoadU(d, py + i));
        const V bTerm = hn::Add(hn::Mul(ay, dy), hn::Mul(dx, ax));
        const V bb = hn::Mul(bTerm, bTerm);
        const V q = hn::Add(hn::Mul(ax, ax), hn::Mul(ay, ay));
        const V last = hn::LoadU(d, lastRing + i);
        V l = hn::LoadU(d, firstRing + i);
        V found = zero;
        // The lanes still searching. A lane leaves when its ring cuts or its band is used up; one
        // with an empty band never enters and keeps found = 0.
        M open = hn::Le(l, last);
        for (int32_t round = 0; round < rounds && !hn::AllFalse(d, open); ++round) {
            const V r = hn::Mul(l, step);
            const V e = hn::Sub(q, hn::Mul(r, r));
            const V ae = hn::Mul(a, e);
            // Strict, so a ring that only touches the line does not count. It also rules out a
            // segment of zero length, where both sides are 0. Where it fails, the root below may
            // be not-a-number, which the mask discards.
            const M meets = hn::Gt(bb, ae);
            const V root = hn::Sqrt(hn::Sub(bb, ae));
            const V tHigh = hn::Div(hn::Sub(root, bTerm), a);
            const V tLow = hn::Div(hn::Sub(hn::Neg(bTerm), root), a);
            const M inside = hn::Or(hn::And(hn::Lt(zero, tHigh), hn::Lt(tHigh, one)),
                                    hn::And(hn::Lt(zero, tLow), hn::Lt(tLow, one)));
            const M cut = hn::And(open, hn::And(meets, inside));
            // Only open lanes can be in `cut`, and a lane closes as soon as it is, so a ring once
            // found is not overwritten by a later one.
            found = hn::IfThenElse(cut, l, found);
            open = hn::AndNot(cut, open);
            // Every lane steps on, finished ones too, which does no harm since their answer is in
            // `found`. For an open lane l is now the next ring untried, and the end of the band
            // must be tested after this step.
            l = hn::Add(l, one);
            open = hn::And(open, hn::Le(l, last));
        }
        // A lane still open ran out of rounds: starting at ring 1 with 2 rounds and no cut, l is 3
        // and the result -3. This stays distinct from the 0 of "no cut" because ring numbers are
        // at least 1.
        hn::StoreU(hn::IfThenElse(open, hn::Neg(l), found), d, ring + i);
    }
}

// Whether n / d can round to a value strictly between 0 and 1 (n and d of
// one sign, n nearer to 0), and whether it does.
HWY_INLINE M LiesStrictlyWithin(V n, V d, V zero)
{
    // The second half serves negative pairs such as -1 / -4. A zero divisor satisfies neither
    // half, so parallel lines are ruled out whatever their quotient gives.
    return hn::Or(hn::And(hn::Lt(zero, n), hn::Lt(n, d)), hn::And(hn::Lt(d, n), hn::Lt(n, zero)));
}
HWY_INLINE M IsInside(V t, V zero, V one)
{
    // Tested on the rounded quotient as well, because a tiny n over a huge d can underflow to 0,
    // which is not strictly inside.
    return hn::And(hn::Lt(zero, t), hn::Lt(t, one));
}

// pieceCrossesSegment for a vector of segments; lanes whose quotients are
// ruled out are computed all the same and masked.
HWY_INLINE M PieceCrosses(D d, V x1r, V y1r, V x2r, V y2r, V px, V py, V ix, V iy)
{
    const V zero = hn::Zero(d), one = hn::Set(d, 1.0);
    const V dxr = hn::Sub(x2r, x1r), dyr = hn::Sub(y2r, y1r);
    const V fromX = hn::Sub(x1r, px), fromY = hn::Sub(y1r, py);
    const V uNumerator = hn::Sub(hn::Mul(fromX, dyr), hn::Mul(fromY, dxr));
    const V uDenominator = hn::Sub(hn::Mul(hn::Sub(ix, px), dyr), hn::Mul(dxr, hn::Sub(iy, py)));
    const V u = hn::Div(uNumerator, uDenominator);
    const M crossesLine = hn::And(LiesStrictlyWithin(uNumerator, uDenominator, zero), IsInside(u, zero, one));
    // Along R from its y coordinates, or from x where R is horizontal.
    const M level = hn::Eq(dyr, zero);
    // The products with u are formed separately, not as (ix - px) * u, which would round
    // differently.
    const V alongX = hn::Sub(hn::Sub(hn::Mul(ix, u), hn::Mul(px, u)), fromX);
    const V alongY = hn::Sub(hn::Sub(hn::Mul(iy, u), hn::Mul(py, u)), fromY);
    // Dividing by dyr is impossible on a horizontal segment, so x serves there. A segment shrunk
    // to a point leaves a zero divisor either way and is never crossed.
    const V sNumerator = hn::IfThenElse(level, alongX, alongY);
    const V sDenominator = hn::IfThenElse(level, dxr, dyr);
    const M onSegment = hn::And(LiesStrictlyWithin(sNumerator, sDenominator, zero),
                                IsInside(hn::Div(sNumerator, sDenominator), zero, one));
    return hn::And(crossesLine, onSegment);
}

// Scans upwards and stops at the first vector with a hit, so the result is the lowest crossing
// index whatever the vector length. `from` must not exceed `end`; when they are equal the answer
// is `end`.
int32_t FirstCrossingLanes(const double* HWY_RESTRICT x1, const double* HWY_RESTRICT y1,
                           const double* HWY_RESTRICT x2, const double* HWY_RESTRICT y2,
                           const double* HWY_RESTRICT heights, double height, int32_t from, int32_t end,
                           double px, double py, double ix, double iy)
{
    const D d;
    const int32_t n = static_cast<int32_t>(hn::Lanes(d));
    const V vpx = hn::Set(d, px), vpy = hn::Set(d, py), vix = hn::Set(d, ix), viy = hn::Set(d, iy);
    const V wanted = hn::Set(d, height);
    int32_t i = from;
    for (; i + n <= end; i += n) {
        // Heights are compared for exact equality, so `height` has to be the very value the column
        // holds, not one recomputed.
        const M crosses =
            hn::And(hn::Eq(hn::LoadU(d, heights + i), wanted),
                    PieceCrosses(d, hn::LoadU(d, x1 + i), hn::LoadU(d, y1 + i), hn::LoadU(d, x2 + i),
                                 hn::LoadU(d, y2 + i), vpx, vpy, vix, viy));
        const intptr_t first = hn::FindFirstTrue(d, crosses);
        if (first >= 0)
            return i + static_cast<int32_t>(first);
    }
    // Besides saving work, this keeps the copying below from reading index -1 when the columns are
    // empty.
    if (i == end)
        return end;
    // The last few segments, copied into a whole vector so that nothing
    // beyond the columns is read; the copies of the last one are never
    // taken, being beyond `end`.
    alignas(64) double tail[5][maxLanes];
    for (int32_t k = 0; k < n; ++k) {
        // With 4 lanes, i = 8 and end = 10, the lanes take segments 8, 9, 9, 9, and FirstN then
        // leaves only the first two in play.
        const int32_t at = std::min(i + k, end - 1);
        tail[0][k] = x1[at];
        tail[1][k] = y1[at];
        tail[2][k] = x2[at];
        tail[3][k] = y2[at];
        tail[4][k] = heights[at];
    }
    const M crosses = hn::And(hn::And(hn::Eq(hn::Load(d, tail[4]), wanted), hn::FirstN(d, end - i)),
                              PieceCrosses(d, hn::Load(d, tail[0]), hn::Load(d, tail[1]),
                                           hn::Load(d, tail[2]), hn::Load(d, tail[3]), vpx, vpy, vix, viy));
    const intptr_t first = hn::FindFirstTrue(d, crosses);
    return first >= 0 ? i + static_cast<int32_t>(first) : end;
}

const char* TargetNameHere()
{
    return hwy::TargetName(HWY_TARGET);
}
// The lane count depends on the instruction set compiled for, so it has to be asked inside the
// dispatched code.
int32_t LanesHere()
{
    return static_cast<int32_t>(hn::Lanes(D()));
}

} // namespace HWY_NAMESPACE
} // namespace NodeBatch
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace NodeBatch {
// Each export builds the table of one function's versions that HWY_DYNAMIC_DISPATCH picks from. It
// must stand before the first call through it and in the namespace enclosing HWY_NAMESPACE; a new
// lane function needs its own line here.
HWY_EXPORT(NearestPointSquaredLanes);
HWY_EXPORT(WorkOutLanes);
HWY_EXPORT(FirstCutRingsLanes);
HWY_EXPORT(FirstCrossingLanes);
HWY_EXPORT(TargetNameHere);
HWY_EXPORT(LanesHere);

void nearestPointSquared(const Segment& s, const double* px, const double* py, int32_t count, double* squared)
{
    HWY_DYNAMIC_DISPATCH(NearestPointSquaredLanes)(s, px, py, count, squared);
}

void workOut(const Segment& s, const Bounds& bounds, const double* px, const double* py,
             const double* squared, int32_t count, double* distance, double* earliest, double* firstRing,
             double* lastRing, uint8_t* untrusted)
{
    HWY_DYNAMIC_DISPATCH(WorkOutLanes)
    (s, bounds, px, py, squared, count, distance, earliest, firstRing, lastRing, untrusted);
}

void firstCutRings(const Segment& s, double buffer, const double* px, const double* py,
                   const double* firstRing, const double* lastRing, int32_t count, int32_t rounds,
                   double* ring)
{
    HWY_DYNAMIC_DISPATCH(FirstCutRingsLanes)(s, buffer, px, py, firstRing, lastRing, count, rounds, ring);
}

int32_t firstCrossing(const double* x1, const double* y1, const double* x2, const double* y2,
                      const double* heights, double height, int32_t from, int32_t end, double px, double py,
                      double ix, double iy)
{
    return HWY_DYNAMIC_DISPATCH(FirstCrossingLanes)(x1, y1, x2, y2, heights, height, from, end, px, py, ix,
                                                    iy);
}

int32_t lanesPerVector()
{
    // Goes through the same dispatch as the formulas, so the answer matches the version they run
    // on and changes after forceTarget; a value kept from before is then out of date.
    return HWY_DYNAMIC_DISPATCH(LanesHere)();
}

std::string targetName()
{
    return HWY_DYNAMIC_DISPATCH(TargetNameHere)();
}

std::vector<Target> availableTargets()
{
    std::vector<Target> targets;
    // Lists only targets that the processor supports and this build also contains, so each id can
    // be passed to forceTarget.
    for (const int64_t id : hwy::SupportedAndGeneratedTargets())
        targets.push_back({id, hwy::TargetName(id)});
    return targets;
}

void forceTarget(int64_t id)
{
    // This setting belongs to Highway and holds for the whole process, so it changes the version
    // used by every later dispatched call, on other threads too, until it is set back with 0.
    hwy::SetSupportedTargetsForTest(id);
}
} // namespace NodeBatch
#endif
