// The distance method held to its plain procedure: every segment of the
// table ranked for every node, written out here as the method states it.
// The fast search must give every diagnostic line byte for byte and every
// height bit for bit, on any contours, nodes, threads and splits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "InstructionSets.h"
#include "NodeComparison.h"
#include "interp/distance/Formulas.h"
#include "interp/sel_attrib_points.h"

namespace {

using nodecomparison::Nodes;
using nodecomparison::Segment;
using nodecomparison::SegmentTable;

// With this limit neither test on the distances can succeed, since no distance exceeds infinity
// and 1.5 times infinity is still infinity, so nothing is blanked.
constexpr double noLimit = std::numeric_limits<double>::infinity();
// NaN compares unequal to every height and fails every "greater than". Passed to nearest() it
// therefore excludes no segment, and as a starting value it marks a distance or height that was
// not found.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One entry per node in each vector, in node order, so that two runs can be compared index by
// index.
struct Results
{
    std::vector<std::string> lines;
    std::vector<double> heights;
    std::vector<int> states;
};

// The stream keeps its default six significant digits, so a line can hide small differences in a
// height. That is why expectSame() compares the heights separately, by their bits.
std::string diagnosticLine(double px, double py, double d1, double h1, int state, double d2, double h2,
                           double z)
{
    std::ostringstream line;
    // The classic locale gives a decimal point and no digit grouping whatever the global locale
    // is; a decimal comma would blur the separators.
    line.imbue(std::locale::classic());
    line << px << ',' << py << ',' << d1 << ',' << h1 << ',' << state << ',' << d2 << ',' << h2 << ',' << z;
    return line.str();
}

// Whether segment s ranks before segment r for the node whose squared
// distances to them are sq and rq.
bool ranksBefore(const SegmentTable& t, double sq, int32_t s, double rq, int32_t r)
{
    // The distances are compared exactly, without a tolerance. Equal ones fall through to the
    // height index.
    if (sq != rq)
        return sq < rq;
    if (t.heightIndex[s] != t.heightIndex[r])
        return t.heightIndex[s] < t.heightIndex[r];
    // The position in the table settles what is left, so two different segments never tie and the
    // winner does not depend on the order of the scan.
    return s < r;
}

// The nearest segment of all (otherHeight NaN) or of every height but
// otherHeight; -1 when there is none.
int32_t nearest(const SegmentTable& t, double px, double py, double otherHeight, double& squared)
{
    int32_t best = -1;
    for (int32_t s = 0; s < t.size(); ++s) {
        // Skips every segment at otherHeight, not just one contour of it. With NaN the test is
        // false for each segment and the whole table takes part.
        if (t.height[s] == otherHeight)
            continue;
        const double sq = distance::nearestPoint(px, py, t.x1[s], t.y1[s], t.x2[s], t.y2[s]).squared;
        // The test for best < 0 comes first because squared holds no candidate's distance until a
        // segment has been taken. When none is taken, the caller's value stays as it was.
        if (best < 0 || ranksBefore(t, sq, s, squared, best)) {
            best = s;
            squared = sq;
        }
    }
    return best;
}

// The reference result, from scans of the whole table for each node. It shares the formulas of the
// distance namespace with the test, but makes its own choice of segments, state and height.
Results runPlain(const SegmentTable& t, const Nodes& nodes, double maxDistance = noLimit)
{
    Results plain;
    for (int32_t k = 0; k < nodes.size(); ++k) {
        const double px = nodes.x[k];
        const double py = nodes.y[k];
        double firstSquared = 0.0;
        double secondSquared = 0.0;
        int state = 0;
        double d1 = nan, h1 = nan, d2 = nan, h2 = nan, z = nan;
        const int32_t first = nearest(t, px, py, nan, firstSquared);
        if (first >= 0) {
            state = 1;
            h1 = t.height[first];
            d1 = std::sqrt(firstSquared);
            // The second segment must differ in height from the first. Other pieces of the same
            // contour, or another contour at that height, do not count however near they are.
            const int32_t second = nearest(t, px, py, h1, secondSquared);
            if (second >= 0) {
                // nearest() hands back an index and a squared distance, so the point itself is
                // worked out again here. The crossing test needs it as the far end of the piece
                // from the node.
                const distance::NearestPoint cut =
                    distance::nearestPoint(px, py, t.x1[second], t.y1[second], t.x2[second], t.y2[second]);
                bool mirrored = false;
                // Any segment at the first height may lie across the piece, not just the nearest
                // one. For node (5, 12) in twoLevels() the piece runs down to (5, 0) and crosses y
                // = 10, so 100 is mirrored about 110 to 120.
                for (int32_t r = 0; r < t.size(); ++r)
                    mirrored = mirrored ||
                               (t.height[r] == h1 &&
                                distance::crosses(px, py, cut.x, cut.y, t.x1[r], t.y1[r], t.x2[r], t.y2[r]));
                state = mirrored ? 3 : 2;
                h2 = mirrored ? h1 + (h1 - t.height[second]) : t.height[second];
                d2 = std::sqrt(secondSquared);
                // A node on its first contour takes that height exactly. Without this case,
                // contours of two heights meeting at the node would give d1 = d2 = 0 and a
                // division of zero by zero.
                z = d1 == 0.0 ? h1 : (h2 * d1 + h1 * d2) / (d1 + d2);
            }
        }
        // The second distance may be half as long again as the first: a limit of 4 blanks a node
        // when d1 exceeds 4 or d2 exceeds 6. Missing distances are NaN and fail both tests, but
        // then z is already NaN.
        if (d1 > maxDistance || d2 > 1.5 * maxDistance)
            z = nan;
        // Written after the blanking, so a blanked node shows nan as its height while its
        // distances, heights and state remain.
        plain.lines.push_back(diagnosticLine(px, py, d1, h1, state, d2, h2, z));
        plain.heights.push_back(z);
        plain.states.push_back(state);
    }
    return plain;
}

// Runs the searched class on the same table and nodes and brings its output into the form
// runPlain() returns. Input, limits and the diagnostic stream are all set before select_and_set()
// is called.
Results runFast(const SegmentTable& t, const Nodes& nodes, int32_t threads = 0, double maxDistance = noLimit)
{
    sel_attrib_points fast;
    fast.setMethod(InterpolationMethod::distance);
    fast.setRaster(nodes.x.data(), nodes.y.data(), nodes.size());
    fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                         t.x2.data(), t.y2.data(), 10.0);
    fast.setBuffer(1.0);
    fast.setThreads(threads);
    fast.setMaxDistance(maxDistance);
    std::ostringstream out;
    fast.setDiagnosticStream(&out);
    fast.select_and_set();
    Results results;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        results.lines.push_back(line);
    results.heights = fast.getRasterZ();
    // Widened from int8_t to int, so a state prints as a number in a failure message and not as a
    // character.
    for (const int8_t state : fast.getRasterStates())
        results.states.push_back(state);
    return results;
}

