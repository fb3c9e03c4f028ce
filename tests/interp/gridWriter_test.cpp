/*
 * Writes grids to a temporary folder and compares the finished files character by character with
 * the expected text. The usual path is through sel_attrib_points, which is given coordinates,
 * spacing, heights and a file name before getRaster() writes the file. Failing writes and refused
 * node arrays must return false with a reason and leave the folder and any old file as they were.
 * The last test drives SurferGridWriter directly, in the order shareWork(), open(), writeRows()
 * block by block and commit().
 */
#include "interp/sel_attrib_points.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "sinks/SurferGridWriter.h"

namespace fs = std::filesystem;
using velmora_test::readFile;
using velmora_test::writeFile;

namespace {

constexpr double noHeight = std::numeric_limits<double>::quiet_NaN();

// A grid of nx by ny nodes from (x0, y0), heights row by row from the bottom.
struct Grid
{
    double x0, y0, spacing;
    int32_t nx, ny;
    std::vector<double> z;
};

// Lists the nodes in the same order as z, x running fastest. Each coordinate is computed from the
// origin instead of summed step by step, so 0.1 + 2 * 0.1 gives the 0.30000000000000004 that one
// test needs.
void load(sel_attrib_points& writer, const Grid& grid)
{
    std::vector<double> x, y;
    for (int32_t i = 0; i < grid.ny; ++i) {
        for (int32_t j = 0; j < grid.nx; ++j) {
            x.push_back(grid.x0 + j * grid.spacing);
            y.push_back(grid.y0 + i * grid.spacing);
        }
    }
    writer.setRaster(x.data(), y.data(), static_cast<int32_t>(x.size()));
    writer.setBuffer(grid.spacing);
    writer.setRasterZ(grid.z.data(), static_cast<int32_t>(grid.z.size()));
}

class GridWriter : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp() replaces the XXXXXX in place, so it needs a writable string, and the real
        // folder name is known only afterwards.
        std::string pattern = (fs::path(testing::TempDir()) / "velmora-grid-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // Writes the grid to a file in the test folder and returns its text.
    std::string written(const Grid& grid)
    {
        sel_attrib_points writer;
        load(writer, grid);
        const fs::path path = folder / "grid.grd";
        writer.setOutFileName(path.string());
        EXPECT_TRUE(writer.getRaster()) << writer.getWriteError();
        EXPECT_TRUE(writer.getWriteError().empty());
        return readFile(path);
    }

    std::vector<std::string> folderEntries() const { return velmora_test::fileNamesIn(folder); }

    fs::path folder;
};

TEST_F(GridWriter, WritesHeaderAndRowsFromTheBottomUp)
{
    // Three columns from 100 in steps of 10 end at 120, two rows from 200 end at 210. Each row of
    // heights ends with a space before the line break.
    EXPECT_EQ(written({100, 200, 10, 3, 2, {1.5, 2, 2.25, 3, 3.5, 4}}), "DSAA\n"
                                                                        "3 2\n"
                                                                        "100 120\n"
                                                                        "200 210\n"
                                                                        "1.5 4\n"
                                                                        "1.5 2 2.25 \n"
                                                                        "3 3.5 4 \n");
}

TEST_F(GridWriter, WritesASingleNode)
{
    EXPECT_EQ(written({5, 7, 10, 1, 1, {12.345678}}), "DSAA\n1 1\n5 5\n7 7\n12.3457 12.3457\n12.3457 \n");
}

// The last node of a 0.1 grid lies at 0.30000000000000004: the column count
// comes from the rounded quotient, so no height moves into another row.
TEST_F(GridWriter, CountsColumnsFromTheRoundedQuotient)
{
    EXPECT_EQ(written({0.1, 0.1, 0.1, 3, 2, {1, 2, 3, 4, 5, 6}}),
              "DSAA\n3 2\n0.1 0.3\n0.1 0.2\n1 6\n1 2 3 \n4 5 6 \n");

    // Quotient just below a whole number.
    sel_attrib_points writer;
    // 0.19999999999999998 / 0.1 lies just below 2. Cut off, it would give 1 step and 2 columns,
    // which 3 nodes cannot fill evenly; rounded, it gives 3 columns and one row.
    const std::vector<double> x{0, 0.1, 0.19999999999999998};
    const std::vector<double> y(3, 0);
    writer.setRaster(x.data(), y.data(), 3);
    writer.setBuffer(0.1);
    const std::vector<double> z{1, 2, 3};
    writer.setRasterZ(z.data(), 3);
    writer.setOutFileName((folder / "below.grd").string());
    ASSERT_TRUE(writer.getRaster()) << writer.getWriteError();
    EXPECT_EQ(readFile(folder / "below.grd"), "DSAA\n3 1\n0 0.2\n0 0\n1 3\n1 2 3 \n");
}

struct RangeCase
{
    const char* name;
    std::vector<double> z;
    // The file's text from the height range on; the four lines before it are the same for all
    // cases, since they share one raster.
    const char* rangeAndBody;
};

// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeightRange : public GridWriter, public testing::WithParamInterface<RangeCase>
{
};

// The header holds the true range of the nodes that have a height; a node
// without one is written as Surfer's blanking value.
TEST_P(HeightRange, CoversTheNodesWithAHeight)
{
    const RangeCase& c = GetParam();
    const std::string expected = std::string("DSAA\n2 2\n0 10\n0 10\n") + c.rangeAndBody;
    EXPECT_EQ(written({0, 0, 10, 2, 2, c.z}), expected);
}

// The negative case catches a maximum search that starts at 0, which would give 0 and not -20. The
// large one catches a minimum search that starts below 123456. Without any height the range is
// written as 0 0.
INSTANTIATE_TEST_SUITE_P(
    Writer, HeightRange,
    testing::Values(
        RangeCase{"AllBelowSeaLevel", {-30, -20, -25.5, -21}, "-30 -20\n-30 -20 \n-25.5 -21 \n"},
        RangeCase{
            "AllAbove99999", {150000, 200000, 123456, 1e6}, "123456 1e+06\n150000 200000 \n123456 1e+06 \n"},
        RangeCase{"SomeWithoutHeight", {noHeight, 5, 7, noHeight}, "5 7\n1.70141e+38 5 \n7 1.70141e+38 \n"},
        RangeCase{"NoneWithHeight",
                  {noHeight, noHeight, noHeight, noHeight},
                  "0 0\n1.70141e+38 1.70141e+38 \n1.70141e+38 1.70141e+38 \n"}),
    [](const testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

TEST_F(GridWriter, WritesCoordinatesWithFifteenDigitsAndHeightsWithSix)
{
    // At six digits both x values would shrink to 3.51235e+06 and the columns would look alike.
    // Heights do take six digits, so 12.345678 appears as 12.3457.
    EXPECT_EQ(written({3512346.5, 5123456.25, 0.5, 2, 1, {12.345678, 0.00001}}),
              "DSAA\n2 1\n3512346.5 3512347\n5123456.25 5123456.25\n1e-05 12.3457\n12.3457 1e-05 \n");
}

// The point stays the decimal separator under a locale with a comma.
TEST_F(GridWriter, IgnoresTheUsersDecimalComma)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale (set LOCPATH)";
    // Shows that the comma is really in force, without which the test would prove nothing. It is
    // checked only after the locale is back to C, because a failing ASSERT leaves the function at
    // once and later tests would inherit the comma.
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%g", 1.5);
    const std::string text = written({0.5, 200, 10, 3, 2, {1.5, 2, 2.25, 3, 3.5, 4}});
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(formatted, "1,5");
    EXPECT_EQ(text, "DSAA\n3 2\n0.5 20.5\n200 210\n1.5 4\n1.5 2 2.25 \n3 3.5 4 \n");
}

TEST_F(GridWriter, ReplacesAnExistingFileAndLeavesNoTemporaryFile)
{
    // Far longer than the new text, so overwriting without truncation would leave x characters at
    // the end.
    writeFile(folder / "grid.grd", std::string(10000, 'x'));
    EXPECT_EQ(written({5, 7, 10, 1, 1, {3}}), "DSAA\n1 1\n5 5\n7 7\n3 3\n3 \n");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"grid.grd"});
}

