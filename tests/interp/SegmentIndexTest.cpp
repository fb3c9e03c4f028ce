// SegmentIndex must rank exactly like an insertion sort of the whole table
// by nearer-end-point distance, the way the interpolator defines its
// candidates. Every case compares it with that sort, written out here.
#include "interp/SegmentIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
struct Segments
{
    std::vector<double> x1, y1, x2, y2;

    void add(double ax, double ay, double bx, double by)
    {
        x1.push_back(ax);
        y1.push_back(ay);
        x2.push_back(bx);
        y2.push_back(by);
    }
    int32_t size() const { return static_cast<int32_t>(x1.size()); }
};

// The ranking as defined: all distances, then a stable insertion sort that
// moves an entry only past strictly greater distances.
std::vector<int32_t> rankByInsertionSort(const Segments& seg, double px, double py, int32_t count)
{
    const int32_t n = seg.size();
    std::vector<double> distance(n);
    std::vector<int32_t> order(n);
    for (int32_t s = 0; s < n; ++s) {
        const double d1 =
            std::sqrt((seg.x1[s] - px) * (seg.x1[s] - px) + (seg.y1[s] - py) * (seg.y1[s] - py));
        const double d2 =
            std::sqrt((seg.x2[s] - px) * (seg.x2[s] - px) + (seg.y2[s] - py) * (seg.y2[s] - py));
        distance[s] = d1 > d2 ? d2 : d1;
        order[s] = s;
    }
    for (int32_t i = 1; i < n; ++i) {
        const double d = distance[i];
        const int32_t s = order[i];
        int32_t j = i - 1;
        for (; j >= 0 && distance[j] > d; --j) {
            distance[j + 1] = distance[j];
            order[j + 1] = order[j];
        }
        distance[j + 1] = d;
        order[j + 1] = s;
    }
    order.resize(std::min(count, n));
    return order;
}

struct Query
{
    double x, y;
};

void expectSameRanking(const Segments& seg, const std::vector<Query>& queries, int32_t count = 250)
{
    const SegmentIndex index(seg.x1.data(), seg.y1.data(), seg.x2.data(), seg.y2.data(), seg.size());
    SegmentIndex::Search search;
    std::vector<int32_t> nearest;
    std::vector<SegmentIndex::Neighbour> unordered;
    for (const Query& q : queries) {
        const std::vector<int32_t> expected = rankByInsertionSort(seg, q.x, q.y, count);
        index.findNearest(q.x, q.y, count, search, nearest);
        ASSERT_EQ(nearest, expected) << "query (" << q.x << ", " << q.y << "), " << seg.size() << " segments";

        // The unordered variant: the same segments, in rank order once
        // sorted by (distance, segment), with their own end points.
        if (!index.findNearestUnordered(q.x, q.y, count, search, unordered))
            std::sort(unordered.begin(), unordered.end(), [](const auto& a, const auto& b) {
                return a.distance < b.distance || (a.distance == b.distance && a.segment < b.segment);
            });
        std::vector<int32_t> segments;
        for (const SegmentIndex::Neighbour& found : unordered) {
            segments.push_back(found.segment);
            const SegmentIndex::EndPoints ends = index.endPoints(found);
            const int32_t s = found.segment;
            ASSERT_TRUE(std::memcmp(&ends, std::array{seg.x1[s], seg.y1[s], seg.x2[s], seg.y2[s]}.data(),
                                    sizeof ends) == 0);
        }
        ASSERT_EQ(segments, expected);
    }
}