// The sizes are asserted first because the loop indexes both results by the same k. A failed
// assertion leaves this function but not the test that called it.
void expectSame(const Results& fast, const Results& plain)
{
    ASSERT_EQ(fast.lines.size(), plain.lines.size());
    ASSERT_EQ(fast.heights.size(), plain.heights.size());
    // At most five nodes are reported per comparison, so one broken rule does not flood the log
    // with thousands of lines.
    int reported = 0;
    for (size_t k = 0; k < plain.lines.size() && reported < 5; ++k) {
        // Comparing bytes lets a NaN match a NaN of the same bits, which == would refuse, and
        // tells 0.0 from -0.0, which == would not.
        const bool sameBits = std::memcmp(&fast.heights[k], &plain.heights[k], sizeof(double)) == 0;
        if (fast.lines[k] != plain.lines[k] || !sameBits || fast.states[k] != plain.states[k]) {
            ADD_FAILURE() << "node " << k << ": fast " << fast.lines[k] << " (state " << fast.states[k]
                          << "), plain " << plain.lines[k];
            ++reported;
        }
    }
}

// Rows of nodes from the south, x fastest, as a raster hands them over.
Nodes rasterNodes(double x0, double y0, double step, int columns, int rows)
{
    Nodes nodes;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Each coordinate is computed from its index instead of by adding steps, so rounding
            // does not build up along a row. Node (column, row) lands at row * columns + column.
            nodes.x.push_back(x0 + column * step);
            nodes.y.push_back(y0 + row * step);
        }
    }
    return nodes;
}

