/*
 * Drives a GridPipeline from a contour file on disk to a grid file and checks the reports, hook
 * calls and bytes it gives on the way. The fixture writes a small hill into a temporary folder,
 * and the tests read it into the job's segment table before they run a raster over it. A later
 * read replaces that table, while later runs reuse it with other rasters, block sizes or windows.
 * The last two tests take one run over the whole raster as the reference and compare runs in
 * blocks or windows with it.
 */
#include "interp/GridPipeline.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "interp/sel_attrib_points.h"

namespace fs = std::filesystem;
using velmora_test::hillBna;
using velmora_test::readFile;
using velmora_test::writeFile;

namespace
{

// GoogleTest builds a new fixture object for each test, so a job starts without contours and the
// block size or segments set in one test don't reach the next. The test has to call read itself
// before it runs a raster.
class GridPipelineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = velmora_test::freshTestFolder("velmora-job");
        writeFile(folder / "hill.bna", hillBna);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Goes through the full path, which the job repeats in its messages, so tests can search a
    // report for the file name.
    GridPipeline::InputReport read(const std::string& name)
    {
        return job.readContours(wxString((folder / name).string()));
    }

    fs::path folder;
    GridPipeline job;
    // Sides of 800 units at a cell width of 100 give 800 / 100 = 8 columns and 8 rows, hence the
    // 64 nodes expected after a run. The upper limit adds no ninth node.
    const GridPipeline::RasterRequest hillRaster{600, 600, 1400, 1400, 100};
};

// Heights and coordinates are compared exactly, without a tolerance, because both tables should
// come from parsing the same numbers. Segment order counts too.
bool sameTable(const SegmentTable& a, const SegmentTable& b)
{
    return a.segHeightIndex == b.segHeightIndex && a.segHeight == b.segHeight
           && a.segX1 == b.segX1 && a.segY1 == b.segY1 && a.segX2 == b.segX2
           && a.segY2 == b.segY2;
}

TEST_F(GridPipelineTest, ReadsTheExtentAndTheSegmentTable)
{
    EXPECT_EQ(read("hill.bna").status, GridPipeline::InputStatus::read);
    EXPECT_EQ(job.getMinX(), 700);
    EXPECT_EQ(job.getMinY(), 700);
    EXPECT_EQ(job.getMaxX(), 1300);
    EXPECT_EQ(job.getMaxY(), 1300);
    EXPECT_EQ(job.getAltiDistance(), 10);
    // A record of n points gives n - 1 segments, so 3 records with 15 points give 15 - 3 = 12.
    // This has to be an ASSERT, since back() on an empty column below would be undefined.
    ASSERT_EQ(job.getSegments().nSegments(), 12);
    EXPECT_EQ(job.getSegments().segHeightIndex.back(), 2);
    EXPECT_EQ(job.getSegments().segX1.back(), 900);
    EXPECT_EQ(job.getSegments().segY2.back(), 900);
}

// The warning names the first departing line and says what the reader did:
// it skipped that line and read the rest of the file.
TEST_F(GridPipelineTest, LayoutWarningSaysWhatWasRead)
{
    ASSERT_EQ(read("hill.bna").status, GridPipeline::InputStatus::read);
    // Has to be a copy, because the next read replaces the job's own table.
    const SegmentTable clean = job.getSegments();

    std::string damaged = hillBna;
    damaged.insert(damaged.find("\"middle\""), 1, '\n');
    writeFile(folder / "blank.bna", damaged);
    const GridPipeline::InputReport report = read("blank.bna");
    EXPECT_EQ(report.status, GridPipeline::InputStatus::readWithWarning);
    for (const wxString& part : {wxString((folder / "blank.bna").string()) + ", line 7: ",
                                 wxString("the line is blank"), wxString("skipped"),
                                 wxString("3 records with 15 contour points")})
        EXPECT_NE(report.message.find(part), wxString::npos) << part << " missing in " << report.message;
    EXPECT_TRUE(sameTable(job.getSegments(), clean));
}

