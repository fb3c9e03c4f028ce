// Where a segment can first be cut: bounds from below of the first ring
// that can cut a segment, and the band of rings that can cut it at all.
// Every search rules candidates out with these, so they must hold whatever
// the rounding. The argument, made once here:
//
// - The cut test compares b*b with a*e (Formulas.h). Rounding moves the
//   radius at which its answer changes away from the exact geometric one
//   by a few units in the last place of S, the sum of the two end point
//   distances and the length, and near a tangent by up to about
//   sqrt(eps) * S and eps * S^2 / r. bandSlack * S + tangentSlack * S^2 / r
//   is far more than that: outside a band widened by it the test is false
//   whatever the rounding.
// - Outside [tinyLength, hugeLength] the squares may overflow or lose
//   their precision to underflow: no bound is trusted there, and a band
//   falls back to untrustedBand, which rules out only the rings far inside
//   the gap between the node and the segment's box.
// - A bound is itself rounded in its last steps; ringRoom covers that
//   where it is compared with the ring of the best cut so far.
// - A bound worked out from another point than the node (a square's or an
//   open area's centre) differs from the node's own by a few units in the
//   last place of the coordinates: roundingRoom, relative, far above it.
//
// Each formula here is evaluated in the order written; the vector lanes
// (NodeBatch) repeat the same operations.
#ifndef VELMORA_INTERP_RING_BOUNDS_H
#define VELMORA_INTERP_RING_BOUNDS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "interp/NodeBatch.h"

namespace ring {
// The procedure: the 250 nearest segments are a node's candidates, the
// first search goes to ring 200, the second to ring 300.
constexpr int32_t maxCandidates = 250;
constexpr int32_t firstSearchRings = 200;
constexpr int32_t secondSearchRings = 300;
// The wider search never counts rings beyond this, so that the sum of
// two ring numbers, the divisor of the weighting, stays a 32-bit number.
constexpr int32_t largestRing = std::numeric_limits<int32_t>::max() / 2;

// The slacks of the argument above.
constexpr double bandSlack = 1e-6;
constexpr double tangentSlack = 1e-10;
constexpr double ringRoom = 0.01;
constexpr double tinyLength = 1e-60;
constexpr double hugeLength = 1e60;
constexpr double roundingRoom = 1e-12;

// Rings that can cut a candidate: [firstRing, lastRing]; empty when
// firstRing > lastRing.
struct RingBand
{
    int32_t firstRing;
    int32_t lastRing;
};
// Marks a band not yet worked out; no real band starts below ring 1.
constexpr RingBand unknownBand{-1, -1};

// Which rings a band's slack must hold for: those of the candidates'
// searches, or those of the wider search, which may lie many thousands of
// steps out (see RingBounds::widerSlack).
enum class BandSlack
{
    candidateRings,
    widerRings
};

// A segment with its length sqrt(dx * dx + dy * dy) and 1 / length.
struct SegmentGeometry
{
    double x1, y1, x2, y2;
    double length, inverseLength;
};

class RingBounds
{
public:
    // buffer: the ring step; cellLength: the longest segment the index
    // keeps in its cells.
    RingBounds(double buffer, double cellLength);

    double step() const { return buffer; }
    double inverseStep() const { return inverseBuffer; }
    double longestInCells() const { return cellLength; }
    // Whether the step is neither too small nor too large for the bounds.
    bool trusted() const { return bufferTrusted; }

    // A lower bound of the first ring that can cut a segment of the given
    // length whose nearer end point lies at `distance`: its nearest point
    // lies at most half its length nearer. Not a number when not trusted.
    double ringBound(double distance, double length) const
    {
        return ringBoundFromNearest(distance - 0.5 * length, distance, length);
    }
    // As ringBound, for a segment whose nearest point lies at least
    // `nearest` away, its nearer end point at `distance`.
    double ringBoundFromNearest(double nearest, double distance, double length) const;
    // As ringBoundFromNearest, with the slack of a tangent taken for the
    // rings that can cut at all, those beyond half the nearest point's
    // distance (see widerSlack): a segment thousands of cells long would
    // otherwise be in reach of hundreds of rings wherever it passes.
    double ringBoundPastHalfNearest(double nearest, double distance, double length) const;