// Closed contours around a few summits and pits: wobbly rings of straight
// pieces, heights every 10, with random jitter.
std::vector<Segment> hillsAndHollows(uint32_t seed, double scale = 1.0, double offset = 0.0)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<Segment> segments;
    // Centre x, centre y, and a sign: 1 makes a summit, -1 a pit.
    const double centres[3][3] = {{20, 20, 1}, {60, 35, -1}, {35, 65, 1}};
    for (const auto& c : centres) {
        for (int level = 1; level <= 5; ++level) {
            const double radius = 3.0 * level;
            const int pieces = 6 + 4 * level;
            // The innermost ring is the most extreme: a summit runs from 150 at radius 3 down to
            // 110 at radius 15, a pit from 50 up to 90.
            const double height = 100 + c[2] * 10 * (6 - level);
            double px = 0, py = 0, fx = 0, fy = 0;
            for (int i = 0; i <= pieces; ++i) {
                const double angle = 2 * M_PI * (i % pieces) / pieces;
                const double r = radius + (i == pieces ? 0.0 : jitter(random));
                double x = c[0] + r * std::cos(angle);
                double y = c[1] + r * std::sin(angle);
                if (i == 0) {
                    // The first vertex is kept and reused as the last one. Computing it again
                    // without its jitter would leave the ring open.
                    fx = x, fy = y;
                } else {
                    if (i == pieces)
                        x = fx, y = fy;
                    // Scale and offset touch the stored coordinates alone; px and py stay unscaled
                    // for the next piece.
                    segments.push_back({height, offset + scale * px, offset + scale * py, offset + scale * x,
                                        offset + scale * y});
                }
                px = x, py = y;
            }
        }
    }
    return segments;
}

// The segments come in by value, so the caller's list is unchanged and can serve several cases.
std::vector<Segment> scaled(std::vector<Segment> segments, double scale, double offset)
{
    for (Segment& s : segments) {
        s.x1 = offset + scale * s.x1, s.y1 = offset + scale * s.y1;
        s.x2 = offset + scale * s.x2, s.y2 = offset + scale * s.y2;
    }
    return segments;
}

// Same mapping as scaled(); a case must pass both the same scale and offset, or nodes and contours
// drift apart.
Nodes scaledNodes(Nodes nodes, double scale, double offset)
{
    for (double& x : nodes.x)
        x = offset + scale * x;
    for (double& y : nodes.y)
        y = offset + scale * y;
    return nodes;
}

// Two parallel contours: y = 0 at height 100, y = 10 at height 110.
std::vector<Segment> twoLevels()
{
    return {{100, -50, 0, 50, 0}, {110, -50, 10, 50, 10}};
}

// A square of height 120 inside a square of height 110.
std::vector<Segment> summit()
{
    std::vector<Segment> s;
    // Four sides joined end to end around the origin, r being half the side length.
    const auto square = [&s](double h, double r) {
        s.push_back({h, -r, -r, r, -r});
        s.push_back({h, r, -r, r, r});
        s.push_back({h, r, r, -r, r});
        s.push_back({h, -r, r, -r, -r});
    };
    square(120, 2);
    square(110, 6);
    return s;
}

