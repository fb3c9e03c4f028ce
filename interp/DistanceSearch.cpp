#include "interp/DistanceSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interp/distance/Formulas.h"
#include "interp/distance/Lanes.h"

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
    for (std::vector<double>* column : {&x1, &y1, &x2, &y2, &dx, &dy, &a, &height})
        column->clear();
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
        dx.push_back(table.x2[s] - table.x1[s]);
        dy.push_back(table.y2[s] - table.y1[s]);
        a.push_back(dx.back() * dx.back() + dy.back() * dy.back());
        height.push_back(table.height[s]);
        heightIndex.push_back(table.heightIndex[s]);
        segment.push_back(s);
    });
    // Whole vectors of lanes: the padding's coordinates are not a number, so its squares rank last.
    const size_t padded = (segment.size() + distance::maxLanes - 1) / distance::maxLanes * distance::maxLanes;
    for (std::vector<double>* column : {&x1, &y1, &x2, &y2, &dx, &dy, &a})
        column->resize(padded, std::numeric_limits<double>::quiet_NaN());
    height.resize(padded, std::numeric_limits<double>::quiet_NaN()); // no contour's
    squared.assign(padded, infinity);
}

bool DistanceSearch::ranksBefore(int32_t i, int32_t j) const
{
    if (squared[i] != squared[j])
        return squared[i] < squared[j];
    if (heightIndex[i] != heightIndex[j])
        return heightIndex[i] < heightIndex[j];
    return segment[i] < segment[j];
}

// The gathered segment that ranks first among those of every height but
// otherHeight (not a number: among all); -1 when there is none.
// The least squared distance comes from the lanes; only the segments at
// it are ranked further.
int32_t DistanceSearch::nearestGathered(double otherHeight, double knownLeast) const
{
    const int32_t count = static_cast<int32_t>(segment.size());
    const distance::Least least =
        std::isnan(knownLeast)
            ? distance::leastSquared(squared.data(), height.data(), count, otherHeight)
            : distance::segmentsAt(squared.data(), height.data(), count, otherHeight, knownLeast);
    int32_t best = least.first;
    for (int32_t i = best + 1; least.ties > 1 && i < count; ++i) {
        if (squared[i] == least.squared && height[i] != otherHeight && ranksBefore(i, best))
            best = i;
    }
    return best;
}

DistanceSearch::Outcome DistanceSearch::interpolate(double px, double py)
{
    Outcome node;
    if (table.n <= 0)
        return node;
    if (!holds(area, px, py))
        setArea(px, py, px, py);
    const int32_t count = static_cast<int32_t>(segment.size());
    const distance::SegmentColumns columns{x1.data(), y1.data(), x2.data(), y2.data(),
                                           dx.data(), dy.data(), a.data()};
    const double least = distance::squaredDistances(columns, count, px, py, squared.data());
    const int32_t firstAt = nearestGathered(std::numeric_limits<double>::quiet_NaN(), least);
    const int32_t secondAt = firstAt < 0 ? -1 : nearestGathered(height[firstAt]);
    lastFirst = firstAt < 0 ? -1 : segment[firstAt];
    lastSecond = secondAt < 0 ? -1 : segment[secondAt];
    if (firstAt < 0)
        return node;
    node.nodeState = 1;
    node.firstHeight = height[firstAt];
    node.firstDistance = distance::distanceOf(squared[firstAt]);
    if (secondAt < 0) {
        limitDistance(node);
        return node;
    }
    const distance::NearestPoint cut =
        distance::nearestPoint(px, py, x1[secondAt], y1[secondAt], x2[secondAt], y2[secondAt]);
    const bool mirrored =
        distance::anyCrossing(columns, height.data(), count, node.firstHeight, px, py, cut.x, cut.y);
    const double h2 = height[secondAt];
    node.nodeState = mirrored ? 3 : 2;
    node.secondHeight = mirrored ? node.firstHeight + (node.firstHeight - h2) : h2;
    node.secondDistance = distance::distanceOf(squared[secondAt]);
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