    // A radius that decides a node whose searches end at `decidingRing`,
    // and the one the next node starts from (a ring to spare saves most of
    // the second attempts, which would take a radius twice as large).
    double radiusFor(int32_t decidingRing) const;
    double nextNodeRadius(int32_t decidingRing) const { return radiusFor(decidingRing + 1); }

    // The first ring whose radius (ring number times step, as the cut test
    // takes it) exceeds `distance`, at most largestRing; 0 for not a number.
    int32_t ringPast(double distance) const;

    // The square of the distance from (px, py) to the segment's nearest
    // point, on which its band of rings begins.
    static double nearestPointSquared(const SegmentGeometry& s, double px, double py)
    {
        const double ax = s.x1 - px;
        const double ay = s.y1 - py;
        const double dx = s.x2 - s.x1;
        const double dy = s.y2 - s.y1;
        const double foot = std::clamp(-(ax * dx + ay * dy) * (s.inverseLength * s.inverseLength), 0.0, 1.0);
        const double nearX = ax + foot * dx;
        const double nearY = ay + foot * dy;
        return nearX * nearX + nearY * nearY;
    }

    // A quick lower bound, from the distance of the nearer end point and the
    // length, of the first ring that can cut the segment, for every node
    // within `reach` of (px, py), the distance being that from (px, py): a
    // node's distances to the nearer end point and to the line through the
    // segment are each at least those of (px, py) less `reach`, and its
    // slack is no larger than one for the scale grown by `reach`; a ring of
    // room and the last term of the slack cover the rounding of both
    // bounds. Points get a bound beyond every ring; values not trusted get
    // 0. `slack` receives the slack allowed for (not a number where there
    // is no bound).
    double earliestRingWithin(const SegmentGeometry& s, double distance, double px, double py, double reach,
                              BandSlack kind, double& slack) const
    {
        slack = std::numeric_limits<double>::quiet_NaN();
        const double length = s.length;
        if (!(length >= tinyLength)) {
            const bool point = s.x2 == s.x1 && s.y2 == s.y1;
            return point ? std::numeric_limits<double>::infinity() : 0.0;
        }
        // The segment's nearest point lies no nearer than half its length
        // before its nearer end point, nor nearer than the line through it.
        // As ringBound, multiplying by the inverse step: the rounding that
        // changes lies far within the slack and the ring of room the callers
        // leave.
        const double scale = 2.0 * (distance + reach + length);
        if (!(bufferTrusted && scale <= hugeLength))
            return 0.0;
        const double ax = s.x1 - px;
        const double ay = s.y1 - py;
        const double dx = s.x2 - s.x1;
        const double dy = s.y2 - s.y1;
        const double line = std::fabs(ax * dy - ay * dx) * s.inverseLength;
        slack = scale * (bandSlack + tangentSlack * scale * inverseBuffer);
        if (reach == 0.0) {
            const double nearestPoint = std::max(distance - 0.5 * length, line);
            if (kind == BandSlack::widerRings)
                slack = widerSlack(scale, nearestPoint);
            const double lowest = (nearestPoint - slack) * inverseBuffer;
            return lowest >= 0.0 ? lowest : 0.0; // also when it is not a number
        }
        slack += roundingRoom * (scale + std::fabs(px) + std::fabs(py));
        const double lowest =
            (std::max(distance - 0.5 * length, line) - reach - slack) * inverseBuffer - ringRoom;
        return lowest >= 0.0 ? lowest : 0.0;
    }

