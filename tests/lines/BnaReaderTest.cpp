// The BNA reader: accepted layout, the tolerated variations, every kind of
// malformed text, and files that cannot be read.
#include <gtest/gtest.h>

#include "LinesTestSupport.h"

using namespace linestest;

namespace {

// Feeds BNA texts to the line store and compares the result with values written out by hand. Two
// tables of cases drive most of it: one checks point count and segments of accepted and tolerated
// texts, the other the first departing line, its reason and the segments that survive. Both pass
// their text to summarizeText, which runs the reading steps on it. The file tests call the store
// directly, in the order setFile, getLinesFromFile, then counting and analysing, to look at read
// status and error text. The sample text here and its segments serve both tables.
const std::string twoRecords = "\"A\",\"100\",-3\n"
                               "1,2\n"
                               "3,4\n"
                               "5,6\n"
                               "\"B\",\"200\",-2\n"
                               "7,8\n"
                               "9,10\n";

// Five points give three segments, not four: nothing joins 5,6 to 7,8, because a new header stands
// between them. The first field is the index into the ascending height levels, so 100 has index 0
// and 200 has index 1.
const std::vector<Segment> twoRecordSegments = {
    {0, 100, 1, 2, 3, 4},
    {0, 100, 3, 4, 5, 6},
    {1, 200, 7, 8, 9, 10},
};

// Puts a carriage return before every newline and copies all other characters. The input must have
// plain newlines, since a text with CRLF ends would get a second carriage return.
std::string withCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

struct ReadCase
{
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::string text;
    // Points the counting step must report. It is checked apart from the segments, which cannot
    // show a wrong count by themselves.
    int32_t countedPoints;
    std::vector<Segment> segments;
};

// GoogleTest finds this overload through the argument's namespace and uses it when it prints the
// parameter. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class BnaReadsPoints : public testing::TestWithParam<ReadCase>
{
};

// Says nothing about layoutValid, so texts the reader tolerates but the layout check reports, such
// as a third value on a coordinate line, can stand in this table too.
TEST_P(BnaReadsPoints, GivesCountsAndSegments)
{
    const ReadCase& c = GetParam();
    const LineSummary summary = summarizeText(c.text);
    EXPECT_EQ(summary.countedPoints, c.countedPoints);
    EXPECT_EQ(summary.segments, c.segments);
}

// Heights lose their fraction and an empty height reads as 0: 250.7, -20 and the empty one become
// 250, -20 and 0, which in ascending order get the indices 2, 0 and 1. A record with count 0 adds
// no level, so 200 follows 100 with index 1 although 150 stands between them. The NUL is added as
// a string of length 1, because a NUL inside a plain literal would end the text there and the case
// would test nothing.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BnaReadsPoints,
    testing::Values(
        ReadCase{"TwoRecordsSplitAtTheRecordBoundary", twoRecords, 5, twoRecordSegments},
        ReadCase{"ZeroCountRecordAddsNoPointAndNoLevel",
                 "\"A\",\"100\",-2\n1,1\n2,2\n\"Empty\",\"150\",0\n\"B\",\"200\",-2\n3,3\n4,4\n",
                 4,
                 {{0, 100, 1, 1, 2, 2}, {1, 200, 3, 3, 4, 4}}},
        ReadCase{"HeightsReadAsWholeNumbers",
                 "\"A\",\"250.7\",-2\n1,1\n2,2\n\"B\",\"-20\",-2\n3,3\n4,4\n\"C\",\"\",-2\n5,5\n6,6\n",
                 6,
                 {{2, 250, 1, 1, 2, 2}, {0, -20, 3, 3, 4, 4}, {1, 0, 5, 5, 6, 6}}},
        ReadCase{"BlanksBeforeCountAndCoordinates",
                 "\"A\",\"100\",  -2\n  1.5,  2.5\n 3, 4\n",
                 2,
                 {{0, 100, 1.5, 2.5, 3, 4}}},
        ReadCase{"OnlyFirstTwoValuesOfACoordinateLine",
                 "\"A\",\"100\",-2\n1,2,99\n3,4,98\n",
                 2,
                 {{0, 100, 1, 2, 3, 4}}},
        ReadCase{"SignsFractionsAndExponents",
                 "\"A\",\"100\",-2\n+1.5e2,-2.5E-1\n.5,5.\n",
                 2,
                 {{0, 100, 150, -0.25, 0.5, 5}}},
        ReadCase{"CrLfLineEnds", withCrLf(twoRecords), 5, twoRecordSegments},
        ReadCase{"ByteOrderMarkBeforeFirstHeader", "\xEF\xBB\xBF" + twoRecords, 5, twoRecordSegments},
        ReadCase{"TabEndsTheText", twoRecords + "\t\"C\",\"300\",-2\n1,1\n2,2\n", 5, twoRecordSegments},
        ReadCase{"NulEndsTheText", twoRecords + std::string(1, '\0') + "\"C\",\"300\",-2\n1,1\n2,2\n", 5,
                 twoRecordSegments},
        // The last point is kept although its line has no newline.
        ReadCase{"LastLineWithoutNewline", twoRecords.substr(0, twoRecords.size() - 1), 5, twoRecordSegments},
        ReadCase{"EmptyFile", "", 0, {}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct DepartureCase
{
    // Same rules as in ReadCase: unique, and only letters, digits and underscores.
    const char* name;
    std::string text;
    int32_t line; // 0: the text follows the layout
    std::string reason;
    // Segments expected in spite of the departure. The reader goes on after a malformed line, so
    // most cases still list some.
    std::vector<Segment> segments;
};

void PrintTo(const DepartureCase& c, std::ostream* out)
{
    *out << c.name;
}

class BnaLayoutCheck : public testing::TestWithParam<DepartureCase>
{
};

// Checks both halves of the contract for malformed text: the report names the first departing
// line, and the table holds only points that were really read.
TEST_P(BnaLayoutCheck, NamesFirstDepartingLineAndKeepsOnlyRealPoints)
{
    const DepartureCase& c = GetParam();
    const LineSummary summary = summarizeText(c.text);
    EXPECT_EQ(summary.layoutValid, c.line == 0);
    EXPECT_EQ(summary.layoutErrorLine, c.line);
    // The empty reason needs its own exact comparison. Searching for an empty string succeeds in
    // every text, so the find below would accept any message for a valid layout.
    if (c.reason.empty())
        EXPECT_EQ(summary.layoutError, "");
    else
        EXPECT_NE(summary.layoutError.find(c.reason), std::string::npos) << summary.layoutError;
    // Compared for valid and invalid texts alike, so a reported line cannot hide a lost or
    // invented point.
    EXPECT_EQ(summary.segments, c.segments);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, BnaLayoutCheck,
    testing::Values(
        DepartureCase{"AcceptedLayout", twoRecords, 0, "", twoRecordSegments},
        DepartureCase{"AcceptedLayoutWithCrLf", withCrLf(twoRecords), 0, "", twoRecordSegments},
        DepartureCase{"NoNewlineAtEnd", twoRecords.substr(0, twoRecords.size() - 1), 7,
                      "does not end with a newline", twoRecordSegments},
        DepartureCase{"BlankLineInsideRecord",
                      "\"A\",\"1\",-3\n1,1\n\n2,2\n3,3\n",
                      3,
                      "blank",
                      {{0, 1, 1, 1, 2, 2}, {0, 1, 2, 2, 3, 3}}},
        DepartureCase{"BlankLineBetweenRecords",
                      "\"A\",\"1\",-2\n1,1\n2,2\n \n\"B\",\"2\",-2\n3,3\n4,4\n",
                      4,
                      "blank",
                      {{0, 1, 1, 1, 2, 2}, {1, 2, 3, 3, 4, 4}}},
        DepartureCase{
            "QuoteInName", "\"Con\"tour\",\"100\",-2\n1,1\n2,2\n", 1, "name", {{0, 100, 1, 1, 2, 2}}},
        DepartureCase{
            "CommaInName", "\"Con,tour\",\"100\",-2\n1,1\n2,2\n", 1, "name", {{0, 100, 1, 1, 2, 2}}},
        DepartureCase{"PositiveCount",
                      "\"A\",\"100\",2\n1,1\n2,2\n\"B\",\"200\",-2\n3,3\n4,4\n",
                      1,
                      "positive",
                      {{0, 200, 3, 3, 4, 4}}},
        DepartureCase{"HugeCount",
                      "\"A\",\"100\",-2000000000\n1,1\n2,2\n",
                      3,
                      "announces 2000000000 coordinate lines but only 2 follow",
                      {{0, 100, 1, 1, 2, 2}}},
        DepartureCase{"CountOutOfRange",
                      "\"A\",\"100\",-99999999999\n1,1\n2,2\n",
                      1,
                      "out of range",
                      {{0, 100, 1, 1, 2, 2}}},
        DepartureCase{"HeaderAnnouncesMoreLinesThanFollow",
                      "\"A\",\"100\",-5\n1,1\n2,2\n3,3\n\"B\",\"200\",-2\n4,4\n5,5\n",
                      5,
                      "the header on line 1 announces 5 coordinate lines but only 3 follow",
                      {{0, 100, 1, 1, 2, 2}, {0, 100, 2, 2, 3, 3}, {1, 200, 4, 4, 5, 5}}},
        DepartureCase{"HeaderAnnouncesFewerLinesThanFollow",
                      "\"A\",\"100\",-2\n1,1\n2,2\n3,3\n\"B\",\"200\",-2\n4,4\n5,5\n",
                      4,
                      "expected a header line",
                      {{0, 100, 1, 1, 2, 2}, {1, 200, 4, 4, 5, 5}}},
        DepartureCase{"TruncatedInsideRecord",
                      "\"A\",\"100\",-3\n1,1\n2,2",
                      3,
                      "announces 3 coordinate lines but only 2 follow",
                      {{0, 100, 1, 1, 2, 2}}},
        DepartureCase{"TruncatedInsideCoordinateLine",
                      "\"A\",\"100\",-3\n1,1\n2,2\n3,",
                      4,
                      "expected two numbers",
                      {{0, 100, 1, 1, 2, 2}}},
        DepartureCase{
            "TabInsideRecord", "\"A\",\"100\",-3\n1,1\n2,2\t\n3,3\n", 3, "TAB", {{0, 100, 1, 1, 2, 2}}},
        DepartureCase{"TabAfterLastRecord", twoRecords + "\tanything", 8, "TAB", twoRecordSegments},
        DepartureCase{"NulInsideRecord",
                      std::string("\"A\",\"100\",-3\n1,1\n2,2\0\n3,3\n", 26),
                      3,
                      "NUL",
                      {{0, 100, 1, 1, 2, 2}}},
        DepartureCase{"HeightNotWhole",
                      "\"A\",\"250.7\",-2\n1,1\n2,2\n",
                      1,
                      "not a whole number",
                      {{0, 250, 1, 1, 2, 2}}},
        DepartureCase{"HeightMissing", "\"A\",\"\",-2\n1,1\n2,2\n", 1, "no number", {{0, 0, 1, 1, 2, 2}}},
        DepartureCase{"HeightOutOfRangeIsClamped",
                      "\"A\",\"99999999999\",-2\n1,1\n2,2\n",
                      1,
                      "out of range",
                      {{0, 2147483647, 1, 1, 2, 2}}},
        DepartureCase{"CountMissing", "\"A\",\"100\"\n1,1\n2,2\n", 1, "count", {}},
        DepartureCase{"CoordinateLineWithoutComma",
                      "\"A\",\"100\",-3\n1,1\n22\n3,3\n",
                      3,
                      "expected a coordinate line",
                      {{0, 100, 1, 1, 3, 3}}},
        DepartureCase{"CoordinateWithoutNumbers",
                      "\"A\",\"100\",-3\n1,1\nx,y\n3,3\n",
                      3,
                      "expected two numbers",
                      {{0, 100, 1, 1, 3, 3}}},
        DepartureCase{"MoreThanTwoValues",
                      "\"A\",\"100\",-2\n1,2,99\n3,4\n",
                      2,
                      "more than two values",
                      {{0, 100, 1, 2, 3, 4}}},
        DepartureCase{"DecimalComma",
                      "\"A\",\"100\",-2\n1,5;2,5\n3,4\n",
                      2,
                      "y is not a plain number",
                      {{0, 100, 1, 5, 3, 4}}},
        DepartureCase{"InfinityIsNoNumber", "\"A\",\"100\",-2\ninf,1\n3,4\n", 2, "expected two numbers", {}},
        // A coordinate a double cannot hold drops its line, so that no
        // segment runs to a made-up point at 0; the header still counts it.
        DepartureCase{"XBeyondTheRangeOfDouble",
                      "\"A\",\"100\",-3\n1,1\n1e999,2\n3,3\n\"B\",\"200\",-2\n4,4\n5,5\n",
                      3,
                      "a coordinate is out of the range of numbers; the line is skipped",
                      {{0, 100, 1, 1, 3, 3}, {1, 200, 4, 4, 5, 5}}},
        DepartureCase{"NegativeYBeyondTheRangeOfDouble",
                      "\"A\",\"100\",-3\n1,1\n2,-1.8e308\n3,3\n",
                      3,
                      "out of the range of numbers",
                      {{0, 100, 1, 1, 3, 3}}},
        DepartureCase{"ThousandDigitCoordinate",
                      "\"A\",\"100\",-3\n1,1\n2," + std::string(1000, '7') + "\n3,3\n",
                      3,
                      "out of the range of numbers",
                      {{0, 100, 1, 1, 3, 3}}},
        DepartureCase{"ExponentBeyondAnyInteger",
                      "\"A\",\"100\",-3\n1e99999999999999999999999,1\n2,2\n3,3\n",
                      2,
                      "out of the range of numbers",
                      {{0, 100, 2, 2, 3, 3}}},
        DepartureCase{"FractionWithAHugeExponent",
                      "\"A\",\"100\",-2\n1,1\n0.0001e313,2\n",
                      3,
                      "out of the range of numbers",
                      {}},
        // Too near 0 for a double is 0 itself, the nearest value it holds.
        DepartureCase{"CoordinatesTooNearZeroReadAsZero",
                      "\"A\",\"100\",-3\n1,1\n1e-999,-0." + std::string(400, '0') +
                          "1\n3,1e-400000000000000000000\n",
                      0,
                      "",
                      {{0, 100, 1, 1, 0, 0}, {0, 100, 0, 0, 3, 0}}},
        DepartureCase{"LargeExponentOfASmallFractionIsInRange",
                      "\"A\",\"100\",-2\n1,1\n0.000012e308,2\n",
                      0,
                      "",
                      {{0, 100, 1, 1, 1.2e303, 2}}},
        DepartureCase{"BinaryGarbage",
                      std::string("\x01\xff\xfe\x7f,\x80\n\x03\x04", 9),
                      1,
                      "expected a header line",
                      {}},
        DepartureCase{"CoordinatesWithoutHeader", "1,1\n2,2\n", 1, "expected a header line", {}}),
    [](const testing::TestParamInfo<DepartureCase>& info) { return std::string(info.param.name); });

// Mixes three skipped lines into a record of six and checks count, report, segments and extent
// together, so that a skipped line can neither leave a point nor shift the reading of record B.
TEST(BnaOutOfRange, SkippedCoordinateLinesLeaveNoPointAtZeroAndTheNextRecordIntact)
{
    // Every kind of coordinate a double cannot hold, between real points
    // far from 0; the header counts the skipped lines, so the next header
    // is read as a header.
    const std::string text = "\"A\",\"100\",-6\n"
                             "1000,2000\n"
                             "1e999,2001\n"
                             "1001,-1e999\n"
                             "1002,2002\n" +
                             std::string(400, '9') +
                             ",2003\n"
                             "1003,2003\n"
                             "\"B\",\"200\",-2\n"
                             "1004,2004\n"
                             "1005,2005\n";
    // The reader works through the announced six lines, of which three give points. If skipped
    // lines did not use up the count, the header of B would be taken for a coordinate line.
    const LineSummary summary = summarizeText(text);
    // Three of the six lines of A are kept and both lines of B, which makes 5.
    EXPECT_EQ(summary.countedPoints, 5);
    EXPECT_EQ(summary.layoutErrorLine, 3);
    // The neighbours of a skipped line are joined directly: 1000,2000 runs to 1002,2002 across two
    // dropped lines, and 1002,2002 to 1003,2003 across one.
    const std::vector<Segment> expected = {
        {0, 100, 1000, 2000, 1002, 2002},
        {0, 100, 1002, 2002, 1003, 2003},
        {1, 200, 1004, 2004, 1005, 2005},
    };
    EXPECT_EQ(summary.segments, expected);
    // Repeats part of the comparison above with a message that names the offending segment.
    for (const Segment& s : summary.segments)
        EXPECT_TRUE(s.x1 != 0 && s.y1 != 0 && s.x2 != 0 && s.y2 != 0) << "a segment runs to 0: " << s;
    // The extent alone could not reveal a point at 0, since values that small never become the
    // minimum. The coordinate check above is what would show one.
    EXPECT_EQ(summary.minX, 1000);
    EXPECT_EQ(summary.maxX, 1005);
}

// Runs the whole calling order after a failed open, because the later steps must cope with a store
// that has no text.
TEST(BnaFile, MissingFileIsReportedAndGivesEmptyStore)
{
    const auto path = tempDir() / "does-not-exist.bna";
    getLines lines;
    lines.setFile(wxString(path.string()));
    lines.getLinesFromFile();
    EXPECT_EQ(lines.getReadStatus(), getLines::ReadStatus::unreadable);
    // The message joins the path with the system's own error text, so the expected wording is the
    // English one of Linux.
    EXPECT_EQ(lines.getReadError().utf8_string(),
              "Cannot open file '" + path.string() + "' (No such file or directory)");
    EXPECT_EQ(lines.getNumberPoints_bna(), 0);
    // Called on purpose with nothing read. It must leave the store empty.
    lines.analyze_file_content_bna();
    const LineSummary summary = summarizeStore(lines, 0);
    // With no points the extent keeps its starting values: 0 for the maxima and 1e10 for the
    // minima. Code that uses the extent has to expect a minimum larger than the maximum.
    EXPECT_EQ(summary.maxX, 0.0);
    EXPECT_EQ(summary.maxY, 0.0);
    EXPECT_EQ(summary.minX, 1e10);
    EXPECT_EQ(summary.minY, 1e10);
    EXPECT_EQ(summary.nHeightLevels, 0);
    EXPECT_TRUE(summary.segments.empty());
}

// On Linux a directory can be opened for reading and fails only at the first read. The message
// therefore begins with "Cannot read" and not "Cannot open", though the status is the same as for
// a missing file.
TEST(BnaFile, DirectoryIsUnreadable)
{
    getLines lines;
    lines.setFile(wxString(tempDir().string()));
    lines.getLinesFromFile();
    EXPECT_EQ(lines.getReadStatus(), getLines::ReadStatus::unreadable);
    EXPECT_EQ(lines.getReadError().utf8_string(),
              "Cannot read file '" + tempDir().string() + "' (Is a directory)");
    EXPECT_EQ(lines.getNumberPoints_bna(), 0);
}

// Neither case has an error text or a point, so the read status is the only thing that tells an
// empty file from an empty path.
TEST(BnaFile, EmptyFileIsReadAndEmptyPathIsNoFile)
{
    getLines emptyFile;
    emptyFile.setFile(wxString(writeFile("empty.bna", "").string()));
    emptyFile.getLinesFromFile();
    // An empty file counts as a successful read.
    EXPECT_EQ(emptyFile.getReadStatus(), getLines::ReadStatus::read);
    EXPECT_TRUE(emptyFile.getReadError().empty());

    getLines noPath;
    noPath.setFile(wxString());
    noPath.getLinesFromFile();
    // An empty path is a state of its own and not a failed read, hence no error text.
    EXPECT_EQ(noPath.getReadStatus(), getLines::ReadStatus::noFile);
    EXPECT_TRUE(noPath.getReadError().empty());
    EXPECT_EQ(noPath.getNumberPoints_bna(), 0);
}

TEST(BnaFile, FailedReadKeepsNothingFromAnEarlierPath)
{
    // A fresh store for every selection: the dialog relies on a failed read
    // leaving the store empty, not on text of a previous file.
    getLines lines;
    lines.setFile(wxString((tempDir() / "missing.bna").string()));
    lines.getLinesFromFile();
    // The result is not needed, but the call belongs to the order: points are counted before they
    // are analysed.
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    // The layout check speaks only about text that was read. After a failed read it finds nothing
    // to report, so a caller must ask the read status as well.
    EXPECT_TRUE(lines.isLayoutValid());
    EXPECT_EQ(lines.getNumberParts(), 0);
}

} // namespace
