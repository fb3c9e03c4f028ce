#include "interp/sel_attrib_points.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Segment
{
    int32_t heightIndex;
    double height;
    double x1, y1, x2, y2;
};

struct Node
{
    double x, y;
};

// Hands the nodes and segments to a fresh interpolator the way the run does.
void load(sel_attrib_points& interp, const std::vector<Node>& nodes, const std::vector<Segment>& segments,
          double cellSize)
{
    std::vector<double> x, y;
    for (const Node& n : nodes) {
        x.push_back(n.x);
        y.push_back(n.y);
    }
    std::vector<int32_t> heightIndex;
    std::vector<double> height, x1, y1, x2, y2;
    for (const Segment& s : segments) {
        heightIndex.push_back(s.heightIndex);
        height.push_back(s.height);
        x1.push_back(s.x1);
        y1.push_back(s.y1);
        x2.push_back(s.x2);
        y2.push_back(s.y2);
    }
    interp.setRaster(x.data(), y.data(), static_cast<int32_t>(nodes.size()));
    interp.setLineSegments(static_cast<int32_t>(segments.size()), heightIndex.data(), height.data(),
                           x1.data(), y1.data(), x2.data(), y2.data(), 10.0);
    interp.setBuffer(cellSize);
}

// Runs the interpolation and returns the diagnostic lines.
std::string interpolate(sel_attrib_points& interp)
{
    std::ostringstream lines;
    interp.setDiagnosticStream(&lines);
    interp.select_and_set();
    return lines.str();
}

// A cell size of 2 gives rings 1, 2, 3, ... units around the node.
std::string diagnosticLine(Node node, const std::vector<Segment>& segments)
{
    sel_attrib_points interp;
    load(interp, {node}, segments, 2.0);
    return interpolate(interp);
}

// Vertical and horizontal contour pieces of 100 units around the node (100, 200).
Segment vertical(int32_t heightIndex, double height, double x)
{
    return {heightIndex, height, x, 150, x, 250};
}
Segment horizontal(int32_t heightIndex, double height, double y)
{
    return {heightIndex, height, 50, y, 150, y};
}

struct NodeCase
{
    const char* name;
    Node node;
    std::vector<Segment> segments;
    const char* line;
};

