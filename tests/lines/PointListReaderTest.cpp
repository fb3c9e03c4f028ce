// The comma-separated point list reader: x, y, height, record, position.
#include <gtest/gtest.h>

#include "LinesTestSupport.h"

using namespace linestest;

namespace {

// Runs comma-separated point lists through the store and compares the first departing line and the
// segments with each case. The texts take their own counting and analysing calls, getNumberPoints
// and analyze_file_content, and then share the remaining steps with BNA texts through
// summarizeStore.
struct ListCase
{
    const char* name;
    std::string text;
    int32_t line; // first departing line, 0 for none
    std::vector<Segment> segments;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class PointList : public testing::TestWithParam<ListCase>
{
};

TEST_P(PointList, KeepsCompleteLinesOnly)
{
    const ListCase& c = GetParam();
    getLines lines;
    lines.setFile(wxString(writeFile("points.csv", c.text).string()));
    lines.getLinesFromFile();
    lines.getNumberPoints();
    lines.analyze_file_content();
    // The 0 only fills the point count of the summary, which this test does not check.
    const LineSummary summary = summarizeStore(lines, 0);
    EXPECT_EQ(summary.layoutErrorLine, c.line) << summary.layoutError;
    EXPECT_EQ(summary.segments, c.segments);
}

// A skipped line does not split its record: 1,2 is joined to 5,6 although the positions 0 and 2
// leave a gap. A height of 1e400 drops its line just as a coordinate does.
INSTANTIATE_TEST_SUITE_P(
    Lists, PointList,
    testing::Values(ListCase{"TwoRecords",
                             "1,2,100,0,0\n3,4,100,0,1\n5,6,200,1,0\n7.5,8,200,1,1\n",
                             0,
                             {{0, 100, 1, 2, 3, 4}, {1, 200, 5, 6, 7.5, 8}}},
                    ListCase{
                        "ShortLineSkipped", "1,2,100,0,0\n3,4,100\n5,6,100,0,2\n", 2, {{0, 100, 1, 2, 5, 6}}},
                    ListCase{"ValueBeyondTheRangeOfDoubleSkipped",
                             "1,2,100,0,0\n1e999,4,100,0,1\n5,6,100,0,2\n7,8,1e400,0,3\n",
                             2,
                             {{0, 100, 1, 2, 5, 6}}},
                    ListCase{"BlankLineSkipped", "1,2,100,0,0\n\n5,6,100,0,1\n", 2, {{0, 100, 1, 2, 5, 6}}},
                    ListCase{"NoNewlineAtEnd", "1,2,100,0,0\n3,4,100,0,1", 2, {{0, 100, 1, 2, 3, 4}}},
                    ListCase{"Empty", "", 0, {}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

} // namespace