// findWithin against every segment's distance, radius by radius.
void expectSameWithin(const Segments& seg, const std::vector<Query>& queries,
                      const std::vector<double>& radii)
{
    const SegmentIndex index(seg.x1.data(), seg.y1.data(), seg.x2.data(), seg.y2.data(), seg.size());
    SegmentIndex::Search search;
    std::vector<SegmentIndex::Neighbour> found, hiddenLong;
    for (const Query& q : queries)
        for (const double radius : radii) {
            ASSERT_TRUE(index.findWithin(q.x, q.y, radius, seg.size(), search, found, hiddenLong));
            std::vector<int32_t> within;
            for (const SegmentIndex::Neighbour& f : found)
                within.push_back(f.segment);
            std::sort(within.begin(), within.end());
            std::vector<int32_t> expected;
            for (int32_t s = 0; s < seg.size(); ++s)
                if (index.endPointDistance(s, q.x, q.y) <= radius)
                    expected.push_back(s);
            ASSERT_EQ(within, expected) << "query (" << q.x << ", " << q.y << "), radius " << radius;
        }
}

std::vector<Query> randomQueries(std::mt19937_64& rng, double lo, double hi, int count)
{
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<Query> queries;
    for (int i = 0; i < count; ++i)
        queries.push_back({u(rng), u(rng)});
    return queries;
}

// Short pieces scattered over a square, like contour segments.
Segments randomShortSegments(std::mt19937_64& rng, int32_t n, double size, double length)
{
    std::uniform_real_distribution<double> where(0.0, size);
    std::uniform_real_distribution<double> step(-length, length);
    Segments seg;
    for (int32_t s = 0; s < n; ++s) {
        const double x = where(rng);
        const double y = where(rng);
        seg.add(x, y, x + step(rng), y + step(rng));
    }
    return seg;
}

// End points on an integer lattice and queries on lattice points and
// half-way points: many segments share a distance exactly.
Segments latticeSegments(std::mt19937_64& rng, int32_t n, int size)
{
    std::uniform_int_distribution<int> where(0, size);
    Segments seg;
    for (int32_t s = 0; s < n; ++s)
        seg.add(where(rng), where(rng), where(rng), where(rng));
    return seg;
}

std::vector<Query> latticeQueries(std::mt19937_64& rng, int size, int count)
{
    std::uniform_int_distribution<int> where(0, 2 * size);
    std::vector<Query> queries;
    for (int i = 0; i < count; ++i)
        queries.push_back({where(rng) * 0.5, where(rng) * 0.5});
    return queries;
}

// A polyline through consecutive points, as one contour gives: each inner
// vertex is the end of one segment and the start of the next.
Segments closedPolygon(int32_t corners, double cx, double cy, double radius)
{
    Segments seg;
    const double pi = std::acos(-1.0);
    for (int32_t k = 0; k < corners; ++k) {
        const double a = 2 * pi * k / corners;
        const double b = 2 * pi * (k + 1) / corners;
        seg.add(cx + radius * std::cos(a), cy + radius * std::sin(a), cx + radius * std::cos(b),
                cy + radius * std::sin(b));
    }
    return seg;
}
} // namespace

TEST(SegmentIndex, RanksRandomShortSegmentsLikeTheFullSort)
{
    std::mt19937_64 rng(11);
    for (const int32_t n : {1, 7, 249, 250, 251, 1000, 3000}) {
        const Segments seg = randomShortSegments(rng, n, 1000.0, 5.0);
        expectSameRanking(seg, randomQueries(rng, -50.0, 1050.0, 40));
    }
}

TEST(SegmentIndex, BreaksEqualDistancesByLowerIndex)
{
    std::mt19937_64 rng(12);
    for (const int size : {3, 10, 40}) {
        const Segments seg = latticeSegments(rng, 1200, size);
        expectSameRanking(seg, latticeQueries(rng, size, 60));
    }
}

