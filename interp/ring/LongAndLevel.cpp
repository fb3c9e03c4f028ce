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

// The rounding of the crossing test with R grows with the magnitudes of
// P, I and R's own end points: M below is R's magnitude plus q, that of
// the node and |PI|. R can report a crossing more than a quarter ring away
// when (c + 2) * M exceeds quarterRing below, so when (c + 2) * q or
// (c + 2) * R's magnitude exceeds half of it: one list for each term, so
// that segments far from the rest (a vertex slipped far out) do not make
// every segment of the table count as nearly level.
void LongAndLevel::listNearlyLevel()
{
    if (!bounds.trusted())
        return;
    const double halfQuarterRing = 0.5 * quarterRing();
    std::vector<double> conditionings(static_cast<size_t>(table.n));
    for (int32_t s = 0; s < table.n; ++s) {
        const double dx = table.x2[s] - table.x1[s];
        const double dy = table.y2[s] - table.y1[s];
        const double conditioning = dy == 0.0 ? 1.0 : std::sqrt(dx * dx + dy * dy) / std::fabs(dy);
        conditionings[s] = std::isnan(conditioning) ? std::numeric_limits<double>::infinity() : conditioning;
        // Tested one by one, these need no bound of their rounding: the
        // table's magnitude below leaves them out.
        const double byOwnMagnitude = (conditionings[s] + 2.0) * segmentMagnitude(s);
        if (!(byOwnMagnitude <= halfQuarterRing))
            farAndLevel.push_back({byOwnMagnitude, s});
        else
            tableMagnitude = std::max(tableMagnitude, segmentMagnitude(s));
    }
    if (!(tableMagnitude <= hugeLength)) {
        farAndLevel.clear();
        return;
    }
    // Queries up to this magnitude are covered: nodes a thousand times
    // farther out than the table and the candidates' rings reach. The wider
    // search's rings go farther, but its cut points lie on segments of the
    // table as well, so |PI| grows only with the node's own distance; a node
    // beyond the room is searched over every segment of the table, which
    // needs no list (nearlyLevelCrosses tells).
    largestMagnitude = magnitudeRoom * (tableMagnitude + secondSearchRings * bounds.step());
    const double listedFrom = halfQuarterRing / largestMagnitude - 2.0;
    for (int32_t s = 0; s < table.n; ++s) {
        if (!(conditionings[s] <= listedFrom))
            nearlyLevel.push_back({conditionings[s], s});
    }
    const auto before = [](const LevelSegment& a, const LevelSegment& b) {
        return a.conditioning > b.conditioning || (a.conditioning == b.conditioning && a.segment < b.segment);
    };
    std::sort(nearlyLevel.begin(), nearlyLevel.end(), before);
    std::sort(farAndLevel.begin(), farAndLevel.end(), before);
}

// RingBounds::neverCut for every node within `offset` of (px, py): a
// coordinate difference beyond overflowingDifference squares to infinity
// (the root of the largest double is about 1.34e154), whatever the rounding
// of the difference.
bool LongAndLevel::overflowsForEveryNode(const SegmentIndex::EndPoints& e, double length, double px,
                                         double py, double offset)
{
    constexpr double overflowingDifference = 2e154;
    const double gap = std::max(std::fabs(e.x1 - px), std::fabs(e.y1 - py)) - offset;
    return length == std::numeric_limits<double>::infinity() && gap > overflowingDifference;
}

double LongAndLevel::segmentMagnitude(int32_t s) const
{
    return std::max(
        {std::fabs(table.x1[s]), std::fabs(table.y1[s]), std::fabs(table.x2[s]), std::fabs(table.y2[s])});
}

double LongAndLevel::quarterRing() const
{
    return 0.25 * bounds.step() / crossingRounding;
}

bool LongAndLevel::nearlyLevelCrosses(double px, double py, double Ix, double Iy, double firstHeight,
                                      bool& trusted) const
{
    // Bounds the coordinates of the node and the cut point (|PI| from the
    // node); the segments' own magnitudes are added in listNearlyLevel.
    const double queryMagnitude =
        std::fabs(px) + std::fabs(py) + std::sqrt((Ix - px) * (Ix - px) + (Iy - py) * (Iy - py));
    trusted = enabled && tableMagnitude + queryMagnitude <= largestMagnitude;
    if (!trusted)
        return false;
    const double halfQuarterRing = 0.5 * quarterRing();
    const double conditioningFrom = halfQuarterRing / queryMagnitude - 2.0;
    const auto crosses = [&](int32_t s) {
        return table.height[s] == firstHeight &&
               pieceCrossesSegment(px, py, Ix, Iy, table.x1[s], table.y1[s], table.x2[s], table.y2[s]);
    };
    for (const LevelSegment& level : nearlyLevel) {
        if (level.conditioning <= conditioningFrom)
            break;
        if (crosses(level.segment))
            return true;
    }
    for (const LevelSegment& level : farAndLevel) {
        if (crosses(level.segment))
            return true;
    }
    return false;
}

double LongAndLevel::longSegmentRing(const SegmentIndex::Neighbour& far, double px, double py,
                                     double offset) const
{
    if (!enabled)
        return std::numeric_limits<double>::quiet_NaN();
    return boundOfLong(index.endPoints(far), far.distance, index.length(far), px, py, offset);
}

double LongAndLevel::gatheredLongRing(const SegmentIndex::EndPoints& ends, double distance, double length,
                                      double px, double py) const
{
    if (!enabled)
        return std::numeric_limits<double>::quiet_NaN();
    return boundOfLong(ends, distance, length, px, py, 0.0);
}

double LongAndLevel::boundOfLong(const SegmentIndex::EndPoints& e, double distance, double length, double px,
                                 double py, double offset) const
{
    if (overflowsForEveryNode(e, length, px, py, offset))
        return std::numeric_limits<double>::infinity();
    const double margin =
        roundingRoom * (distance + offset + length + std::fabs(px) + std::fabs(py) + std::fabs(e.x1) +
                        std::fabs(e.y1) + std::fabs(e.x2) + std::fabs(e.y2));
    const double byEnd = bounds.ringBound(distance - offset - margin, length);
    const double nearest = std::sqrt(squaredDistanceToSegment(e, px, py)) - offset - margin;
    const double byNearest = bounds.ringBoundPastHalfNearest(nearest, distance + offset, length);
    if (std::isnan(byEnd) || std::isnan(byNearest)) {
        // Too far out for the bounds: the rings inside the gap to its box
        // still cut nothing.
        const SegmentGeometry geometry{e.x1, e.y1, e.x2, e.y2, length, 1.0 / length};
        return bounds.ringsCuttingNothing(geometry, px, py, offset + margin);
    }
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
