#include "interp/DistanceSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interp/distance/Formulas.h"

using distance::Box;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// How far a computed distance may lie from the true one: a few dozen
// roundings of the largest coordinate involved, and the square root of
// what squares that underflow lose.
double roundingMargin(double largestCoordinate)
{
    return 64 * std::numeric_limits<double>::epsilon() * largestCoordinate + 1e-160;
}

// Whether a rectangle holds the point; an empty one holds none.
bool holds(const Box& box, double x, double y)
{
    return x >= box.xMin && x <= box.xMax && y >= box.yMin && y <= box.yMax;
}

} // namespace

DistanceSearch::Shared::Shared(const distance::SegmentTable& table, double maxDistance)
    : table(table), cells(table.x1, table.y1, table.x2, table.y2, table.n),
      maxDistance(std::isnan(maxDistance) ? infinity : maxDistance)
{}

DistanceSearch::DistanceSearch(const Shared& shared)
    : shared(shared), table(shared.table), seen(static_cast<size_t>(std::max(table.n, 0)), 0)
{}

double DistanceSearch::squaredTo(int32_t s, double px, double py) const
{
    return distance::nearestPoint(px, py, table.x1[s], table.y1[s], table.x2[s], table.y2[s]).squared;
}

// A distance no node of the rectangle needs to look beyond: for two
// segments X and Y of different heights, one of them has a height other
// than a node's first contour, so the node's second contour lies no
// farther than max(|c X|, |c Y|) + |n c| (c the rectangle's centre), and
// its first contour and every segment across the piece to the second lie
// nearer. X and Y come from the last node when it lay near, else from the
// segments around the centre, in boxes doubling in size. Where the
// contours have one height, the nearest segment alone bounds it.
double DistanceSearch::reachBound(double cx, double cy, double halfDiagonal)
{
    const bool lastNear = std::hypot(cx - areaX, cy - areaY) <= 4 * (halfDiagonal + areaHalfDiagonal);
    if (lastFirst >= 0 && lastNear) {
        // Without a second contour the table has one height: the first
        // contour alone bounds the reach.
        const double squared = lastSecond < 0
                                   ? squaredTo(lastFirst, cx, cy)
                                   : std::max(squaredTo(lastFirst, cx, cy), squaredTo(lastSecond, cx, cy));
        return std::sqrt(squared);
    }
    const Box& all = shared.cells.extent();
    double side = shared.cells.cell();
    for (;;) {
        Rank first, second;
        int32_t firstSegment = -1;
        const Box box{cx - side, cy - side, cx + side, cy + side};
        shared.cells.forEachNear(box, [&](int32_t s) {
            const Rank rank{squaredTo(s, cx, cy), table.heightIndex[s], s};
            if (firstSegment < 0 || rank.before(first)) {
                if (firstSegment >= 0 && table.height[s] != table.height[firstSegment])
                    second = first;
                first = rank;
                firstSegment = s;
            } else if (rank.before(second) && table.height[s] != table.height[firstSegment]) {
                second = rank;
            }
        });
        if (second.segment >= 0)
            return std::sqrt(second.squared);
        const bool everySegment =
            box.xMin <= all.xMin && box.yMin <= all.yMin && box.xMax >= all.xMax && box.yMax >= all.yMax;
        if (everySegment || !std::isfinite(side))
            return firstSegment >= 0 && everySegment ? std::sqrt(first.squared) : infinity;
        side *= 2;
    }
}

void DistanceSearch::setArea(double xmin, double ymin, double xmax, double ymax)
{
    const double cx = xmin + (xmax - xmin) / 2;
    const double cy = ymin + (ymax - ymin) / 2;
    const double halfDiagonal = std::hypot(xmax - xmin, ymax - ymin) / 2;
    const double reach = reachBound(cx, cy, halfDiagonal) + halfDiagonal;
    const double largest = std::max({shared.cells.largestCoordinate(), std::fabs(xmin), std::fabs(ymin),
                                     std::fabs(xmax), std::fabs(ymax)});
    const double widened = reach * (1 + 1e-12) + 8 * roundingMargin(largest);
    gather({xmin - widened, ymin - widened, xmax + widened, ymax + widened});
    area = {xmin, ymin, xmax, ymax};
    areaX = cx;
    areaY = cy;
    areaHalfDiagonal = halfDiagonal;
}

// Every segment whose box meets the area, once.
void DistanceSearch::gather(const Box& around)
{
    x1.clear(), y1.clear(), x2.clear(), y2.clear(), height.clear();
    heightIndex.clear(), segment.clear();
    if (++gathering == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        gathering = 1;
    }
    shared.cells.forEachNear(around, [&](int32_t s) {
        if (seen[s] == gathering || !shared.cells.boxOf(s).meets(around))
            return;
        seen[s] = gathering;
        x1.push_back(table.x1[s]);
        y1.push_back(table.y1[s]);
        x2.push_back(table.x2[s]);
        y2.push_back(table.y2[s]);
        height.push_back(table.height[s]);
        heightIndex.push_back(table.heightIndex[s]);
        segment.push_back(s);
    });
}

DistanceSearch::Outcome DistanceSearch::interpolate(double px, double py)
{
    Outcome node;
    if (table.n <= 0)
        return node;
    if (!holds(area, px, py))
        setArea(px, py, px, py);
    // The nearest segment and the nearest of another height, in one pass:
    // a segment that comes first pushes the old first to second place when
    // their heights differ.
    Rank first, second;
    int32_t firstAt = -1;
    const int32_t count = static_cast<int32_t>(segment.size());
    for (int32_t i = 0; i < count; ++i) {
        const Rank rank{distance::nearestPoint(px, py, x1[i], y1[i], x2[i], y2[i]).squared, heightIndex[i],
                        segment[i]};
        if (firstAt < 0 || rank.before(first)) {
            if (firstAt >= 0 && height[i] != height[firstAt])
                second = first;
            first = rank;
            firstAt = i;
        } else if (rank.before(second) && height[i] != height[firstAt]) {
            second = rank;
        }
    }
    lastFirst = first.segment;
    lastSecond = second.segment;
    if (firstAt < 0)
        return node;
    node.nodeState = 1;
    node.firstHeight = height[firstAt];
    node.firstDistance = distance::distanceOf(first.squared);
    if (second.segment < 0) {
        limitDistance(node);
        return node;
    }
    const int32_t s = second.segment;
    const distance::NearestPoint cut =
        distance::nearestPoint(px, py, table.x1[s], table.y1[s], table.x2[s], table.y2[s]);
    bool mirrored = false;
    for (int32_t i = 0; i < count && !mirrored; ++i)
        mirrored = height[i] == node.firstHeight &&
                   distance::crosses(px, py, cut.x, cut.y, x1[i], y1[i], x2[i], y2[i]);
    const double h2 = table.height[s];
    node.nodeState = mirrored ? 3 : 2;
    node.secondHeight = mirrored ? node.firstHeight + (node.firstHeight - h2) : h2;
    node.secondDistance = distance::distanceOf(second.squared);
    node.nodeHeight = distance::weightedHeight(node.firstHeight, node.firstDistance, node.secondHeight,
                                               node.secondDistance);
    limitDistance(node);
    return node;
}

void DistanceSearch::limitDistance(Outcome& node) const
{
    if (node.firstDistance > shared.maxDistance || node.secondDistance > 1.5 * shared.maxDistance)
        node.nodeHeight = std::numeric_limits<double>::quiet_NaN();
}