TEST_F(GridPipelineTest, FilesWithoutContoursAreToldApart)
{
    // A record header with no point line behind it: the layout is recognised, yet there is nothing
    // to interpolate.
    writeFile(folder / "headers.bna", "\"a\",\"100\",-2\n");
    writeFile(folder / "notes.txt", "not a contour file\n");
    struct Case
    {
        std::string name;
        GridPipeline::InputStatus status;
        std::string reason;
    };
    const Case cases[] = {
        {"headers.bna", GridPipeline::InputStatus::noPoints, "no contour point found"},
        {"notes.txt", GridPipeline::InputStatus::noPoints, "(line 1: "},
        {"missing.bna", GridPipeline::InputStatus::unreadable, "No such file or directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Loading the hill before each failing read gives the job something to drop. Without it
        // the checks for an empty table would pass even if a failed read left old contours in
        // place.
        ASSERT_EQ(read("hill.bna").status, GridPipeline::InputStatus::read);
        const GridPipeline::InputReport report = read(c.name);
        EXPECT_EQ(report.status, c.status);
        EXPECT_NE(report.message.find(c.name), wxString::npos) << report.message;
        EXPECT_NE(report.message.find(c.reason), wxString::npos) << report.message;
        // Nothing of the hill stays in use.
        EXPECT_EQ(job.getSegments().nSegments(), 0);
        EXPECT_EQ(job.getAltiDistance(), 0);
    }
    EXPECT_EQ(job.readContours("").status, GridPipeline::InputStatus::noFile);
}

// The steps a caller can hook into, in the order the dialog shows its boxes.
TEST_F(GridPipelineTest, RunCallsTheHooksInOrderAndWritesTheGrid)
{
    read("hill.bna");
    std::vector<std::string> steps;
    GridPipeline::RunHooks hooks;
    hooks.beforeInterpolation = [&] { steps.push_back("working"); };
    hooks.notify = [&] { steps.push_back("notify"); };
    hooks.progress = [&](int32_t done) { steps.push_back("node " + std::to_string(done)); };
    // Runs between interpolation and output, so the result file must not exist yet at this point.
    hooks.beforeWriting = [&] {
        steps.push_back("working");
        EXPECT_FALSE(fs::exists(folder / "out.grd")) << "written before the second box";
    };
    const GridPipeline::RunReport report =
        job.run(hillRaster, wxString((folder / "out.grd").string()), hooks);
    ASSERT_EQ(report.status, GridPipeline::RunStatus::written) << report.message;

    // The three notifications come once per run and before the first node, while progress is
    // reported for each of the 64 nodes, counted from 1.
    std::vector<std::string> expected = {"working", "notify", "notify", "notify"};
    for (int node = 1; node <= 64; ++node)
        expected.push_back("node " + std::to_string(node));
    expected.push_back("working");
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(job.getNumberColumns(), 8);
    EXPECT_EQ(job.getNumberRows(), 8);
    // The raster reaches 100 units beyond the contours, whose extent is 700 to 1300, and still
    // each of its nodes gets a height.
    EXPECT_EQ(job.getInterpolation()->countHeightNodes(), 64);
    // Nine characters cover the first two lines: DSAA with its line break is five, and the column
    // and row counts with theirs are four.
    EXPECT_EQ(readFile(folder / "out.grd").substr(0, 9), "DSAA\n8 8\n");
}

// Whatever cannot work is refused before the first hook, so nobody waits
// for a run that cannot end in a grid, and no file is touched.
TEST_F(GridPipelineTest, RefusalsComeBeforeTheRun)
{
    read("hill.bna");
    fs::create_directory(folder / "grids");
    // Stands in the way as an existing result, so a refusal that had already opened or emptied the
    // file would show in its content.
    writeFile(folder / "precious.grd", "precious");
    const std::string missingFolder = (folder / "missing" / "out.grd").string();
    struct Case
    {
        const char* name;
        GridPipeline::RasterRequest raster;
        std::string result;
        GridPipeline::RunStatus status;
        const char* reason;
    };
    const std::string precious = (folder / "precious.grd").string();
    const Case cases[] = {
        {"zero width", {600, 600, 1400, 1400, 0}, precious, GridPipeline::RunStatus::rasterRefused,
         "positive"},
        {"no node", {600, 600, 1400, 1400, 1000}, precious, GridPipeline::RunStatus::rasterRefused,
         "no grid node"},
        {"beyond memory", {0, 0, 46000, 46000, 1}, precious,
         GridPipeline::RunStatus::rasterRefused, "not enough memory"},
        {"no path", hillRaster, "", GridPipeline::RunStatus::resultRefused, "No result file"},
        {"folder", hillRaster, (folder / "grids").string(), GridPipeline::RunStatus::resultRefused,
         "is a folder"},
        {"missing folder", hillRaster, missingFolder, GridPipeline::RunStatus::resultRefused,
         "does not exist"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Whether this raster fits depends on the machine, so the case is left out where physical
        // memory exceeds its need. Its 46000 x 46000 = 2,116,000,000 nodes still fit an int32_t,
        // whose limit is 2,147,483,647. The product is taken in double because multiplying by the
        // bytes per node could go past the integer range.
        if (std::string(c.name) == "beyond memory"
            && double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE))
                   > 46000.0 * 46000.0 * GridPipeline::bytesPerNode)
            continue;
        bool started = false;
        GridPipeline::RunHooks hooks;
        // The earliest hook of a run, so if it stays silent the refusal came before any work
        // began.
        hooks.beforeInterpolation = [&] { started = true; };
        const GridPipeline::RunReport report = job.run(c.raster, wxString(c.result), hooks);
        EXPECT_EQ(report.status, c.status);
        EXPECT_NE(report.message.find(c.reason), wxString::npos) << report.message;
        EXPECT_FALSE(started);
        EXPECT_EQ(readFile(folder / "precious.grd"), "precious");
    }
    // Naming a folder as the result must not leave a file inside it either.
    EXPECT_TRUE(fs::is_empty(folder / "grids"));
}

} // namespace

