// Extent, height levels, contour interval and segment table.
#include <gtest/gtest.h>

#include "LinesTestSupport.h"

using namespace linestest;

namespace {

// Checks the figures derived from the points once a text is read: height levels, segments, extent
// and contour interval. Most tests build a text with bnaText and let summarizeText run all steps.
// Three call the store step by step, to show that repeated calls change nothing and that the
// segment table depends on an earlier count. The order they keep is read, count points, analyse,
// and only then derive levels, extent and segments.
TEST(HeightLevels, AreAscendingAndDistinctAndIndexTheSegments)
{
    const LineSummary summary = summarizeText(bnaText({
        {300, {{1, 1}, {2, 2}}},
        {100, {{3, 3}, {4, 4}}},
        {200, {{5, 5}, {6, 6}}},
        {100, {{7, 7}, {8, 8}}},
    }));
    // Four records but three levels, since 100 occurs twice. Sorted, 100, 200 and 300 get the
    // indices 0, 1 and 2, while the segments stay in file order.
    EXPECT_EQ(summary.nHeightLevels, 3);
    const std::vector<Segment> expected = {
        {2, 300, 1, 1, 2, 2},
        {0, 100, 3, 3, 4, 4},
        {1, 200, 5, 5, 6, 6},
        {0, 100, 7, 7, 8, 8},
    };
    EXPECT_EQ(summary.segments, expected);
}

TEST(HeightLevels, ConsecutiveRecordsOfOneHeightGiveOneLevel)
{
    const LineSummary summary = summarizeText(bnaText({
        {100, {{1, 1}, {2, 2}}},
        {100, {{3, 3}, {4, 4}}},
        {200, {{5, 5}, {6, 6}}},
    }));
    EXPECT_EQ(summary.nHeightLevels, 2);
    ASSERT_EQ(summary.segments.size(), 3u);
    // Had the repeated 100 made a second level, the 200 would have index 2.
    EXPECT_EQ(summary.segments[2].heightIndex, 1);
}

TEST(Segments, JoinNeighboursOfOneRecordOnly)
{
    // A one-point record gives no segment, but its height is a level.
    const LineSummary summary = summarizeText(bnaText({
        {100, {{1, 1}, {2, 2}, {3, 3}}},
        {500, {{9, 9}}},
        {200, {{4, 4}, {5, 5}}},
    }));
    // Includes 500, which appears in no segment. It sorts last, so 200 still has index 1.
    EXPECT_EQ(summary.nHeightLevels, 3);
    const std::vector<Segment> expected = {
        {0, 100, 1, 1, 2, 2},
        {0, 100, 2, 2, 3, 3},
        {1, 200, 4, 4, 5, 5},
    };
    EXPECT_EQ(summary.segments, expected);
}

struct ExtentCase
{
    const char* name;
    std::vector<std::pair<double, double>> points;
    // Order matters in the brace lists of the cases: both minima first, then both maxima.
    double minX, minY, maxX, maxY;
};

void PrintTo(const ExtentCase& c, std::ostream* out)
{
    *out << c.name;
}

class Extent : public testing::TestWithParam<ExtentCase>
{
};

// The threshold concerns the minima. The maxima start at 0, so points that are all negative leave
// them there.
TEST_P(Extent, CoversPointsAboveTheThreshold)
{
    const ExtentCase& c = GetParam();
    const LineSummary summary = summarizeText(bnaText({{100, c.points}}));
    EXPECT_EQ(summary.minX, c.minX);
    EXPECT_EQ(summary.minY, c.minY);
    EXPECT_EQ(summary.maxX, c.maxX);
    EXPECT_EQ(summary.maxY, c.maxY);
}

// With 0.1 and 5 the minimum is 5, with 0.1000001 and 5 it is 0.1000001: a value must be greater
// than 0.1 to count. If none is, the minimum stays at 1e10.
INSTANTIATE_TEST_SUITE_P(
    Points, Extent,
    testing::Values(ExtentCase{"Ordinary", {{10, 20}, {30, 5}, {15, 40}}, 10, 5, 30, 40},
                    ExtentCase{"PointOneIsNoMinimum", {{0.1, 0.1}, {5, 5}}, 5, 5, 5, 5},
                    ExtentCase{
                        "JustAbovePointOneIs", {{0.1000001, 0.1000001}, {5, 5}}, 0.1000001, 0.1000001, 5, 5},
                    ExtentCase{"AllNegative", {{-5, -6}, {-1, -2}}, 1e10, 1e10, 0, 0},
                    ExtentCase{"NoPoints", {}, 1e10, 1e10, 0, 0}),
    [](const testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

TEST(Extent, SecondCallChangesNothing)
{
    getLines lines;
    lines.setFile(wxString(writeFile("extent.bna", bnaText({{1, {{3, 4}, {7, 8}}}})).string()));
    lines.getLinesFromFile();
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    // Run twice in a row, so that any state carried over from the first call would show in the
    // four values.
    lines.findBoundaries();
    lines.findBoundaries();
    EXPECT_EQ(lines.getMinX(), 3);
    EXPECT_EQ(lines.getMinY(), 4);
    EXPECT_EQ(lines.getMaxX(), 7);
    EXPECT_EQ(lines.getMaxY(), 8);
}

struct IntervalCase
{
    const char* name;
    std::vector<int> heights;
    double interval;
};

void PrintTo(const IntervalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ContourInterval : public testing::TestWithParam<IntervalCase>
{
};

TEST_P(ContourInterval, IsTheSmallestStepBetweenLevels)
{
    // Every height gets the same two points, so only the heights can influence the result.
    std::vector<Contour> contours;
    for (const int h : GetParam().heights)
        contours.push_back({h, {{1, 1}, {2, 2}}});
    EXPECT_EQ(summarizeText(bnaText(contours)).altiDistance, GetParam().interval);
}

// The levels are sorted before the steps are taken: 700, 100, 300, 250 become 100, 250, 300, 700
// with steps 150, 50 and 400, so the interval is 50. Two records of height 100 are one level and
// give 0, as does a text without levels.
INSTANTIATE_TEST_SUITE_P(Levels, ContourInterval,
                         testing::Values(IntervalCase{"NoLevel", {}, 0},
                                         IntervalCase{"OneLevel", {100, 100}, 0},
                                         IntervalCase{"TwoLevels", {200, 100}, 100},
                                         IntervalCase{"UnevenSteps", {700, 100, 300, 250}, 50},
                                         IntervalCase{"AcrossZero", {250, -20, 0}, 20}),
                         [](const testing::TestParamInfo<IntervalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(HeightLevels, DerivingThemAgainGivesTheSameTable)
{
    getLines lines;
    lines.setFile(wxString(
        writeFile("again.bna", bnaText({{300, {{1, 1}, {2, 2}}}, {100, {{3, 3}, {4, 4}}}})).string()));
    lines.getLinesFromFile();
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    // Asked before and after getAltiDistance: a repeated derivation that appended to the level
    // table would give more than 2.
    EXPECT_EQ(lines.getNumberLines(), 2);
    EXPECT_EQ(lines.getAltiDistance(), 200);
    EXPECT_EQ(lines.getNumberLines(), 2);
    const LineSummary summary = summarizeStore(lines, 4);
    ASSERT_EQ(summary.segments.size(), 2u);
    // The first record has height 300, the higher of the two levels, so its index is 1.
    EXPECT_EQ(summary.segments[0].heightIndex, 1);
    EXPECT_EQ(summary.segments[1].heightIndex, 0);
}

TEST(Segments, TableIsNeverWrittenBeyondTheCount)
{
    getLines lines;
    lines.setFile(wxString(writeFile("bound.bna", bnaText({{1, {{1, 1}, {2, 2}, {3, 3}}}})).string()));
    lines.getLinesFromFile();
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    lines.getNumberLines();
    // Without getNumberParts the count is 0, so no row may be written.
    int32_t index[2] = {-7, -7};
    double h[2] = {-7, -7}, x1[2] = {-7, -7}, y1[2] = {-7, -7}, x2[2] = {-7, -7}, y2[2] = {-7, -7};
    lines.set_short_Lines(index, h, x1, y1, x2, y2);
    EXPECT_EQ(index[0], -7);
    // This call sets the count that set_short_Lines obeys, which is why the same call fills the
    // arrays afterwards.
    EXPECT_EQ(lines.getNumberParts(), 2);
    lines.set_short_Lines(index, h, x1, y1, x2, y2);
    // The second segment starts at the middle point 2,2, so the last row was written too.
    EXPECT_EQ(x1[1], 2);
}

} // namespace
