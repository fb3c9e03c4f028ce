// The guards of the fast searches that only extreme input reaches, held to
// the plain procedure byte for byte.
//
// A crossing test with a nearly level segment R divides by R's tiny rise,
// so its rounding can report a crossing with the piece from a node to its
// second contour although R lies many rings away from that piece: farther
// than the nearby and area searches look for segments that can cross. The
// plain procedure tests every candidate of the first height and meets
// such a crossing all the same; the searches must end the same way.
//
// Bounds and ring bands are not trusted where squares in the cut test lose
// their precision to underflow, or where the coordinates are not finite:
// there every ring has to be tested.
#include "NodeComparison.h"
#include "interp/ring/Formulas.h"
#include "interp/ring/TinyScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace nodecomparison;

namespace {

// Moves y down by `units` units in the last place.
double below(double y, int units)
{
    for (int k = 0; k < units; ++k)
        y = std::nextafter(y, -std::numeric_limits<double>::infinity());
    return y;
}

// A node at (3, -1), cell size 1 (rings of 0.5). The first contour (10)
// runs in unit pieces 1.25 below it: ring 3. A short piece of the second
// contour (20) up to the left is first cut by ring 11. Far to the right, a
// piece of the first height, 7.875 long, rises by five units in the last
// place along y = 0.5: its crossing test with the piece from the node to
// the cut on the second contour reports a crossing through rounding,
// although it lies more than 14 away from the node, where ring 29 would
// first reach it. The plain procedure therefore extrapolates (state 3)
// whenever that piece is one of the node's candidates.
std::vector<Segment> nearlyLevelFixture(double levelHeight)
{
    std::vector<Segment> s;
    for (int x = -1; x < 8; ++x)
        s.push_back({10.0, double(x), -2.25, x + 1.0, -2.25});
    s.push_back({20.0, -1.364, 1.828, -1.951, 2.208});
    s.push_back({levelHeight, 25.25, below(0.5, 5), 17.375, 0.5});
    return s;
}

// Points (never cut, never crossed) around the node, `count` of them at
// distances from `inner` to `outer`.
void addPoints(std::vector<Segment>& s, int count, double inner, double outer)
{
    for (int p = 0; p < count; ++p) {
        const double angle = 2.399 * p;
        const double r = inner + (outer - inner) * (p % 13) / 13.0;
        const double x = 3.0 + r * std::cos(angle);
        const double y = -1.0 + r * std::sin(angle);
        s.push_back({30.0, x, y, x, y});
    }
}

struct GuardCase
{
    std::string name;
    std::vector<Segment> segments;
    int expectedState; // of the node, as the plain procedure prints it
    bool extrapolated; // whether its height lies beyond the first contour's
};

std::vector<GuardCase> guardCases()
{
    std::vector<GuardCase> cases;
    // All segments are candidates: the far piece decides the crossing.
    cases.push_back({"nearly level piece among the candidates", nearlyLevelFixture(10.0), 3, true});

    // 260 points 8 to 13 from the node push the far piece out of the 250
    // candidates: it no longer counts, and the node is interpolated.
    GuardCase outside{"nearly level piece beyond the 250 candidates", nearlyLevelFixture(10.0), 2, false};
    addPoints(outside.segments, 260, 8.0, 13.0);
    cases.push_back(outside);

    // 260 points within 5 of the node push the second contour out of the
    // candidates as well: the node stays open (state 1), and the search over
    // every segment, which meets the far piece, extrapolates its height.
    // A point far away keeps every piece short against the index's cells.
    GuardCase open{"nearly level piece in the search over every segment", nearlyLevelFixture(10.0), 1, true};
    addPoints(open.segments, 260, 1.7, 5.0);
    open.segments.push_back({30.0, 100.0, 100.0, 100.0, 100.0});
    cases.push_back(open);

    // The same with the far piece at another height: it never counts.
    GuardCase otherHeight{"nearly level piece of another height in the search over every segment",
                          nearlyLevelFixture(15.0), 1, false};
    addPoints(otherHeight.segments, 260, 1.7, 5.0);
    otherHeight.segments.push_back({30.0, 100.0, 100.0, 100.0, 100.0});
    cases.push_back(otherHeight);

    // A segment 1e61 from the origin makes the list of nearly level
    // segments untrusted for every node; the far piece still decides.
    GuardCase untrusted{"nearly level piece with a segment beyond the trusted magnitudes",
                        nearlyLevelFixture(10.0), 3, true};
    untrusted.segments.push_back({30.0, 1e61, 1e61, 1e61, 1e61 + 1e45});
    cases.push_back(untrusted);
    return cases;
}

} // namespace

