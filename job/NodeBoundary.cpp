#include "job/NodeBoundary.h"

#include <algorithm>
#include <numeric>

namespace {

// Twice the signed area of (a, b, p): 0 when p lies on the line through a
// and b, as the doubles compute it.
double turn(double ax, double ay, double bx, double by, double px, double py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Marks the nodes whose x lies in [from, to].
void markSpan(const double* x, int32_t count, double from, double to, uint8_t* inside)
{
    const double* first = std::lower_bound(x, x + count, from);
    const double* last = std::upper_bound(first, x + count, to);
    std::fill(inside + (first - x), inside + (last - x), uint8_t(1));
}

} // namespace

NodeBoundary::NodeBoundary(const std::vector<velmora::Polygon>& polygons)
{
    for (size_t p = 0; p < polygons.size(); ++p)
        for (const velmora::Ring& ring : polygons[p].rings) {
            const size_t n = std::min(ring.x.size(), ring.y.size());
            for (size_t k = 0; k < n; ++k) {
                const size_t next = (k + 1) % n;
                edges.push_back({ring.x[k], ring.y[k], ring.x[next], ring.y[next], int32_t(p)});
            }
        }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return std::min(a.y1, a.y2) < std::min(b.y1, b.y2); });
    lowerY.reserve(edges.size());
    for (const Edge& edge : edges)
        lowerY.push_back(std::min(edge.y1, edge.y2));
}

void NodeBoundary::markRow(const double* x, int32_t count, double y, uint8_t* inside) const
{
    std::fill(inside, inside + count, uint8_t(0));
    if (count <= 0)
        return;
    markInterior(x, count, y, inside);
    markOnEdges(x, count, y, inside);
}

bool NodeBoundary::contains(double x, double y) const
{
    uint8_t inside = 0;
    markRow(&x, 1, y, &inside);
    return inside != 0;
}

// Even-odd within each polygon, so that its holes are outside; the
// polygons are joined. An edge counts for a row when one end lies above
// it and the other on it or below, so that a vertex on the row is
// crossed once where the ring passes through it and not at all (or
// twice) where it only touches the row.
void NodeBoundary::markInterior(const double* x, int32_t count, double y, uint8_t* inside) const
{
    const size_t reach = size_t(std::upper_bound(lowerY.begin(), lowerY.end(), y) - lowerY.begin());
    std::vector<Crossing> crossings;
    for (size_t k = 0; k < reach; ++k) {
        const Edge& e = edges[k];
        if ((e.y1 > y) != (e.y2 > y))
            crossings.push_back({e.polygon, e.x1 + (y - e.y1) * (e.x2 - e.x1) / (e.y2 - e.y1)});
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); ++k)
        if (crossings[k].polygon == crossings[k + 1].polygon) {
            markSpan(x, count, crossings[k].x, crossings[k + 1].x, inside);
            ++k;
        }
}

// Nodes on an edge: the crossing above is computed with rounding, so the
// nodes next to it are tested on the edge's own line.
void NodeBoundary::markOnEdges(const double* x, int32_t count, double y, uint8_t* inside) const
{
    const size_t reach = size_t(std::upper_bound(lowerY.begin(), lowerY.end(), y) - lowerY.begin());
    for (size_t k = 0; k < reach; ++k) {
        const Edge& e = edges[k];
        if (std::max(e.y1, e.y2) < y)
            continue;
        const double left = std::min(e.x1, e.x2);
        const double right = std::max(e.x1, e.x2);
        if (e.y1 == e.y2) {
            markSpan(x, count, left, right, inside);
            continue;
        }
        const double crossing = e.x1 + (y - e.y1) * (e.x2 - e.x1) / (e.y2 - e.y1);
        const auto near = std::lower_bound(x, x + count, crossing) - x;
        for (auto j = std::max<decltype(near)>(near - 1, 0);
             j <= std::min<decltype(near)>(near + 1, count - 1); ++j)
            if (x[j] >= left && x[j] <= right && turn(e.x1, e.y1, e.x2, e.y2, x[j], y) == 0.0)
                inside[j] = 1;
    }
}

// Andrew's monotone chain.
velmora::Ring NodeBoundary::convexHull(std::vector<double> x, std::vector<double> y)
{
    std::vector<size_t> order(std::min(x.size(), y.size()));
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return x[a] != x[b] ? x[a] < x[b] : y[a] < y[b]; });
    order.erase(std::unique(order.begin(), order.end(),
                            [&](size_t a, size_t b) { return x[a] == x[b] && y[a] == y[b]; }),
                order.end());
    if (order.size() < 3) {
        velmora::Ring ring;
        for (size_t k : order) {
            ring.x.push_back(x[k]);
            ring.y.push_back(y[k]);
        }
        return ring;
    }
    std::vector<size_t> hull(2 * order.size());
    size_t size = 0;
    const auto keepsTurningLeft = [&](size_t next) {
        return turn(x[hull[size - 2]], y[hull[size - 2]], x[hull[size - 1]], y[hull[size - 1]], x[next],
                    y[next]) > 0.0;
    };
    for (size_t k : order) {
        while (size >= 2 && !keepsTurningLeft(k))
            --size;
        hull[size++] = k;
    }
    const size_t lower = size + 1;
    for (size_t i = order.size() - 1; i-- > 0;) {
        while (size >= lower && !keepsTurningLeft(order[i]))
            --size;
        hull[size++] = order[i];
    }
    velmora::Ring ring;
    for (size_t k = 0; k + 1 < size; ++k) {
        ring.x.push_back(x[hull[k]]);
        ring.y.push_back(y[hull[k]]);
    }
    return ring;
}
