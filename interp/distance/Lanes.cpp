// distance::squaredDistances compiled once for every instruction set that
// Highway's dynamic dispatch can choose on x86 (and the portable one).
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path once more for each instruction set, so it has to name this
// very file and resolve from the include directories.
#define HWY_TARGET_INCLUDE "interp/distance/Lanes.cpp"
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#include <hwy/foreach_target.h> // must come before highway.h
#include <hwy/highway.h>

#include "interp/distance/Lanes.h"

// Functions from here to HWY_AFTER_NAMESPACE are compiled with the current target's instructions
// enabled; code using vectors has to stay between the two.
HWY_BEFORE_NAMESPACE();
namespace distance {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// nearestPoint, lane by lane: A where w is not positive or the piece has
// length zero, B where w is at least a, A + (w / a) (B - A) between; a
// square that is not a number (from coordinates whose differences
// overflow) counts as infinity, as the formula has it.
double SquaredDistancesLanes(const SegmentColumns& s, int32_t count, double px, double py,
                             double* HWY_RESTRICT squared)
{
    using D = hn::ScalableTag<double>;
    const D d;
    const auto vx = hn::Set(d, px), vy = hn::Set(d, py);
    const auto zero = hn::Zero(d), infinity = hn::Inf(d);
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    auto least = infinity;
    // The loop takes whole vectors and has no scalar tail: with 4 lanes and a count of 5 it reads
    // and writes indices 0 to 7. That is why the columns and squared need room for the count
    // rounded up.
    for (int32_t i = 0; i < count; i += lanes) {
        const auto x1 = hn::LoadU(d, s.x1 + i), y1 = hn::LoadU(d, s.y1 + i);
        const auto dx = hn::LoadU(d, s.dx + i), dy = hn::LoadU(d, s.dy + i);
        const auto a = hn::LoadU(d, s.a + i);
        // Multiplication and addition stay separate here; a fused MulAdd would round once instead
        // of twice and could break the bit for bit match with nearestPoint.
        const auto w = hn::Add(hn::Mul(hn::Sub(vx, x1), dx), hn::Mul(hn::Sub(vy, y1), dy));
        const auto onPiece = hn::And(hn::Gt(w, zero), hn::Gt(a, zero));
        const auto inside = hn::And(onPiece, hn::Lt(w, a));
        // AndNot negates its first argument, so this is onPiece without w < a. For A = (0, 0), B =
        // (4, 0) and P = (5, 3), w is 20 and a is 16: the lane takes B, and its square is 1 + 9 =
        // 10.
        const auto atEnd = hn::AndNot(hn::Lt(w, a), onPiece);
        // The division runs in every lane, even where a is zero; the inside mask requires a > 0
        // and so drops those quotients.
        const auto t = hn::Div(w, a);
        auto ix = hn::IfThenElse(inside, hn::Add(x1, hn::Mul(t, dx)), x1);
        auto iy = hn::IfThenElse(inside, hn::Add(y1, hn::Mul(t, dy)), y1);
        ix = hn::IfThenElse(atEnd, hn::LoadU(d, s.x2 + i), ix);
        iy = hn::IfThenElse(atEnd, hn::LoadU(d, s.y2 + i), iy);
        const auto ex = hn::Sub(vx, ix), ey = hn::Sub(vy, iy);
        const auto sq = hn::Add(hn::Mul(ex, ex), hn::Mul(ey, ey));
        // Replacing these values before Min keeps the minimum independent of how an instruction
        // set treats a NaN operand.
        const auto ranked = hn::IfThenElse(hn::IsNaN(sq), infinity, sq);
        hn::StoreU(ranked, d, squared + i);
        least = hn::Min(least, ranked);
    }
    // A count of zero never enters the loop and gives infinity.
    return hn::GetLane(hn::MinOfLanes(d, least));
}

// Squares are matched by exact equality, so leastSquared must be a value taken from this same
// array; one that matches nothing leaves first at -1 and ties at 0.
Least SegmentsAtLanes(const double* HWY_RESTRICT squared, const double* HWY_RESTRICT height, int32_t count,
                      double otherHeight, double leastSquared)
{
    using D = hn::ScalableTag<double>;
    const D d;
    const auto other = hn::Set(d, otherHeight);
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    Least found{leastSquared, -1, 0};
    const auto atLeast = hn::Set(d, found.squared);
    for (int32_t i = 0; i < count; i += lanes) {
        // Padding has no contour's height (not a number), so only the
        // segments' lanes count.
        const auto there = hn::AndNot(hn::Eq(hn::LoadU(d, height + i), other),
                                      hn::And(hn::Eq(hn::LoadU(d, squared + i), atLeast),
                                              hn::Eq(hn::LoadU(d, height + i), hn::LoadU(d, height + i))));
        // FindFirstTrue gives -1 when no lane matches. Vectors are visited in ascending order, so
        // the first match found is the lowest index, and later vectors only add to ties.
        const intptr_t first = hn::FindFirstTrue(d, there);
        if (first >= 0) {
            if (found.first < 0)
                found.first = i + static_cast<int32_t>(first);
            found.ties += static_cast<int32_t>(hn::CountTrue(d, there));
        }
    }
    return found;
}

Least LeastSquaredLanes(const double* HWY_RESTRICT squared, const double* HWY_RESTRICT height, int32_t count,
                        double otherHeight)
{
    using D = hn::ScalableTag<double>;
    const D d;
    const auto other = hn::Set(d, otherHeight);
    auto least = hn::Inf(d);
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    for (int32_t i = 0; i < count; i += lanes) {
        const auto sq = hn::LoadU(d, squared + i);
        // Segments at otherHeight take part as infinity. If otherHeight is not a number the
        // comparison is false in every lane, and none is left out.
        least = hn::Min(least, hn::IfThenElse(hn::Eq(hn::LoadU(d, height + i), other), hn::Inf(d), sq));
    }
    // A second pass finds the places once the least is known. Squares 4, 1, 1, 9 with heights 10,
    // 10, 20, 20 and otherHeight 10 give least 1, first 2 and ties 1, since index 1 is excluded by
    // its height.
    return SegmentsAtLanes(squared, height, count, otherHeight, hn::GetLane(hn::MinOfLanes(d, least)));
}

// distance::crosses lane by lane: the boxes' test, then u and s strictly
// between 0 and den.
bool AnyCrossingLanes(const SegmentColumns& s, const double* HWY_RESTRICT height, int32_t count,
                      double ofHeight, double px, double py, double ix, double iy)
{
    using D = hn::ScalableTag<double>;
    const D d;
    const auto vx = hn::Set(d, px), vy = hn::Set(d, py);
    const auto loX = hn::Set(d, px < ix ? px : ix), hiX = hn::Set(d, px < ix ? ix : px);
    const auto loY = hn::Set(d, py < iy ? py : iy), hiY = hn::Set(d, py < iy ? iy : py);
    const auto pieceX = hn::Set(d, ix - px), pieceY = hn::Set(d, iy - py);
    const auto zero = hn::Zero(d), wanted = hn::Set(d, ofHeight);
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    for (int32_t i = 0; i < count; i += lanes) {
        const auto x1 = hn::LoadU(d, s.x1 + i), y1 = hn::LoadU(d, s.y1 + i);
        const auto x2 = hn::LoadU(d, s.x2 + i), y2 = hn::LoadU(d, s.y2 + i);
        // The comparisons are strict, so boxes that merely touch go on to the exact test.
        const auto apart = hn::Or(
            hn::Or(hn::And(hn::Lt(x1, loX), hn::Lt(x2, loX)), hn::And(hn::Gt(x1, hiX), hn::Gt(x2, hiX))),
            hn::Or(hn::And(hn::Lt(y1, loY), hn::Lt(y2, loY)), hn::And(hn::Gt(y1, hiY), hn::Gt(y2, hiY))));
        const auto dxr = hn::LoadU(d, s.dx + i), dyr = hn::LoadU(d, s.dy + i);
        const auto den = hn::Sub(hn::Mul(pieceX, dyr), hn::Mul(dxr, pieceY));
        const auto ax = hn::Sub(x1, vx), ay = hn::Sub(y1, vy);
        const auto u = hn::Sub(hn::Mul(ax, dyr), hn::Mul(ay, dxr));
        const auto t = hn::Sub(hn::Mul(ax, pieceY), hn::Mul(ay, pieceX));
        // The sign of den follows the segment's direction. For P = (0, 0), I = (4, 0) and a
        // segment from (2, -1) to (2, 1), den is 8 and u and t are both 4, a crossing; with the
        // ends swapped they are -8, -4 and -4, which the mirrored test below accepts.
        const auto ahead =
            hn::And(hn::And(hn::Gt(u, zero), hn::Lt(u, den)), hn::And(hn::Gt(t, zero), hn::Lt(t, den)));
        const auto behind =
            hn::And(hn::And(hn::Lt(u, zero), hn::Gt(u, den)), hn::And(hn::Lt(t, zero), hn::Gt(t, den)));
        // A den of zero passes neither side, so parallel segments never count as crossing.
        const auto within = hn::Or(hn::And(hn::Gt(den, zero), ahead), hn::And(hn::Lt(den, zero), behind));
        const auto crossing = hn::AndNot(apart, hn::And(within, hn::Eq(hn::LoadU(d, height + i), wanted)));
        if (!hn::AllFalse(d, crossing)) {
            // Padding beyond count has no height of a contour (not a number).
            return true;
        }
    }
    return false;
}

} // namespace HWY_NAMESPACE
} // namespace distance
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace distance {
// Each export builds the table of one function's per-target versions that the dispatch below
// chooses from, so it has to sit in the same namespace as those versions and be compiled once.
HWY_EXPORT(SquaredDistancesLanes);
HWY_EXPORT(LeastSquaredLanes);
HWY_EXPORT(SegmentsAtLanes);
HWY_EXPORT(AnyCrossingLanes);

Least leastSquared(const double* squared, const double* height, int32_t count, double otherHeight)
{
    return HWY_DYNAMIC_DISPATCH(LeastSquaredLanes)(squared, height, count, otherHeight);
}

bool anyCrossing(const SegmentColumns& segments, const double* height, int32_t count, double ofHeight,
                 double px, double py, double ix, double iy)
{
    return HWY_DYNAMIC_DISPATCH(AnyCrossingLanes)(segments, height, count, ofHeight, px, py, ix, iy);
}

// The output must not overlap the columns, because the lanes function takes it as a restrict
// pointer.
double squaredDistances(const SegmentColumns& segments, int32_t count, double px, double py, double* squared)
{
    return HWY_DYNAMIC_DISPATCH(SquaredDistancesLanes)(segments, count, px, py, squared);
}

// Pass the least exactly as squaredDistances returned it for these squares. If the nearest
// segments all have otherHeight, first comes back as -1, and leastSquared is needed to find the
// least among the rest.
Least segmentsAt(const double* squared, const double* height, int32_t count, double otherHeight, double least)
{
    return HWY_DYNAMIC_DISPATCH(SegmentsAtLanes)(squared, height, count, otherHeight, least);
}
} // namespace distance
#endif