void PrintTo(const NodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OneNode : public testing::TestWithParam<NodeCase>
{
};

TEST_P(OneNode, WritesTheExpectedDiagnosticLine)
{
    const NodeCase& c = GetParam();
    EXPECT_EQ(diagnosticLine(c.node, c.segments), c.line);
}

const Node centre{100, 200};

// 250 segments of length zero (never cut) close to the node push long
// pieces whose end points are far away out of the candidate list.
std::vector<Segment> behindNearerEndPoints(int fillers, std::vector<Segment> longPieces = {
                                                            {1, 20, 102.5, 100, 102.5, 300}})
{
    std::vector<Segment> segments(fillers, Segment{0, 10, 100.5, 200, 100.5, 200});
    segments.insert(segments.end(), longPieces.begin(), longPieces.end());
    return segments;
}

// The 120 contour 250 times over (every candidate has the first height),
// then the pieces given, which rank behind all of its copies.
std::vector<Segment> behindOneContour(std::vector<Segment> farther)
{
    std::vector<Segment> segments(250, vertical(1, 120, 102.5));
    segments.insert(segments.end(), farther.begin(), farther.end());
    return segments;
}

INSTANTIATE_TEST_SUITE_P(
    Interpolation, OneNode,
    testing::Values(
        // First contour 120 at ring 3, contour 110 at ring 5 on the other side.
        NodeCase{"InterpolatedByRingNumbers",
                 centre,
                 {vertical(1, 120, 102.5), vertical(0, 110, 95.5)},
                 "100,200,3,120,2,5,110,116.25\n"},
        // The line to the cut point crosses the first contour.
        NodeCase{"MirroredBeyondTheFirstContour",
                 centre,
                 {vertical(1, 120, 102.5), vertical(0, 110, 104.5)},
                 "100,200,3,120,3,5,130,123.75\n"},
        // A horizontal piece counts as crossed like a turned one.
        NodeCase{"HorizontalFirstContourIsCrossed",
                 centre,
                 {horizontal(1, 120, 202.5), horizontal(0, 110, 204.5)},
                 "100,200,3,120,3,5,130,123.75\n"},
        NodeCase{"FirstContourTurnedByAHair",
                 centre,
                 {{1, 120, 50, 202.5, 150, 202.5 + 1e-9}, horizontal(0, 110, 204.5)},
                 "100,200,3,120,3,5,130,123.75\n"},
        // Ring 1 is the first ring; a cut at the node itself is no crossing.
        NodeCase{"NodeOnAContour",
                 centre,
                 {horizontal(1, 120, 200), horizontal(0, 110, 203.5)},
                 "100,200,1,120,2,4,110,118\n"},
        NodeCase{"OneHeightOnly",
                 centre,
                 {vertical(1, 120, 102.5), vertical(1, 120, 95.5)},
                 "100,200,3,120,1,0,nan,nan\n"},
        NodeCase{"NoSegments", centre, {}, "100,200,0,nan,0,0,nan,nan\n"},
        // Ring 3 meets the piece only at its start point.
        NodeCase{"CutAtAnEndPointDoesNotCount", {0, 0}, {{0, 50, 3, 0, 10, 10}}, "0,0,4,50,1,0,nan,nan\n"},
        // Ring 3 touches the line y = 3 without cutting it.
        NodeCase{"TouchingRingDoesNotCut", {0, 0}, {{0, 50, -5, 3, 5, 3}}, "0,0,4,50,1,0,nan,nan\n"},
        NodeCase{"ShortPieceBetweenTwoRings", {0, 0}, {{0, 50, 1.2, 0, 1.8, 0}}, "0,0,0,nan,0,0,nan,nan\n"},
        // Both are cut by ring 3: the lower height index wins, not the nearer piece.
        NodeCase{"LowestHeightIndexWinsWithinARing",
                 centre,
                 {vertical(1, 120, 102.5), vertical(0, 110, 97.2)},
                 "100,200,3,110,2,3,120,115\n"},
        // Same height index: the piece with the nearer end point wins.
        NodeCase{"NearerEndPointWinsWithinAHeightIndex",
                 centre,
                 {{0, 20, 97.5, 100, 97.5, 300}, {0, 10, 102.5, 199, 102.5, 260}},
                 "100,200,3,10,2,3,20,15\n"},
        // Equal end point distances: the lower segment index ranks first.
        NodeCase{"EqualDistanceLowerSegmentFirst",
                 centre,
                 {{0, 20, 97.5, 199, 97.5, 260}, {0, 10, 102.5, 199, 102.5, 260}},
                 "100,200,3,20,2,3,10,15\n"},
        NodeCase{"EqualDistanceLowerSegmentFirstSwapped",
                 centre,
                 {{0, 10, 102.5, 199, 102.5, 260}, {0, 20, 97.5, 199, 97.5, 260}},
                 "100,200,3,10,2,3,20,15\n"},
        NodeCase{"HeightIndexesBeyond999TakePart",
                 centre,
                 {vertical(1500, 120, 102.5), vertical(1200, 110, 95.5)},
                 "100,200,3,120,2,5,110,116.25\n"},
        // A piece of the first height under another index is no second
        // contour, but it is crossed on the way to the 110 contour.
        NodeCase{"SameHeightOtherIndexBelongsToTheFirstContour",
                 centre,
                 {vertical(1, 120, 102.5), vertical(2, 120, 96.5), vertical(0, 110, 94.5)},
                 "100,200,3,120,3,6,130,123.333\n"},
        NodeCase{"LongPieceRankedByItsEndPointsIsCandidate",
                 {100, 200},
                 behindNearerEndPoints(249),
                 "100,200,3,20,1,0,nan,nan\n"},
        // Left in state 0 by its candidates, the node is searched again
        // with every segment: the long piece is its first contour, but no
        // contour of another height is there, so it stays blank.
        NodeCase{"LongPieceRankedByItsEndPointsMissesTheList",
                 {100, 200},
                 behindNearerEndPoints(250),
                 "100,200,3,20,0,0,nan,nan\n"},
        NodeCase{"StateZeroCompletedByTwoLongPieces",
                 {100, 200},
                 behindNearerEndPoints(250, {{1, 20, 102.5, 100, 102.5, 300}, {2, 30, 95.5, 100, 95.5, 300}}),
                 "100,200,3,20,0,5,30,23.75\n"},
        NodeCase{
            "StateZeroCompletedByMirroring",
            {100, 200},
            behindNearerEndPoints(250, {{1, 20, 102.5, 100, 102.5, 300}, {2, 30, 104.5, 100, 104.5, 300}}),
            "100,200,3,20,0,5,10,16.25\n"},
        // A first contour found among the candidates stays, even where a
        // piece outside them is cut earlier; only the second search runs
        // again, and its crossing test looks at every piece of height 120.
        NodeCase{"StateOneCompletedByInterpolation", centre, behindOneContour({vertical(0, 110, 95.5)}),
                 "100,200,3,120,1,5,110,116.25\n"},
        NodeCase{"StateOneCompletedByMirroring", centre, behindOneContour({vertical(0, 110, 104.5)}),
                 "100,200,3,120,1,5,130,123.75\n"},
        NodeCase{"StateOneMirroredByAPieceOutsideTheCandidates", centre,
                 behindOneContour({vertical(1, 120, 103.5), vertical(0, 110, 95.5), vertical(1, 120, 96.5)}),
                 "100,200,3,120,1,5,130,123.75\n"},
        NodeCase{"StateOneKeepsItsFirstContour", centre, behindOneContour({{0, 110, 101.5, 0, 101.5, 400}}),
                 "100,200,3,120,1,2,110,114\n"},
        NodeCase{"StateOneStaysBlankWithOneHeightOnly", centre, behindOneContour({vertical(1, 120, 95.5)}),
                 "100,200,3,120,1,0,nan,nan\n"},
        // The second contour lies beyond the 300 rings of the second search:
        // the wider search's rings go on to it (ring 301), across the 120.
        NodeCase{"StateOneCompletedBeyondTheLastRing", centre, behindOneContour({vertical(0, 110, 400.5)}),
                 "100,200,3,120,1,301,130,120.099\n"}),
    [](const testing::TestParamInfo<NodeCase>& info) { return info.param.name; });

TEST(Interpolation, RingsFollowTheCellSize)
{
    // Cell size 10: rings of 5, 10, 15, ... The 120 piece at 12.5 is met by
    // ring 3, the 110 piece at 22.5 by ring 5.
    sel_attrib_points interp;
    load(interp, {centre}, {vertical(1, 120, 112.5), vertical(0, 110, 77.5)}, 10.0);
    EXPECT_EQ(interpolate(interp), "100,200,3,120,2,5,110,116.25\n");
}

TEST(Interpolation, GivesHeightsInNodeOrderAndNaNWithoutTwoContours)
{
    sel_attrib_points interp;
    // The second node lies farther than the largest distance from every contour.
    load(interp, {centre, {1000, 200}}, {vertical(1, 120, 102.5), vertical(0, 110, 95.5)}, 2.0);
    interp.setMaxDistance(200.0);
    EXPECT_EQ(interpolate(interp), "100,200,3,120,2,5,110,116.25\n"
                                   "1000,200,0,nan,0,0,nan,nan\n");
    const std::vector<double>& z = interp.getRasterZ();
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[0], 116.25);
    EXPECT_TRUE(std::isnan(z[1]));
    EXPECT_EQ(interp.countHeightNodes(), 1);
    EXPECT_EQ(interp.getNumberRasterPoints(), 2);
}

