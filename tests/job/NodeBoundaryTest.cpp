// NodeBoundary: which nodes lie inside the polygons a grid is cut to, a
// row at a time, held to the plain test of one point against every edge.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job/NodeBoundary.h"

namespace {

using velmora::Polygon;
using velmora::Ring;

Ring ring(std::vector<std::pair<double, double>> vertices)
{
    Ring result;
    for (const auto& [x, y] : vertices) {
        result.x.push_back(x);
        result.y.push_back(y);
    }
    return result;
}

// A 10 x 10 square with a 4 x 4 hole in its middle.
Polygon squareWithHole()
{
    return {{ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), ring({{3, 3}, {7, 3}, {7, 7}, {3, 7}})}};
}

// A diamond whose edges run at 45 degrees, a triangle with a vertex
// touching y = 5 from above, and a closed ring (its first vertex repeated).
Polygon diamond()
{
    return {{ring({{20, 0}, {25, 5}, {20, 10}, {15, 5}})}};
}
Polygon touchingTriangle()
{
    return {{ring({{30, 5}, {34, 9}, {26, 9}, {30, 5}})}};
}

struct PointCase
{
    const char* what;
    double x, y;
    bool inside;
};

// The plain test: on an edge, or an odd number of crossings of a ray to
// the east within one polygon.
bool plainContains(const std::vector<Polygon>& polygons, double x, double y)
{
    for (const Polygon& polygon : polygons) {
        bool odd = false;
        for (const Ring& r : polygon.rings)
            for (size_t k = 0; k < r.x.size(); ++k) {
                const size_t n = (k + 1) % r.x.size();
                const double x1 = r.x[k], y1 = r.y[k], x2 = r.x[n], y2 = r.y[n];
                const double cross = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
                if (cross == 0.0 && x >= std::min(x1, x2) && x <= std::max(x1, x2) && y >= std::min(y1, y2) &&
                    y <= std::max(y1, y2))
                    return true;
                if ((y1 > y) != (y2 > y) && x < x1 + (y - y1) * (x2 - x1) / (y2 - y1))
                    odd = !odd;
            }
        if (odd)
            return true;
    }
    return false;
}

} // namespace

TEST(NodeBoundary, InsideOutsideOnEdgesAndInHoles)
{
    const std::vector<Polygon> polygons = {squareWithHole(), diamond(), touchingTriangle()};
    const NodeBoundary boundary(polygons);
    const PointCase cases[] = {
        {"inside the outline, beside the hole", 1, 1, true},
        {"in the hole", 5, 5, false},
        {"on the hole's edge", 3, 5, true},
        {"on the hole's corner", 7, 7, true},
        {"on the outline's bottom edge", 5, 0, true},
        {"on the outline's corner", 10, 10, true},
        {"on the outline's left edge", 0, 4, true},
        {"just outside the outline", 10.5, 5, false},
        {"below everything", 5, -1, false},
        {"between the square and the diamond", 12, 5, false},
        {"inside the diamond", 20, 5, true},
        {"on a sloping edge of the diamond", 22.5, 2.5, true},
        {"on the diamond's east vertex", 25, 5, true},
        {"just beyond the diamond's east vertex", 25.25, 5, false},
        {"on the triangle's lowest vertex", 30, 5, true},
        {"beside the triangle's lowest vertex", 29, 5, false},
        {"inside the triangle", 30, 8, true},
        {"on the triangle's top edge", 28, 9, true},
    };
    for (const PointCase& c : cases) {
        EXPECT_EQ(boundary.contains(c.x, c.y), c.inside) << c.what;
        EXPECT_EQ(plainContains(polygons, c.x, c.y), c.inside) << c.what << " (the plain test)";
    }
}

// Rows of nodes a quarter apart, on and between the vertices, every row
// marked at once as the pipeline marks it and each node on its own.
TEST(NodeBoundary, RowsAreMarkedAsEachNodeOnItsOwn)
{
    std::vector<Polygon> polygons = {squareWithHole(), diamond(), touchingTriangle()};
    // Two polygons that overlap: their union counts, not their overlap's parity.
    polygons.push_back({{ring({{5, 8}, {18, 8}, {18, 12}, {5, 12}})}});
    const NodeBoundary boundary(polygons);
    std::vector<double> x;
    for (int k = -8; k <= 160; ++k)
        x.push_back(k * 0.25);
    std::vector<uint8_t> inside(x.size());
    int64_t marked = 0;
    for (int row = -8; row <= 56; ++row) {
        const double y = row * 0.25;
        boundary.markRow(x.data(), int32_t(x.size()), y, inside.data());
        for (size_t k = 0; k < x.size(); ++k) {
            EXPECT_EQ(inside[k] != 0, plainContains(polygons, x[k], y)) << "(" << x[k] << ", " << y << ")";
            EXPECT_EQ(inside[k] != 0, boundary.contains(x[k], y)) << "(" << x[k] << ", " << y << ")";
            marked += inside[k];
        }
    }
    EXPECT_GT(marked, 1000);
    EXPECT_TRUE(boundary.contains(10, 10)) << "in the overlap of the square and the rectangle";
    EXPECT_TRUE(boundary.contains(5, 7.5)) << "in the hole, but inside the rectangle";
}

TEST(NodeBoundary, ConvexHullKeepsTheOuterVerticesOnly)
{
    struct HullCase
    {
        const char* what;
        std::vector<double> x, y;
        std::vector<double> hullX, hullY;
    };
    const HullCase cases[] = {
        {"a square with points inside and on its edges",
         {0, 4, 4, 0, 2, 1, 2, 4},
         {0, 0, 4, 4, 2, 3, 0, 2},
         {0, 4, 4, 0},
         {0, 0, 4, 4}},
        {"points repeated", {1, 1, 3, 3, 2}, {1, 1, 1, 1, 5}, {1, 3, 2}, {1, 1, 5}},
        {"points on one line", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 3}, {0, 3}},
        {"one point", {7}, {8}, {7}, {8}},
        {"none", {}, {}, {}, {}},
    };
    for (const HullCase& c : cases) {
        const Ring hull = NodeBoundary::convexHull(c.x, c.y);
        EXPECT_EQ(hull.x, c.hullX) << c.what;
        EXPECT_EQ(hull.y, c.hullY) << c.what;
    }

    // Every point lies inside the hull of random points or on it.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::vector<double> x(500), y(500);
    for (size_t k = 0; k < x.size(); ++k) {
        x[k] = coordinate(random);
        y[k] = coordinate(random);
    }
    const NodeBoundary hull({Polygon{{NodeBoundary::convexHull(x, y)}}});
    for (size_t k = 0; k < x.size(); ++k)
        EXPECT_TRUE(hull.contains(x[k], y[k])) << k;
    EXPECT_FALSE(hull.contains(101, 0));
}