struct FailureCase
{
    const char* name;
    // Path relative to the test folder; absolute paths stay as they are.
    const char* path;
    bool pathIsFolder;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteFailure : public GridWriter, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(WriteFailure, IsReportedAndLeavesTheFolderAsItWas)
{
    const FailureCase& c = GetParam();
    // An empty path must stay empty, since joining it to the folder would give the folder's own
    // path. Joining an absolute path yields that path alone.
    const std::string path = *c.path ? (folder / c.path).string() : std::string();
    if (c.pathIsFolder)
        fs::create_directory(path);
    writeFile(folder / "other.grd", "old");
    const std::vector<std::string> before = folderEntries();

    sel_attrib_points writer;
    load(writer, {0, 0, 10, 2, 1, {1, 2}});
    writer.setOutFileName(path);
    EXPECT_FALSE(writer.getRaster());
    const std::string reason = writer.getWriteError().utf8_string();
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(reason.find(path), std::string::npos) << reason;
    EXPECT_EQ(folderEntries(), before);
    EXPECT_EQ(readFile(folder / "other.grd"), "old");
}

// On Linux, sysfs takes no new files even from root, so the NoPermission case also holds for tests
// run as root, whom a read-only folder would not stop.
INSTANTIATE_TEST_SUITE_P(Writer, WriteFailure,
                         testing::Values(FailureCase{"EmptyPath", "", false},
                                         FailureCase{"MissingFolder", "missing/grid.grd", false},
                                         FailureCase{"PathIsAFolder", "grid.grd", true},
                                         FailureCase{"NoPermission", "/sys/velmora-grid.grd", false}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A file size limit makes the writes fail as a full disk would.
TEST_F(GridWriter, KeepsTheOldFileWhenWritingFails)
{
    writeFile(folder / "grid.grd", "old grid");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Crossing the limit raises SIGXFSZ, whose default action ends the process; with the signal
    // ignored, the write fails with EFBIG instead.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops. The hard limit stays, so the process may raise the soft one again
    // without privileges.
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    sel_attrib_points writer;
    // 10,000 heights of seven characters each, 1234.5 and a space, make some 70,000 bytes, far
    // beyond the limit of 4096.
    load(writer, {0, 0, 1, 100, 100, std::vector<double>(10000, 1234.5)});
    writer.setOutFileName((folder / "grid.grd").string());
    const bool written = writer.getRaster();

    // The limit and the signal setting hold for the whole process, so both are restored before any
    // check that could write output or leave the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(written);
    const std::string reason = writer.getWriteError().utf8_string();
    EXPECT_NE(reason.find((folder / "grid.grd").string()), std::string::npos) << reason;
    EXPECT_NE(reason.find(std::strerror(EFBIG)), std::string::npos) << reason;
    EXPECT_EQ(readFile(folder / "grid.grd"), "old grid");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"grid.grd"});
}

struct RefusedGridCase
{
    const char* name;
    std::vector<double> x, y;
    double spacing;
};

void PrintTo(const RefusedGridCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedGrid : public GridWriter, public testing::WithParamInterface<RefusedGridCase>
{
};

// Node arrays that are no full grid are refused before the file is touched.
TEST_P(RefusedGrid, LeavesTheFileUntouched)
{
    const RefusedGridCase& c = GetParam();
    writeFile(folder / "grid.grd", "old grid");
    sel_attrib_points writer;
    writer.setRaster(c.x.data(), c.y.data(), static_cast<int32_t>(c.x.size()));
    writer.setBuffer(c.spacing);
    writer.setOutFileName((folder / "grid.grd").string());
    EXPECT_FALSE(writer.getRaster());
    EXPECT_FALSE(writer.getWriteError().empty());
    EXPECT_EQ(readFile(folder / "grid.grd"), "old grid");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"grid.grd"});
}