TEST(SearchGuards, NearlyLevelPieceFarAwayDecidesTheCrossing)
{
    Nodes node;
    node.x = {3.0};
    node.y = {-1.0};
    for (const GuardCase& c : guardCases()) {
        SCOPED_TRACE(c.name);
        const nodecomparison::SegmentTable table(c.segments);
        const Results reference = runReference(table, node, 1.0);
        // The fixture sets the node up as described, or the case would not
        // test the guard it is for.
        ASSERT_EQ(countStates(reference)[c.expectedState], 1) << reference.lines[0];
        ASSERT_EQ(reference.heights[0] < 10.0, c.extrapolated) << reference.lines[0];
        expectSameNodes(runFast(table, node, 1.0), reference);
    }
}

namespace {

constexpr double pi = 3.14159265358979323846;

// A hill around (3.3, 2.6): three closed contours of 100 pieces each (300
// segments) among a grid of 7 x 6 nodes of cell size 1, scaled and moved
// as given.
struct ScaledHill
{
    std::string name;
    double scale;
    double origin;
};

std::vector<Segment> hillSegments(double scale, double origin, int piecesPerContour = 100)
{
    std::vector<Segment> s;
    for (int ring = 1; ring <= 3; ++ring) {
        const double radius = 1.1 * ring + 0.07;
        for (int k = 0; k < piecesPerContour; ++k) {
            const double a = 2 * pi * k / piecesPerContour + 0.3 * ring;
            const double b = 2 * pi * (k + 1) / piecesPerContour + 0.3 * ring;
            s.push_back({100.0 - 10.0 * ring, origin + scale * (3.3 + radius * std::cos(a)),
                         origin + scale * (2.6 + radius * std::sin(a)),
                         origin + scale * (3.3 + radius * std::cos(b)),
                         origin + scale * (2.6 + radius * std::sin(b))});
        }
    }
    return s;
}

// Nodes j, i of a grid at (x0 + scale * j, y0 + scale * i), row by row.
Nodes gridNodes(int columns, int rows, double scale, double x0, double y0)
{
    Nodes nodes;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            nodes.x.push_back(x0 + scale * j);
            nodes.y.push_back(y0 + scale * i);
        }
    }
    return nodes;
}

} // namespace

TEST(SearchGuards, ExtremeScalesTestEveryRing)
{
    // Near 1e-80 the squares of the cut test fall into the subnormal range,
    // near 1e77 they overflow: there the cut test no longer follows the
    // geometry, and every ring must be tested as the plain procedure does
    // (at the first three scales below the same hill gets other rings than
    // at scale 1 at 41, 2 and 10 of its 42 nodes). Ring steps outside
    // 1e-60 .. 1e60 are not trusted either.
    const ScaledHill hills[] = {{"squares underflow", 3e-81, 0.0},
                                {"squares partly underflow, off the origin", 1e-80, 7e-78},
                                {"squares overflow", 3e77, 0.0},
                                {"ring step below the trusted range", 1e-62, 0.0},
                                {"products underflow: no ring cuts", 1e-150, 0.0},
                                {"products underflow off the origin", 1e-120, 3e-118},
                                {"ring step above the trusted range", 1e62, -3e63}};
    for (const ScaledHill& h : hills) {
        SCOPED_TRACE(h.name);
        const nodecomparison::SegmentTable table(hillSegments(h.scale, h.origin));
        const Nodes nodes = gridNodes(7, 6, h.scale, h.origin, h.origin);
        expectSameNodes(runFast(table, nodes, h.scale), runReference(table, nodes, h.scale));
    }
}