TEST(SegmentIndex, RanksDuplicateAndZeroLengthSegments)
{
    std::mt19937_64 rng(13);
    Segments seg = randomShortSegments(rng, 400, 100.0, 2.0);
    for (int32_t s = 0; s < 400; s += 3) // exact copies, later in the table
        seg.add(seg.x1[s], seg.y1[s], seg.x2[s], seg.y2[s]);
    for (int32_t s = 0; s < 400; s += 5) // points
        seg.add(seg.x2[s], seg.y2[s], seg.x2[s], seg.y2[s]);
    std::vector<Query> queries = randomQueries(rng, 0.0, 100.0, 30);
    for (int32_t s = 0; s < 400; s += 37) // queries on end points
        queries.push_back({seg.x1[s], seg.y1[s]});
    expectSameRanking(seg, queries);
}

TEST(SegmentIndex, RanksForQueriesFarOutside)
{
    std::mt19937_64 rng(14);
    const Segments seg = randomShortSegments(rng, 2000, 100.0, 3.0);
    expectSameRanking(
        seg, {{-1e4, 50.0}, {50.0, 3e5}, {1e9, -1e9}, {-1e15, 1e15}, {1e300, 0.0}, {-1e300, -1e300}});
}

TEST(SegmentIndex, RanksDegenerateExtents)
{
    Segments horizontal; // all end points on one horizontal line
    Segments vertical;
    Segments onePoint;
    for (int32_t s = 0; s < 600; ++s) {
        horizontal.add(s % 97, 5.0, (s * 7) % 101, 5.0);
        vertical.add(-3.0, s % 89, -3.0, (s * 11) % 83);
        onePoint.add(1.5, 2.5, 1.5, 2.5);
    }
    const std::vector<Query> queries{{0.0, 0.0},   {50.0, 5.0}, {48.5, 9.0},
                                     {-3.0, 40.0}, {1.5, 2.5},  {1e6, 1e6}};
    expectSameRanking(horizontal, queries);
    expectSameRanking(vertical, queries);
    expectSameRanking(onePoint, queries);
}

TEST(SegmentIndex, RanksClosedContoursAroundTheQuery)
{
    // Concentric rings centred on the query: every vertex of a ring lies at
    // (nearly) one distance, and neighbouring segments share vertices.
    Segments seg;
    for (int ring = 1; ring <= 12; ++ring) {
        const Segments one = closedPolygon(64, 500.0, 500.0, ring * 10.0);
        for (int32_t s = 0; s < one.size(); ++s)
            seg.add(one.x1[s], one.y1[s], one.x2[s], one.y2[s]);
    }
    expectSameRanking(seg, {{500.0, 500.0}, {505.0, 500.0}, {500.0, 610.0}});
}

TEST(SegmentIndex, RanksLargeCoordinatesWithSmallSpacing)
{
    std::mt19937_64 rng(15);
    Segments seg = randomShortSegments(rng, 1500, 0.01, 0.001);
    for (int32_t s = 0; s < seg.size(); ++s) {
        seg.x1[s] += 3512346.0;
        seg.x2[s] += 3512346.0;
        seg.y1[s] += 5.5e6;
        seg.y2[s] += 5.5e6;
    }
    std::vector<Query> queries = randomQueries(rng, 0.0, 0.01, 30);
    for (Query& q : queries) {
        q.x += 3512346.0;
        q.y += 5.5e6;
    }
    expectSameRanking(seg, queries);
}

TEST(SegmentIndex, KeepsOnlyTheWantedCount)
{
    std::mt19937_64 rng(16);
    const Segments seg = randomShortSegments(rng, 500, 100.0, 2.0);
    for (const int32_t count : {0, 1, 17, 499, 500, 501})
        expectSameRanking(seg, randomQueries(rng, 0.0, 100.0, 5), count);
    expectSameRanking(Segments{}, {{0.0, 0.0}});
}

TEST(SegmentIndex, RanksCoordinatesThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937_64 rng(17);
    Segments seg = randomShortSegments(rng, 300, 100.0, 2.0);
    seg.x1[10] = nan;
    seg.y2[150] = inf;
    seg.x2[200] = -inf;
    seg.y1[201] = nan;
    expectSameRanking(seg, randomQueries(rng, 0.0, 100.0, 10));
    expectSameRanking(seg, randomQueries(rng, 0.0, 100.0, 10), 12);

    const Segments finite = randomShortSegments(rng, 300, 100.0, 2.0);
    expectSameRanking(finite, {{nan, 5.0}, {inf, 5.0}, {1e308, -1e308}});
}