// Spacing 10 from 0 to 10 makes 2 columns, which 3 nodes cannot fill in whole rows. A spacing of 0
// gives no finite quotient, and a NaN coordinate no usable column count.
INSTANTIATE_TEST_SUITE_P(Writer, RefusedGrid,
                         testing::Values(RefusedGridCase{"NoNodes", {}, {}, 10},
                                         RefusedGridCase{"SpacingDoesNotFit", {0, 5, 10}, {0, 0, 0}, 10},
                                         RefusedGridCase{"ZeroSpacing", {0, 10}, {0, 0}, 0},
                                         RefusedGridCase{"NaNCoordinate",
                                                         {0, std::numeric_limits<double>::quiet_NaN()},
                                                         {0, 0},
                                                         10}),
                         [](const testing::TestParamInfo<RefusedGridCase>& info) { return info.param.name; });

} // namespace

// Rows formatted in pieces on other threads, or in any order, are written
// in order: the file is byte for byte the one written on the calling
// thread alone, for narrow and wide grids and blocks of every size.
namespace {
struct SharedWorkCase
{
    const char* name;
    int32_t columns;
    int32_t rows;
    std::vector<int32_t> blockRows; // repeated until the grid is full
};

// Cycles through missing, negative and tiny heights among ordinary ones, so the texts differ in
// length. None of the widths 37, 20000 and 1 is a multiple of 7, so neighbouring rows start at
// different points of the cycle and swapping them would change the file.
std::vector<double> awkwardHeights(int32_t count)
{
    std::vector<double> z;
    for (int32_t k = 0; k < count; ++k) {
        switch (k % 7) {
        case 0:
            z.push_back(noHeight);
            break;
        case 1:
            z.push_back(-0.0);
            break;
        case 2:
            z.push_back(-1234.56789 + k);
            break;
        case 3:
            z.push_back(1e-7 * k);
            break;
        default:
            z.push_back(8848.8 + k * 0.001);
        }
    }
    return z;
}
} // namespace

