#include "interp/ring/Bounds.h"

namespace ring {
RingBounds::RingBounds(double buffer, double cellLength)
    : buffer(buffer), inverseBuffer(1.0 / buffer), cellLength(cellLength),
      bufferTrusted(buffer >= tinyLength && buffer <= hugeLength)
{}

double RingBounds::ringBoundFromNearest(double nearest, double distance, double length) const
{
    const double scale = 2.0 * (distance + length); // at least the band's scale
    if (!(bufferTrusted && scale <= hugeLength))
        return std::numeric_limits<double>::quiet_NaN();
    const double slack = bandSlack * scale + tangentSlack * scale * (scale / buffer);
    return (nearest - slack) / buffer;
}

double RingBounds::ringBoundPastHalfNearest(double nearest, double distance, double length) const
{
    const double scale = 2.0 * (distance + length); // at least the band's scale
    if (!(bufferTrusted && scale <= hugeLength))
        return std::numeric_limits<double>::quiet_NaN();
    return (nearest - widerSlack(scale, nearest)) / buffer;
}

double RingBounds::radiusFor(int32_t decidingRing) const
{
    const double radius = (decidingRing + 2.5) * buffer + 0.5 * cellLength;
    return radius + 2.0 * (radius - ringBound(radius, cellLength) * buffer - 0.5 * cellLength);
}

int32_t RingBounds::ringPast(double distance) const
{
    if (std::isnan(distance) || !(buffer > 0.0))
        return std::isnan(distance) ? 0 : largestRing;
    double guess = std::floor(distance * inverseBuffer);
    if (!(guess >= 0.0))
        guess = 0.0;
    int32_t ring = static_cast<int32_t>(std::min(guess, static_cast<double>(largestRing)));
    // The guess is off by a rounding at most: a step or two either way.
    while (ring > 0 && ring * buffer > distance)
        --ring;
    while (ring < largestRing && !(ring * buffer > distance))
        ++ring;
    return ring;
}

// The cut test compares b * b with a * e, e being the first end point's
// squared distance less r * r. Where the squared length a and that squared
// distance both overflow, a * e is infinite (or, for an infinite r * r, not
// a number) for every ring, and b * b never exceeds it: no ring cuts.
bool RingBounds::neverCut(const SegmentGeometry& s, double px, double py)
{
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    const double a = dx * dx + dy * dy;
    const double firstEnd = (s.x1 - px) * (s.x1 - px) + (s.y1 - py) * (s.y1 - py);
    return a == std::numeric_limits<double>::infinity() &&
           firstEnd == std::numeric_limits<double>::infinity();
}

// Where the band is not trusted every ring may cut, except those far inside
// the gap between the node and the segment's bounding box. A ring of radius
// r, the gap g and the segment's parameter t: the line meets the ring at
// least (g - r) / length in t away from the segment, and the rounding moves
// the computed t by at most about sqrt(eps) times the end points' distance
// over the length. With r below 0.4 g, coordinates whose squares do not
// underflow, and end points no farther than a million gaps, the rounding
// stays far below that; a larger ring may cut. Where a square or a product
// overflows, the test is false (a * e infinite) or its parameters are
// infinite or not a number (b * b or the discriminant infinite), and no
// ring below the gap cuts either. This keeps a
// far segment from being tested ring by ring up to the wider search's last
// ring, which can be large where the step is not trusted.
// At tiny scales the products of the cut test underflow: b does not depend
// on the ring, and where b * b is zero and a times four times the largest
// |e| (q1 plus the square of the largest ring's radius) rounds to zero as
// well, a * e rounds to zero for every ring searched and 0 > a * e is false.
bool RingBounds::productsUnderflow(const SegmentGeometry& s, double px, double py) const
{
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    const double a = dx * dx + dy * dy;
    const double b = (s.y1 - py) * dy + dx * (s.x1 - px);
    const double firstEnd = (s.x1 - px) * (s.x1 - px) + (s.y1 - py) * (s.y1 - py);
    const double largestRadius = largestRing * buffer;
    return b * b == 0.0 && a * (4.0 * (firstEnd + largestRadius * largestRadius)) == 0.0;
}

RingBand RingBounds::untrustedBand(const SegmentGeometry& s, double px, double py) const
{
    const RingBand allRings{1, largestRing};
    if (neverCut(s, px, py) || productsUnderflow(s, px, py))
        return {1, 0};
    const double below = ringsCuttingNothing(s, px, py, 0.0); // rings up to this one cut nothing
    if (!(below >= 0.0))
        return allRings;
    if (!(below < largestRing))
        return {largestRing, largestRing - 1};
    return {std::max(1, static_cast<int32_t>(std::floor(below))), largestRing};
}

// The gap argument above for every node within `offset` of (px, py): a
// ring below the result cuts nothing; not a number where it does not hold.
// Differences whose squares or products overflow make the test false or
// its parameters infinite, so that only underflow (below `normal`) and the
// ratio of the far end to the gap bound it.
double RingBounds::ringsCuttingNothing(const SegmentGeometry& s, double px, double py, double offset) const
{
    const double x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
    const double gap = std::max({0.0, std::min(x1, x2) - px, px - std::max(x1, x2), std::min(y1, y2) - py,
                                 py - std::max(y1, y2)}) -
                       offset;
    const double farEnd =
        std::max({std::fabs(x1 - px), std::fabs(x2 - px), std::fabs(y1 - py), std::fabs(y2 - py)}) + offset;
    const double length = s.length;
    const double normal = 1e-140;
    if (!(gap >= normal && length >= normal && farEnd <= 1e300 && farEnd <= 1e6 * gap && buffer > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    return 0.4 * gap / buffer;
}
} // namespace ring