TEST(DistanceMethod, WeightsEachHeightWithTheOtherContoursDistance)
{
    struct Case
    {
        const char* what;
        std::vector<Segment> segments;
        double px, py;
        int state;
        double height;
    } cases[] = {
        // d1 = 2 to 100, d2 = 8 to 110: (110 * 2 + 100 * 8) / 10.
        {"between two levels", twoLevels(), 5, 2, 2, 102},
        {"on the lower level", twoLevels(), 5, 0, 2, 100},
        // Beyond the upper level the lower one lies across the piece to
        // it: 100 mirrored about 110 is 120; d1 = 2, d2 = 12.
        {"beyond the upper level", twoLevels(), 5, 12, 3, (120.0 * 2 + 110.0 * 12) / 14},
        // Inside the summit's square (horizontal sides count as crossed):
        // d1 = 1 to 120, d2 = 5 to 110 mirrored to 130.
        {"inside the summit", summit(), 0, 1, 3, (130.0 * 1 + 120.0 * 5) / 6},
        {"between the squares", summit(), 0, 3, 2, (110.0 * 1 + 120.0 * 3) / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SegmentTable table(c.segments);
        Nodes node;
        node.x = {c.px};
        node.y = {c.py};
        const Results fast = runFast(table, node);
        EXPECT_EQ(fast.states[0], c.state);
        // The expected heights are worked by hand in another order of operations, so a few units
        // in the last place are allowed here. The exact comparison is left to expectSame().
        EXPECT_DOUBLE_EQ(fast.heights[0], c.height);
        expectSame(fast, runPlain(table, node));
    }
}

TEST(DistanceMethod, DiagnosticLinesCarryTheDistances)
{
    const SegmentTable table(twoLevels());
    Nodes node;
    node.x = {5};
    node.y = {2.5};
    // d1 = 2.5 to height 100 and d2 = 7.5 to height 110 give (110 * 2.5 + 100 * 7.5) / 10 = 102.5.
    EXPECT_EQ(runFast(table, node).lines[0], "5,2.5,2.5,100,2,7.5,110,102.5");
}

TEST(DistanceMethod, NodesWithoutTwoHeights)
{
    Nodes nodes = rasterNodes(-3, -3, 1.5, 5, 5);
    // Two joined pieces at one height: a first contour is found but no second, so the state is 1
    // and there is no height.
    const Results oneHeight = runFast(SegmentTable({{50, 0, 0, 4, 0}, {50, 4, 0, 4, 4}}), nodes);
    for (size_t k = 0; k < oneHeight.states.size(); ++k) {
        EXPECT_EQ(oneHeight.states[k], 1);
        EXPECT_TRUE(std::isnan(oneHeight.heights[k]));
    }
    const Results none = runFast(SegmentTable(), nodes);
    for (size_t k = 0; k < none.states.size(); ++k)
        EXPECT_EQ(none.states[k], 0);
    EXPECT_EQ(none.lines[0], "-3,-3,nan,nan,0,nan,nan,nan");
}

// Adversarial tables and nodes, each against the plain procedure.
TEST(DistanceMethod, SameAsThePlainProcedure)
{
    const std::vector<Segment> hills = hillsAndHollows(7);
    std::vector<Segment> slipped = hills;
    // Pieces 40 and 41 are the last two of the third ring (10 + 14 + 18 pieces), so moving their
    // shared vertex keeps the ring closed but makes both thousands of units long.
    slipped[40].x2 = -5000, slipped[40].y2 = -3000; // a digitising slip
    slipped[41].x1 = -5000, slipped[41].y1 = -3000;
    std::vector<Segment> withDegenerate = hills;
    withDegenerate.push_back({120, 30, 30, 30, 30}); // a piece of length zero
    withDegenerate.push_back({90, 44, 50, 44, 50});
    const Nodes raster = rasterNodes(-5, -5, 1.7, 57, 53);
    const Nodes coarse = rasterNodes(-50, -50, 9.3, 21, 19);
    // The scaled cases strain the arithmetic. Near 4e15 doubles are 0.5 apart, so vertices and
    // nodes snap to halves and many distances coincide; a plain square of a coordinate around
    // 1e200 no longer fits a double.
    struct Case
    {
        const char* what;
        std::vector<Segment> segments;
        Nodes nodes;
    } cases[] = {
        {"hills and hollows", hills, raster},
        {"another seed, nodes far beyond", hillsAndHollows(11), coarse},
        {"a slipped vertex", slipped, raster},
        {"pieces of length zero", withDegenerate, raster},
        // Nodes on the vertices and halfway along the pieces.
        {"nodes on the contours", hills,
         [&] {
             Nodes on;
             for (const Segment& s : hills) {
                 on.x.push_back(s.x1), on.y.push_back(s.y1);
                 // The vertices match an end of a piece exactly, while a midpoint is rounded and
                 // may sit a hair beside its piece.
                 on.x.push_back((s.x1 + s.x2) / 2), on.y.push_back((s.y1 + s.y2) / 2);
             }
             return on;
         }()},
        // Equal distances everywhere: a lattice of nodes between
        // axis-parallel squares.
        {"ties", summit(), rasterNodes(-8, -8, 0.5, 33, 33)},
        {"far from the origin", scaled(hills, 1.0, 4e15), scaledNodes(raster, 1.0, 4e15)},
        {"huge coordinates", scaled(hills, 1e200, 0.0), scaledNodes(raster, 1e200, 0.0)},
        {"tiny coordinates", scaled(hills, 1e-150, 0.0), scaledNodes(raster, 1e-150, 0.0)},
        {"squares that overflow", scaled(hills, 1e300, 0.0), scaledNodes(coarse, 1e300, 0.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SegmentTable table(c.segments);
        expectSame(runFast(table, c.nodes), runPlain(table, c.nodes));
    }
}

// Random contours, any thread count and any split of the nodes into runs
// (windows and blocks of a job), on every instruction set.
TEST(DistanceMethod, ThreadsSplitsAndInstructionSetsChangeNothing)
{
    const SegmentTable table(hillsAndHollows(3));
    const Nodes nodes = rasterNodes(-4.1, -3.3, 0.77, 130, 120);
    // Computed once and reused, as the full scan over 15600 nodes is the costly part.
    const Results plain = runPlain(table, nodes);
    for (const auto& target : instructionSets()) {
        SCOPED_TRACE(target.name);
        // A named object, so it lives to the end of the loop body; a temporary would be gone
        // before the searches run.
        const ForcedTarget forced(target);
        for (const int32_t threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            expectSame(runFast(table, nodes, threads), plain);
        }
    }
    // Three runs of rows, each searched on its own.
    Results split;
    // First row and number of rows; together they cover all 120 rows without overlap, and the
    // middle run is a single row.
    for (const auto& [first, rows] : {std::pair{0, 37}, std::pair{37, 1}, std::pair{38, 82}}) {
        Nodes part;
        // 130 is the number of columns in nodes and must change with it. The run {37, 1} takes
        // nodes 4810 to 4939.
        part.x.assign(nodes.x.begin() + first * 130, nodes.x.begin() + (first + rows) * 130);
        part.y.assign(nodes.y.begin() + first * 130, nodes.y.begin() + (first + rows) * 130);
        const Results r = runFast(table, part, 4);
        // Appended from south to north, so index k in the joined result is the same node as in the
        // whole raster.
        split.lines.insert(split.lines.end(), r.lines.begin(), r.lines.end());
        split.heights.insert(split.heights.end(), r.heights.begin(), r.heights.end());
        split.states.insert(split.states.end(), r.states.begin(), r.states.end());
    }
    expectSame(split, plain);
}

TEST(DistanceMethod, LargestDistanceBlanksFarNodesAndKeepsTheirLines)
{
    const SegmentTable table(hillsAndHollows(5));
    const Nodes nodes = rasterNodes(-30, -30, 3.1, 45, 45);
    const Results fast = runFast(table, nodes, 0, 4.0);
    expectSame(fast, runPlain(table, nodes, 4.0));
    const Results unlimited = runFast(table, nodes);
    int blanked = 0;
    // Counts nodes that lose their height through the limit, leaving out those without one anyway.
    // Were there none, the comparison above would say nothing about the limit.
    for (size_t k = 0; k < fast.heights.size(); ++k)
        blanked += std::isnan(fast.heights[k]) && !std::isnan(unlimited.heights[k]);
    EXPECT_GT(blanked, 0);
}

} // namespace