    // Geometrically a ring of radius r cuts the open segment exactly when r
    // lies strictly between the distance of the segment's nearest point and
    // that of its farther end point; `nearer` is the node's ranking
    // distance of the segment.
    RingBand band(const SegmentGeometry& s, double nearer, double px, double py, BandSlack kind) const
    {
        const double dx = s.x2 - s.x1;
        const double dy = s.y2 - s.y1;
        const RingBand noRing{1, 0};
        if (dx == 0.0 && dy == 0.0)
            return noRing; // a point: its line is never cut

        // The farther end point lies at most the length beyond the nearer
        // one, whose distance the query gave: scale and farthest bound those
        // of the two end points from above.
        const double length = s.length;
        const double scale = 2.0 * (nearer + length);
        if (!(buffer >= tinyLength && buffer <= hugeLength && length >= tinyLength && scale <= hugeLength))
            return untrustedBand(s, px, py);

        const double nearestPoint = std::sqrt(nearestPointSquared(s, px, py));
        const double farthest = nearer + length;
        const double slack = kind == BandSlack::widerRings
                                 ? widerSlack(scale, nearestPoint)
                                 : bandSlack * scale + tangentSlack * scale * (scale * inverseBuffer);

        // Multiplying by the inverse step rounds differently from dividing
        // by far less than the slack.
        const double low = (nearestPoint - slack) * inverseBuffer;
        const double high = (farthest + slack) * inverseBuffer;
        RingBand result;
        result.firstRing = low <= 1.0 ? 1 : static_cast<int32_t>(std::min(std::ceil(low), 1.0 + largestRing));
        result.lastRing = high >= largestRing ? largestRing : static_cast<int32_t>(std::floor(high));
        return result;
    }

    // Whether a segment surely cannot be cut up to `ring`: its nearest point,
    // at the square root of `nearestSquared`, lies beyond the ring by more
    // than `slackBound` (a bound of its slack; not a number: nothing is
    // ruled out). Cheaper than its earliest ring: no square root.
    bool surelyBeyondSquared(double nearestSquared, double slackBound, int32_t ring) const
    {
        const double reach = (ring + 2.0 * ringRoom) * buffer + slackBound;
        return nearestSquared > reach * reach * (1.0 + 1e-9);
    }

    // The constants of the bounds for the vector lanes.
    NodeBatch::Bounds forLanes() const
    {
        return {buffer, inverseBuffer, bandSlack, tangentSlack, hugeLength, static_cast<double>(largestRing)};
    }

    // Whether the cut test is false for every ring, whatever its radius:
    // a segment whose squared length and first end point's squared distance
    // from (px, py) both overflow.
    static bool neverCut(const SegmentGeometry& s, double px, double py);
    // Where no bound is trusted (extreme coordinates), a ring below the
    // result cuts nothing, for every node within `offset` of (px, py): rings
    // far inside the gap between the node and the segment's box (see
    // untrustedBand); not a number where that does not hold.
    double ringsCuttingNothing(const SegmentGeometry& s, double px, double py, double offset) const;

private:
    double widerSlack(double scale, double nearestPoint) const
    {
        // The rounding near a tangent grows as eps * S^2 / r; a ring smaller
        // than half the distance of the segment's nearest point cuts nothing
        // (as in untrustedBand, while the end points lie no farther than S,
        // at most a million such distances), so r can be taken as at least
        // that half. Against the first ring alone the term of a tangent
        // would span thousands of rings far out.
        const double radius = scale <= 1e6 * nearestPoint ? std::max(buffer, 0.5 * nearestPoint) : buffer;
        return bandSlack * scale + tangentSlack * scale * (scale / radius);
    }
    RingBand untrustedBand(const SegmentGeometry& s, double px, double py) const;
    bool productsUnderflow(const SegmentGeometry& s, double px, double py) const;

    double buffer;
    double inverseBuffer; // 1 / buffer
    double cellLength;
    bool bufferTrusted;
};
} // namespace ring

#endif