TEST(SegmentIndex, RanksWithLongSegmentsAmongShortOnes)
{
    // The longest segments are kept apart from the cells; with more than
    // a few dozen long ones only the longest are.
    std::mt19937_64 rng(18);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    for (const int longCount : {3, 150}) {
        Segments seg = randomShortSegments(rng, 2000, 1000.0, 4.0);
        for (int k = 0; k < longCount; ++k)
            seg.add(u(rng), u(rng), u(rng), u(rng));
        expectSameRanking(seg, randomQueries(rng, -100.0, 1100.0, 40));
    }
}

TEST(SegmentIndex, RanksQueriesWalkingAlongRowsOfALattice)
{
    // Grid nodes one after the other: each query reaches as far as the last
    // one's farthest result plus the step, which on a lattice lands exactly
    // on end points. Scaled far down and far up, where the distances are
    // compared without the shortcut through their squares.
    std::mt19937_64 rng(19);
    for (const double scale : {1.0, 1e-110, 1e120}) {
        const Segments lattice = latticeSegments(rng, 900, 24);
        Segments seg;
        for (int32_t s = 0; s < lattice.size(); ++s)
            seg.add(lattice.x1[s] * scale, lattice.y1[s] * scale, lattice.x2[s] * scale,
                    lattice.y2[s] * scale);
        std::vector<Query> walk;
        for (const double y : {0.0, 7.0, 12.5})
            for (int step = -4; step <= 56; ++step)
                walk.push_back({step * 0.5 * scale, y * scale});
        expectSameRanking(seg, walk);
    }
}

TEST(SegmentIndex, FindsEverySegmentWithinARadiusIncludingThoseExactlyOnIt)
{
    // Whole-number radii of 3-4-5, 5-12-13 and 7-24-25 triangles: many end
    // points lie exactly on the circle and belong to the result. The larger
    // radii span many cells, and the circle ends inside cells of every row.
    std::mt19937_64 rng(20);
    for (const double scale : {1.0, 1e-110, 1e120}) {
        const Segments lattice = latticeSegments(rng, 700, 30);
        Segments seg;
        for (int32_t s = 0; s < lattice.size(); ++s)
            seg.add(lattice.x1[s] * scale, lattice.y1[s] * scale, lattice.x2[s] * scale,
                    lattice.y2[s] * scale);
        std::vector<Query> queries = latticeQueries(rng, 30, 12);
        for (Query& q : queries)
            q = {q.x * scale, q.y * scale};
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        expectSameWithin(seg, queries, {5.0 * scale, 13.0 * scale, 25.0 * scale});
    }
}