TEST(Interpolation, CountsTheNodesTheWiderSearchCompleted)
{
    sel_attrib_points interp;
    // Decided by the candidates (the short 110 piece is the nearest),
    // completed by the wider search, left blank (no contour within the
    // largest distance).
    load(interp, {{100, 150}, centre, {1000, 200}},
         behindOneContour({vertical(0, 110, 95.5), {0, 110, 100, 148.5, 150, 148.5}}), 2.0);
    interp.setMaxDistance(200.0);
    EXPECT_EQ(interpolate(interp), "100,150,2,110,2,3,120,114\n"
                                   "100,200,3,120,1,5,110,116.25\n"
                                   "1000,200,0,nan,0,0,nan,nan\n");
    EXPECT_EQ(interp.countCompletedNodes(), 1);
    EXPECT_EQ(interp.countHeightNodes(), 2);

    // A second run counts afresh.
    load(interp, {centre}, behindOneContour({vertical(1, 120, 95.5)}), 2.0);
    interpolate(interp);
    EXPECT_EQ(interp.countCompletedNodes(), 0);
}

// Notifications first, then one progress report per node.
TEST(Interpolation, NotifiesThreeTimesThenReportsProgressPerNode)
{
    for (const int32_t nodeCount : {0, 3}) {
        sel_attrib_points interp;
        const std::vector<Node> nodes(nodeCount, centre);
        load(interp, nodes, {vertical(1, 120, 102.5)}, 2.0);
        std::vector<std::string> events;
        interp.setNotifyHook([&events] { events.push_back("notify"); });
        interp.setProgressHook([&events](int32_t done) { events.push_back(std::to_string(done)); });
        interpolate(interp);
        std::vector<std::string> expected{"notify", "notify", "notify"};
        for (int32_t done = 1; done <= nodeCount; ++done)
            expected.push_back(std::to_string(done));
        EXPECT_EQ(events, expected) << nodeCount << " nodes";
    }
}