namespace
{

// The line break ending the text adds no empty entry: "a\nb\n" gives two lines. With one
// diagnostic line per node, the size of the result is therefore the node count.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A run in blocks of rows writes the bytes and lines of a run over the
// whole raster at once, whatever the block size.
TEST_F(GridPipelineTest, BlocksOfRowsGiveTheSameGridAndLines)
{
    read("hill.bna");
    // Sides of 800 and 770 at width 70 give 11.43 and exactly 11, so the fraction is dropped and
    // both directions hold 11 nodes, 121 in total.
    const GridPipeline::RasterRequest raster{600, 620, 1400, 1390, 70};
    std::ostringstream wholeLines;
    GridPipeline::RunHooks hooks;
    hooks.diagnostics = &wholeLines;
    ASSERT_EQ(job.run(raster, wxString((folder / "whole.grd").string()), hooks).status,
              GridPipeline::RunStatus::written);
    // Kept as a copy because the runs below overwrite the job's summary.
    const GridPipeline::RunSummary whole = job.getSummary();

    // A row has 11 nodes. The sizes cover less than one row, sizes that are no multiple of a row
    // (12 and 25), and more than the whole raster of 121.
    for (const int64_t nodesPerBlock : {1, 12, 25, 1000})
    {
        SCOPED_TRACE(nodesPerBlock);
        std::ostringstream lines;
        int32_t lastProgress = 0;
        int notified = 0;
        hooks.diagnostics = &lines;
        // Progress must go on counting across block borders, without a gap or a restart at 1. The
        // hooks outlive the counters of one pass, so they are set again in each.
        hooks.progress = [&](int32_t done) {
            EXPECT_EQ(done, lastProgress + 1);
            lastProgress = done;
        };
        hooks.notify = [&] { ++notified; };
        job.setNodesPerBlock(nodesPerBlock);
        ASSERT_EQ(job.run(raster, wxString((folder / "blocks.grd").string()), hooks).status,
                  GridPipeline::RunStatus::written);
        EXPECT_EQ(readFile(folder / "blocks.grd"), readFile(folder / "whole.grd"));
        EXPECT_EQ(lines.str(), wholeLines.str());
        EXPECT_EQ(lastProgress, 11 * 11);
        // Three for the whole run, not three per block.
        EXPECT_EQ(notified, 3);
        EXPECT_EQ(job.getSummary().withHeight, whole.withHeight);
        EXPECT_EQ(job.getSummary().highest, whole.highest);
    }
}

// Four windows of a raster hold exactly its nodes, heights and lines.
TEST_F(GridPipelineTest, WindowsAreThePiecesOfTheWholeRaster)
{
    read("hill.bna");
    GridPipeline::RasterRequest raster{600, 600, 1400, 1400, 70};
    std::ostringstream wholeLines;
    GridPipeline::RunHooks hooks;
    hooks.diagnostics = &wholeLines;
    ASSERT_EQ(job.run(raster, wxString((folder / "whole.grd").string()), hooks).status,
              GridPipeline::RunStatus::written);
    const std::vector<std::string> whole = linesOf(wholeLines.str());
    // Guards the index arithmetic below, which reads this vector as rows of 11.
    ASSERT_EQ(whole.size(), 11u * 11u);

    struct Window
    {
        int32_t column, row, columns, rows;
    };
    std::vector<std::string> pieces(whole.size());
    // The windows split columns into 0-5 and 6-10 and rows into 0-3 and 4-10. They hold 24 + 20 +
    // 42 + 35 = 121 nodes, so they cover the raster without overlap.
    for (const int64_t nodesPerBlock : {0, 5})
        for (const Window& w : {Window{0, 0, 6, 4}, Window{6, 0, 5, 4}, Window{0, 4, 6, 7},
                                Window{6, 4, 5, 7}})
        {
            SCOPED_TRACE(std::to_string(w.column) + "," + std::to_string(w.row));
            raster.windowColumn = w.column;
            raster.windowRow = w.row;
            raster.windowColumns = w.columns;
            raster.windowRows = w.rows;
            std::ostringstream lines;
            hooks.diagnostics = &lines;
            job.setNodesPerBlock(nodesPerBlock);
            ASSERT_EQ(job.run(raster, wxString((folder / "window.grd").string()), hooks).status,
                      GridPipeline::RunStatus::written);
            const std::vector<std::string> got = linesOf(lines.str());
            ASSERT_EQ(got.size(), std::size_t(w.columns * w.rows));
            for (int32_t r = 0; r < w.rows; ++r)
                for (int32_t c = 0; c < w.columns; ++c)
                    EXPECT_EQ(got[r * w.columns + c], whole[(w.row + r) * 11 + w.column + c]);
            const std::string grid = readFile(folder / "window.grd");
            // The search starts at 5, just behind the first line, so it finds the end of the line
            // with the counts. These must be the window's counts, not those of the raster.
            EXPECT_EQ(grid.substr(0, grid.find('\n', 5) + 1),
                      "DSAA\n" + std::to_string(w.columns) + " " + std::to_string(w.rows) + "\n");
        }

    // Columns 8 to 11 pass the last column, 10, by one. The rows keep the last window's values, 4
    // + 7 = 11, which fit, so the columns alone cause the refusal.
    raster.windowColumn = 8;
    raster.windowColumns = 4;
    const GridPipeline::RunReport outside = job.run(raster, wxString((folder / "x.grd").string()), hooks);
    EXPECT_EQ(outside.status, GridPipeline::RunStatus::rasterRefused);
    EXPECT_NE(outside.message.find("does not lie inside the raster of 11 x 11 nodes"), wxString::npos)
        << outside.message;
}

} // namespace