TEST(SegmentIndex, MeetsSegmentsWhoseEndsLieInTwoCellsOnce)
{
    // A segment whose end points lie in different cells is listed in both
    // and taken from the cell of the end nearer to the query only. Queries
    // equally far from both ends (on the perpendicular bisector, where the
    // first end counts as the nearer one) and queries next to either end
    // find each such segment once, with the length the index keeps.
    Segments seg;
    std::mt19937_64 rng(21);
    std::uniform_int_distribution<int> where(0, 60);
    std::uniform_int_distribution<int> half(1, 12);
    std::vector<Query> queries;
    for (int k = 0; k < 400; ++k) {
        const double x = where(rng);
        const double y = where(rng);
        const double a = half(rng);
        if (k % 2 == 0)
            seg.add(x - a, y, x + a, y);
        else
            seg.add(x, y + a, x, y - a);
        if (k % 10 == 0) {
            queries.push_back({x, y + (k % 2 == 0 ? 3.0 : 0.0)});
            queries.push_back({x + (k % 2 == 0 ? 0.0 : 5.0), y + (k % 2 == 0 ? 5.0 : 0.0)});
            queries.push_back({x - a + 0.25, y});
        }
    }
    expectSameRanking(seg, queries);
    expectSameRanking(seg, queries, 20);

    const SegmentIndex index(seg.x1.data(), seg.y1.data(), seg.x2.data(), seg.y2.data(), seg.size());
    SegmentIndex::Search search;
    std::vector<SegmentIndex::Neighbour> found, hiddenLong;
    for (const Query& q : queries)
        for (const double radius : {2.0, 9.0, 30.0}) {
            ASSERT_TRUE(index.findWithin(q.x, q.y, radius, seg.size(), search, found, hiddenLong));
            std::vector<int32_t> within;
            for (const SegmentIndex::Neighbour& f : found) {
                within.push_back(f.segment);
                const int32_t s = f.segment;
                EXPECT_EQ(index.length(f), std::sqrt((seg.x2[s] - seg.x1[s]) * (seg.x2[s] - seg.x1[s]) +
                                                     (seg.y2[s] - seg.y1[s]) * (seg.y2[s] - seg.y1[s])));
            }
            std::sort(within.begin(), within.end());
            ASSERT_TRUE(std::adjacent_find(within.begin(), within.end()) == within.end());
            std::vector<int32_t> expected;
            for (int32_t s = 0; s < seg.size(); ++s)
                if (index.endPointDistance(s, q.x, q.y) <= radius)
                    expected.push_back(s);
            ASSERT_EQ(within, expected) << "query (" << q.x << ", " << q.y << "), radius " << radius;
        }
}

TEST(SegmentIndex, RanksAroundStrayVerticesFarFromTheRest)
{
    // Vertices far from the others, as a digitising slip leaves them: the
    // grid leaves them out of its extent and keeps them in its border
    // cells. Queries near the lines, next to the strays, between and
    // beyond them find them exactly where a full sort does.
    struct Case
    {
        const char* what;
        std::vector<Query> strays;
    };
    const std::vector<Case> cases{
        {"one vertex at the origin", {{0.0, 0.0}}},
        {"one vertex on each side", {{-4e5, 5e3}, {4e5, 5e3}, {5e3, -4e5}, {5e3, 4e5}}},
        {"a few in one corner", {{-3e6, -3e6}, {-3e6 + 1.0, -3e6}, {-2.9e6, -3.1e6}}},
        {"beside a corner of the lines", {{1e4 + 3e3, 1e4 + 3e3}}},
    };
    std::mt19937_64 rng(22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Short pieces over 10 km, then a line that runs from one of them
        // to each stray vertex and back, and one short piece at each.
        Segments seg = randomShortSegments(rng, 2500, 1e4, 20.0);
        for (const Query& stray : c.strays) {
            const int32_t s = static_cast<int32_t>(rng() % 2500);
            seg.add(seg.x2[s], seg.y2[s], stray.x, stray.y);
            seg.add(stray.x, stray.y, seg.x2[s] + 1.0, seg.y2[s]);
            seg.add(stray.x, stray.y, stray.x + 2.0, stray.y + 1.0);
        }
        std::vector<Query> queries = randomQueries(rng, -500.0, 1.05e4, 20);
        for (const Query& stray : c.strays) {
            queries.push_back(stray);
            queries.push_back({stray.x + 50.0, stray.y - 30.0});
            queries.push_back({0.5 * (stray.x + 5e3), 0.5 * (stray.y + 5e3)});
            queries.push_back({2.0 * stray.x - 5e3, 2.0 * stray.y - 5e3});
        }
        expectSameRanking(seg, queries);
        expectSameRanking(seg, queries, 3);
        expectSameWithin(seg, queries, {10.0, 300.0, 2e4, 8e6});
    }
}