TEST(Interpolation, WritesDiagnosticsToStandardOutputByDefaultAndNowhereOnRequest)
{
    sel_attrib_points interp;
    load(interp, {centre}, {vertical(1, 120, 102.5), vertical(0, 110, 95.5)}, 2.0);
    testing::internal::CaptureStdout();
    interp.select_and_set();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100,200,3,120,2,5,110,116.25\n");

    interp.setDiagnosticStream(nullptr);
    testing::internal::CaptureStdout();
    interp.select_and_set();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(interp.getRasterZ().front(), 116.25);
}

// Decimal comma and digit grouping, as a German locale would give.
struct CommaNumbers : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(Interpolation, DiagnosticLinesIgnoreTheStreamsLocale)
{
    sel_attrib_points interp;
    load(interp, {{1100.5, 2000}}, {{1, 120, 1103, 1950, 1103, 2050}, {0, 110, 1096, 1950, 1096, 2050}}, 2.0);
    std::ostringstream lines;
    lines.imbue(std::locale(std::locale::classic(), new CommaNumbers));
    interp.setDiagnosticStream(&lines);
    interp.select_and_set();
    EXPECT_EQ(lines.str(), "1100.5,2000,3,120,2,5,110,116.25\n");
}

TEST(QuicksortDistances, SortsTheRangeAndMovesIndexesInStep)
{
    std::mt19937 random(7);
    for (const int size : {1, 2, 3, 10, 257}) {
        for (const int distinct : {1, 3, 1000}) {
            std::uniform_int_distribution<int> pick(0, distinct - 1);
            std::vector<double> original(size);
            for (double& d : original)
                d = pick(random) * 0.5;
            std::vector<double> dist = original;
            std::vector<int32_t> index(size);
            for (int i = 0; i < size; ++i)
                index[i] = i;
            sel_attrib_points().quicksort_distances(dist.data(), index.data(), 0, size - 1);
            EXPECT_TRUE(std::is_sorted(dist.begin(), dist.end())) << size << " of " << distinct;
            std::vector<int32_t> seen = index;
            std::sort(seen.begin(), seen.end());
            for (int i = 0; i < size; ++i) {
                EXPECT_EQ(seen[i], i);
                EXPECT_EQ(dist[i], original[index[i]]);
            }
        }
    }
}

TEST(QuicksortDistances, LeavesEntriesOutsideTheRangeAlone)
{
    std::vector<double> dist{9, 5, 4, 3, 0};
    std::vector<int32_t> index{0, 1, 2, 3, 4};
    sel_attrib_points().quicksort_distances(dist.data(), index.data(), 1, 3);
    EXPECT_EQ(dist, (std::vector<double>{9, 3, 4, 5, 0}));
    EXPECT_EQ(index, (std::vector<int32_t>{0, 3, 2, 1, 4}));
}

} // namespace
