#include "interp/ring/LongAndLevel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "interp/ring/Formulas.h"

namespace {
// The crossing test of a segment R with the piece P->I rounds so that a
// crossing it reports lies within h + (d + h) * c of P->I (see the header),
// d and h each below 20 * DBL_EPSILON * M, M bounding the magnitudes of all
// coordinates involved. This is that factor with room to spare.
constexpr double crossingRounding = 256.0 * DBL_EPSILON;

// How much farther from the table than its own coordinates a node may lie
// for the list of nearly level segments still to cover its crossing test.
constexpr double magnitudeRoom = 1e3;

// The square of the distance from (px, py) to the nearest point of the
// segment between the end points.
double squaredDistanceToSegment(const SegmentIndex::EndPoints& e, double px, double py)
{
    const double ax = e.x1 - px;
    const double ay = e.y1 - py;
    const double dx = e.x2 - e.x1;
    const double dy = e.y2 - e.y1;
    const double squaredLength = dx * dx + dy * dy;
    const double foot =
        squaredLength > 0.0 ? std::clamp(-(ax * dx + ay * dy) / squaredLength, 0.0, 1.0) : 0.0;
    const double nearX = ax + foot * dx;
    const double nearY = ay + foot * dy;
    return nearX * nearX + nearY * nearY;
}
} // namespace

namespace ring {
LongAndLevel::LongAndLevel(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                           bool enabled)
    : table(table), index(index), bounds(bounds), enabled(enabled)
{
    if (enabled)
        listNearlyLevel();
}

void LongAndLevel::listNearlyLevel()
{
    for (int32_t s = 0; s < table.n; ++s)
        tableMagnitude = std::max({tableMagnitude, std::fabs(table.x1[s]), std::fabs(table.y1[s]),
                                   std::fabs(table.x2[s]), std::fabs(table.y2[s])});
    if (!bounds.trusted() || !(tableMagnitude <= hugeLength))
        return;
    // Queries up to this magnitude are covered: nodes a thousand times
    // farther out than the table and the candidates' rings reach. The wider
    // search's rings go farther, but its cut points lie on segments of the
    // table as well, so |PI| grows only with the node's own distance; a node
    // beyond the room is searched over every segment of the table, which
    // needs no list (nearlyLevelCrosses tells).
    largestMagnitude = magnitudeRoom * (tableMagnitude + secondSearchRings * bounds.step());
    const double listedFrom = 0.25 * bounds.step() / (crossingRounding * largestMagnitude) - 2.0;
    for (int32_t s = 0; s < table.n; ++s) {
        const double dx = table.x2[s] - table.x1[s];
        const double dy = table.y2[s] - table.y1[s];
        const double conditioning = dy == 0.0 ? 1.0 : std::sqrt(dx * dx + dy * dy) / std::fabs(dy);
        if (!(conditioning <= listedFrom))
            nearlyLevel.push_back(
                {std::isnan(conditioning) ? std::numeric_limits<double>::infinity() : conditioning, s});
    }
    std::sort(nearlyLevel.begin(), nearlyLevel.end(), [](const LevelSegment& a, const LevelSegment& b) {
        return a.conditioning > b.conditioning || (a.conditioning == b.conditioning && a.segment < b.segment);
    });
}

bool LongAndLevel::nearlyLevelCrosses(double px, double py, double Ix, double Iy, double firstHeight,
                                      bool& trusted) const
{
    // Bounds every coordinate the test works with: the node, the cut point
    // (|PI| from the node) and the segment.
    const double magnitude = tableMagnitude + std::fabs(px) + std::fabs(py) +
                             std::sqrt((Ix - px) * (Ix - px) + (Iy - py) * (Iy - py));
    trusted = enabled && magnitude <= largestMagnitude;
    if (!trusted)
        return false;
    const double conditioningFrom = 0.25 * bounds.step() / (crossingRounding * magnitude) - 2.0;
    for (const LevelSegment& level : nearlyLevel) {
        if (level.conditioning <= conditioningFrom)
            break;
        const int32_t s = level.segment;
        if (table.height[s] == firstHeight &&
            pieceCrossesSegment(px, py, Ix, Iy, table.x1[s], table.y1[s], table.x2[s], table.y2[s]))
            return true;
    }
    return false;
}

double LongAndLevel::longSegmentRing(const SegmentIndex::Neighbour& far, double px, double py,
                                     double offset) const
{
    if (!enabled)
        return std::numeric_limits<double>::quiet_NaN();
    const SegmentIndex::EndPoints e = index.endPoints(far);
    const double length = index.length(far);
    const double margin =
        roundingRoom * (far.distance + offset + length + std::fabs(px) + std::fabs(py) + std::fabs(e.x1) +
                        std::fabs(e.y1) + std::fabs(e.x2) + std::fabs(e.y2));
    const double byEnd = bounds.ringBound(far.distance - offset - margin, length);
    const double nearest = std::sqrt(squaredDistanceToSegment(e, px, py)) - offset - margin;
    const double byNearest = bounds.ringBoundFromNearest(nearest, far.distance + offset, length);
    if (std::isnan(byEnd) || std::isnan(byNearest))
        return std::numeric_limits<double>::quiet_NaN();
    return std::max(byEnd, byNearest);
}

double LongAndLevel::hiddenEarliestRing(double px, double py, double radius, bool cellsBeyond,
                                        const std::vector<SegmentIndex::Neighbour>& hiddenLong) const
{
    double earliestHidden = std::numeric_limits<double>::infinity();
    if (cellsBeyond) {
        // Up to this scale the bound grows with the distance, so it holds for
        // every segment farther out as well.
        if (!(2.0 * (radius + bounds.longestInCells()) <= 1e6 * bounds.step()))
            return -1.0;
        earliestHidden = bounds.ringBound(radius, bounds.longestInCells());
    }
    for (const SegmentIndex::Neighbour& far : hiddenLong) {
        const double bound = longSegmentRing(far, px, py, 0.0);
        if (std::isnan(bound))
            return -1.0;
        earliestHidden = std::min(earliestHidden, bound);
    }
    return earliestHidden >= 0.0 ? earliestHidden : -1.0; // also when not a number
}
} // namespace ring