// Where the coordinates are tiny, the tiny-scale source tells from bounds of
// the whole table that no ring cuts any segment: it must say so at scales
// where every product of the cut test underflows, never where rings still
// cut (products in the subnormal range or normal ones), and wherever it
// says so, no ring from the first to the largest may cut.
TEST(SearchGuards, TinyScaleRulesOutOnlyWhereNoRingCuts)
{
    struct Row
    {
        std::string name;
        double scale, origin;
        bool nothingCut; // expected at every node
    };
    const Row rows[] = {{"every product underflows", 1e-150, 0.0, true},
                        {"every product underflows, off the origin", 1e-120, 3e-118, true},
                        {"products in the subnormal range", 3e-81, 0.0, false},
                        {"products normal", 1e-70, 0.0, false}};
    std::vector<int32_t> rings;
    for (int32_t l = 1; l <= 40; ++l)
        rings.push_back(l);
    rings.insert(rings.end(), {1000, 1 << 20, ring::largestRing});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const nodecomparison::SegmentTable table(hillSegments(row.scale, row.origin));
        const ring::SegmentTable columns{table.x1.data(), table.y1.data(),     table.x2.data(),
                                         table.y2.data(), table.height.data(), table.heightIndex.data(),
                                         table.size()};
        const double step = 0.5 * row.scale;
        const ring::RingBounds bounds(step, row.scale);
        const ring::TinyScale tiny(columns, bounds);
        const Nodes nodes = gridNodes(7, 6, row.scale, row.origin, row.origin);
        int32_t ruledOut = 0;
        int32_t cuts = 0;
        for (int32_t k = 0; k < nodes.size(); ++k) {
            const bool nothingCut = tiny.nothingCut(nodes.x[k], nodes.y[k]);
            ruledOut += nothingCut ? 1 : 0;
            for (int32_t s = 0; s < table.size(); ++s) {
                for (const int32_t l : rings) {
                    if (ring::ringCutsSegment(table.x1[s], table.y1[s], table.x2[s], table.y2[s], nodes.x[k],
                                              nodes.y[k], l * step)) {
                        ++cuts;
                        EXPECT_FALSE(nothingCut) << "node " << k << ", segment " << s << ", ring " << l;
                    }
                }
            }
        }
        EXPECT_EQ(ruledOut, row.nothingCut ? nodes.size() : 0);
        if (!row.nothingCut) {
            EXPECT_GT(cuts, 0);
        }
    }
}

// Contours one unit long, seven cells apart, among nodes whose cell size is
// a millionth, at map coordinates: the bound that rules out the segments
// beyond a radius is not trusted that many ring steps out, and every
// segment's crossing test counts as badly conditioned.
TEST(SearchGuards, CellsTinyAgainstTheSegments)
{
    const double cell = 1e-6;
    const double x0 = 512340.0;
    const double y0 = 4101870.0;
    std::vector<Segment> lines;
    for (int k = -150; k <= 150; ++k) {
        const double y = y0 + 7 * cell * k + 0.3 * cell;
        lines.push_back({10.0 * k, x0 - 0.5, y - 5e-4, x0 + 0.5, y + 5e-4});
    }
    const nodecomparison::SegmentTable table(lines);
    const Nodes nodes = gridNodes(7, 6, cell, x0, y0);
    const Results reference = runReference(table, nodes, cell);
    ASSERT_EQ(countStates(reference)[2] + countStates(reference)[3], nodes.size());
    expectSameNodes(runFast(table, nodes, cell), reference);
}

// Segments whose coordinates are not finite, lie at the edge of the range
// of double, or reach beyond 1e60 among ordinary ones. The index then ranks
// the whole table as the plain procedure's insertion sort does (a distance
// that is not a number stays where it is and no other passes it), and no
// bound of such a segment is trusted. A segment from -2e60 to 2.5e60 across
// the nodes is cut by ring 1 at every node (its cut test is no longer
// geometric), though its end points rank it last.
TEST(SearchGuards, SegmentsBeyondTheTrustedRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Segment> notFinite = {{75.0, nan, 2.0, 3.0, 2.5},
                                            {75.0, 2.0, 2.0, inf, 2.0},
                                            {85.0, -inf, -inf, 4.0, 4.0},
                                            {65.0, 1e308, -1e308, 2.5, 3.1},
                                            {75.0, -1e308, 1.5, 1e308, 1.6}};
    const std::vector<Segment> across = {{55.0, -2e60, 1.3, 2.5e60, 1.3}};
    struct Extreme
    {
        std::string name;
        int piecesPerContour;
        const std::vector<Segment>& extra;
        size_t position;
    };
    const Extreme cases[] = {{"not finite, first in the table", 100, notFinite, 0},
                             {"not finite, in the middle of the table", 100, notFinite, 120},
                             {"not finite, last in the table", 100, notFinite, 300},
                             {"beyond 1e60 across the nodes", 60, across, 180},
                             {"beyond 1e60 across the nodes, more than 250 segments", 100, across, 300}};
    const Nodes nodes = gridNodes(7, 6, 1.0, 0.0, 0.0);
    for (const Extreme& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Segment> segments = hillSegments(1.0, 0.0, c.piecesPerContour);
        segments.insert(segments.begin() + c.position, c.extra.begin(), c.extra.end());
        const nodecomparison::SegmentTable table(segments);
        const Results reference = runReference(table, nodes, 1.0);
        // Every node is decided among its 250 candidates: the cases are about
        // their searches, not about a search over every segment reaching the
        // far coordinates.
        ASSERT_EQ(countStates(reference)[2] + countStates(reference)[3], nodes.size());
        expectSameNodes(runFast(table, nodes, 1.0), reference);
    }
}