TEST_F(GridWriter, RowsFormattedInPiecesElsewhereGiveTheSameFile)
{
    const SharedWorkCase cases[] = {
        {"narrow, one block", 37, 3000, {3000}},
        {"narrow, uneven blocks", 37, 3000, {1, 700, 2, 1500}},
        {"wide, a row a piece", 20000, 9, {4, 5}},
        {"one column", 1, 40000, {40000}},
    };
    using Pieces = std::function<void(int32_t, const std::function<void(int32_t)>&)>;
    int32_t mostPieces = 0;
    const std::pair<const char*, Pieces> ways[] = {
        {"backwards on this thread",
         [&](int32_t count, const std::function<void(int32_t)>& work) {
             mostPieces = std::max(mostPieces, count);
             // Formats the last piece first, so a writer that put pieces into the file as they
             // finished would reverse the rows.
             for (int32_t piece = count - 1; piece >= 0; --piece)
                 work(piece);
         }},
        {"on threads of their own",
         [&](int32_t count, const std::function<void(int32_t)>& work) {
             mostPieces = std::max(mostPieces, count);
             // Each piece gets its own thread. All are joined before returning, since the work
             // must be complete by then and destroying a joinable thread ends the program.
             std::vector<std::thread> threads;
             for (int32_t piece = 0; piece < count; ++piece)
                 threads.emplace_back(work, piece);
             for (std::thread& thread : threads)
                 thread.join();
         }},
    };
    for (const SharedWorkCase& c : cases) {
        const std::vector<double> z = awkwardHeights(c.columns * c.rows);
        const GridSink::Shape shape{c.columns, c.rows, 10.0, 20.0, 0.5};
        // Writes the whole grid with one way of sharing the work. The path can be reused because
        // each file is read back before the next call replaces it.
        const auto writeWith = [&](const Pieces& pieces) {
            const fs::path path = folder / "pieces.grd";
            SurferGridWriter writer(path.string());
            writer.shareWork(pieces);
            EXPECT_TRUE(writer.open(shape)) << writer.error();
            for (int32_t first = 0, b = 0; first < c.rows; ++b) {
                // The block sizes repeat, and the last block is cut to what is left: with {1, 700,
                // 2, 1500}, 2906 rows are written when 1500 comes round again, so that block gets
                // 94.
                const int32_t count = std::min(c.blockRows[b % c.blockRows.size()], c.rows - first);
                EXPECT_TRUE(writer.writeRows(first, count, z.data() + size_t(first) * c.columns))
                    << writer.error();
                first += count;
            }
            EXPECT_TRUE(writer.commit()) << writer.error();
            return readFile(path);
        };
        const std::string alone = writeWith({});
        for (const auto& [way, pieces] : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way);
            EXPECT_EQ(writeWith(pieces), alone);
        }
    }
    // Blocks went in several pieces, so the order of the file was at stake.
    EXPECT_GE(mostPieces, 5);
}
