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

// Where the band is not trusted every ring may cut, except those far inside
// the gap between the node and the segment's bounding box. A ring of radius
// r, the gap g and the segment's parameter t: the line meets the ring at
// least (g - r) / length in t away from the segment, and the rounding moves
// the computed t by at most about sqrt(eps) times the end points' distance
// over the length. With r below 0.4 g, coordinates whose squares neither
// overflow nor underflow, and end points no farther than a million gaps,
// the rounding stays far below that; a larger ring may cut. This keeps a
// far segment from being tested ring by ring up to the wider search's last
// ring, which can be large where the step is not trusted.
RingBand RingBounds::untrustedBand(const SegmentGeometry& s, double px, double py) const
{
    const RingBand allRings{1, largestRing};
    const double x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
    const double gap = std::max(
        {0.0, std::min(x1, x2) - px, px - std::max(x1, x2), std::min(y1, y2) - py, py - std::max(y1, y2)});
    const double farEnd =
        std::max({std::fabs(x1 - px), std::fabs(x2 - px), std::fabs(y1 - py), std::fabs(y2 - py)});
    const double length = s.length;
    const double normal = 1e-140;
    if (!(gap >= normal && length >= normal && farEnd <= 1e150 && farEnd <= 1e6 * gap && buffer > 0.0))
        return allRings;
    const double below = 0.4 * gap / buffer; // rings up to this one cut nothing
    if (!(below < largestRing))
        return {largestRing, largestRing - 1};
    return {std::max(1, static_cast<int32_t>(std::floor(below))), largestRing};
}
} // namespace ring
