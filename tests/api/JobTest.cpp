// The library's job as every front end runs it: contours read or built,
// a raster laid out, refusals before the work, the steps in order, blocks
// and windows that give the bytes of a whole run, and cancellation.
#include "velmora/Velmora.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "JobRun.h"
#include "TestFiles.h"
#include "api/ContourData.h"
#include "interp/sel_attrib_points.h"
#include "job/GridPipeline.h"

namespace fs = std::filesystem;
using velmora_test::hillBna;
using velmora_test::readFile;
using velmora_test::writeFile;

namespace {

// Refusals and warnings are checked by the part that matters, so the wording around it can change
// without breaking a test.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

using velmora_test::linesOf;

// GoogleTest builds a new fixture object for each test, so each starts with a new folder that
// holds nothing but hill.bna. Some tests rely on that: the cancellation test compares the whole
// list of file names in the folder.
class JobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = velmora_test::freshTestFolder("velmora-job");
        writeFile(folder / "hill.bna", hillBna);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // A job over the hill of the given raster into `result`.
    velmora::GridSettings hillJob(const velmora::RasterRequest& raster, const std::string& result) const
    {
        return velmora_test::jobSettings(folder / "hill.bna", raster, result);
    }

    fs::path folder;
    // The corners lie 100 outside the hill's outer contour, which runs from 700 to 1300. At a cell
    // size of 100, (1400 - 600) / 100 gives 8 columns and as many rows, 64 nodes. The empty braces
    // at the end name no window, which stands for the whole raster.
    const velmora::RasterRequest hillRaster{600, 600, 1400, 1400, 100, {}};
};

// The hill is three closed squares, each of five points with the first repeated at the end. That
// gives four segments a square and 12 in all, the number other tests here count on.
TEST_F(JobTest, ReadsTheExtentAndTheSegments)
{
    const velmora::ContoursRead read = velmora::readContours(path("hill.bna"));
    ASSERT_EQ(read.status, velmora::Status::ok) << read.message;
    EXPECT_TRUE(read.warnings.empty());
    const velmora::Extent extent = read.contours.extent();
    EXPECT_EQ(extent.xMin, 700);
    EXPECT_EQ(extent.yMin, 700);
    EXPECT_EQ(extent.xMax, 1300);
    EXPECT_EQ(extent.yMax, 1300);
    EXPECT_EQ(read.contours.segmentCount(), 12);
    EXPECT_EQ(read.contours.coordinateSystem(), "");
}

// Lines west and south of 0, as a layer in longitude and latitude has
// them: the raster's default corners are the extent of all points, while
// the dialog's labels for a BNA file keep the rule made for positive map
// coordinates (minima above 0.1, maxima from 0).
TEST_F(JobTest, DefaultCornersComeFromTheExtentOfAllPoints)
{
    // The largest x is -2, so no x lies above 0.1 and the line store's x minimum stays at its
    // starting value of 1e10, while its maximum stays at 0. In y, 0.05 is too small to count for
    // the minimum, yet it lies above 0 and so becomes the maximum.
    const velmora::Contours contours = velmora::Contours::fromLines(
        {{100, {-3.5, -2.0, -2.0}, {-1.0, -1.0, 0.05}}, {110, {-3.0, -2.5}, {-0.5, -0.25}}});
    const velmora::Extent all = contours.extent();
    EXPECT_EQ(all.xMin, -3.5);
    EXPECT_EQ(all.yMin, -1.0);
    EXPECT_EQ(all.xMax, -2.0);
    EXPECT_EQ(all.yMax, 0.05);
    const velmora::Extent shown = contours.lineStoreExtent();
    EXPECT_EQ(shown.xMin, 1e10);
    EXPECT_EQ(shown.yMin, 1e10);
    EXPECT_EQ(shown.xMax, 0.0);
    EXPECT_EQ(shown.yMax, 0.05);

    // The settings give a cell size but no corners, so the job has to take them from the contours'
    // extent. If it took the line store's extent instead, the raster would start at 1e10.
    velmora::GridSettings settings;
    settings.contours = contours;
    settings.output = path("west.grd");
    settings.cellSize = 0.25;
    const velmora::GridOutcome outcome = velmora::runGridJob(settings);
    ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
    EXPECT_EQ(outcome.raster.xMin, -3.5);
    EXPECT_EQ(outcome.raster.yMin, -1.0);
    EXPECT_EQ(outcome.raster.xMax, -2.0);
    EXPECT_EQ(outcome.raster.yMax, 0.05);
    // A part of a cell left over at the far edge adds no node: the width of 1.5 holds 6 cells of
    // 0.25, while the height of 1.05 holds 4.2 and gives 4 rows.
    EXPECT_EQ(outcome.layout.columns, 6);
    EXPECT_EQ(outcome.layout.rows, 4);
}

// Lines from memory with vertices that are not numbers and a height that
// would overflow the interpolation give the contours without them.
TEST_F(JobTest, LinesFromMemoryLeaveOutWhatCannotBeUsed)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // The first line keeps (0, 0) and (10, 10), which join into one segment across the dropped
    // vertex between them. The line at 1e308 goes as a whole and the line at 110 keeps its single
    // segment, so two segments remain.
    const velmora::Contours faulty = velmora::Contours::fromLines(
        {{100, {0, nan, 10, 20}, {0, 5, 10, inf}}, {1e308, {0, 10}, {10, 0}}, {110, {2, 8}, {2, 2}}});
    const velmora::Contours clean =
        velmora::Contours::fromLines({{100, {0, 10}, {0, 10}}, {110, {2, 8}, {2, 2}}});
    EXPECT_EQ(faulty.segmentCount(), 2);
    const SegmentTable& a = faulty.data().segments;
    const SegmentTable& b = clean.data().segments;
    EXPECT_EQ(a.segX1, b.segX1);
    EXPECT_EQ(a.segY2, b.segY2);
    EXPECT_EQ(a.segHeight, b.segHeight);
    // The dropped vertex (20, inf) has a usable x of 20. A maximum of 10 shows that a vertex with
    // one bad coordinate leaves the extent altogether, not just in the coordinate that is bad.
    EXPECT_EQ(faulty.extent().xMax, 10.0);
}

// A BNA file has no layers and no fields: naming one is not silently
// ignored, and the file is read all the same.
TEST_F(JobTest, LayerAndHeightFieldDoNotApplyToBna)
{
    // The first options name only a layer and the second only a height field, so each has to bring
    // the warning by itself, and exactly once.
    for (const velmora::ReadOptions& options :
         {velmora::ReadOptions{"contours", ""}, velmora::ReadOptions{"", "elev"}}) {
        SCOPED_TRACE(options.layer + options.heightField);
        const velmora::ContoursRead read = velmora::readContours(path("hill.bna"), options);
        ASSERT_EQ(read.status, velmora::Status::ok) << read.message;
        EXPECT_EQ(read.contours.segmentCount(), 12);
        ASSERT_EQ(read.warnings.size(), 1u);
        EXPECT_TRUE(
            contains(read.warnings[0], path("hill.bna") + " is an Atlas BNA file, which has no layers"))
            << read.warnings[0];
    }
}

// The warning names the first departing line and says what the reader did:
// it skipped that line and read the rest of the file.
TEST_F(JobTest, LayoutWarningSaysWhatWasRead)
{
    std::string damaged = hillBna;
    damaged.insert(damaged.find("\"middle\""), 1, '\n');
    writeFile(folder / "blank.bna", damaged);
    const velmora::ContoursRead read = velmora::readContours(path("blank.bna"));
    EXPECT_EQ(read.status, velmora::Status::ok);
    ASSERT_EQ(read.warnings.size(), 1u);
    for (const std::string& part : {path("blank.bna") + ", line 7: ", std::string("the line is blank"),
                                    std::string("skipped"), std::string("3 records with 15 contour points")})
        EXPECT_TRUE(contains(read.warnings[0], part)) << part << " missing in " << read.warnings[0];
    // All 12 segments are still there, so the blank line neither ends the reading nor costs the
    // record behind it a point.
    EXPECT_EQ(read.contours.segmentCount(), 12);
}

// A file that reads as BNA but holds no point has a status of its own, apart from a file that is
// missing or is not a contour file. A front end can therefore tell the cases apart without
// searching the message.
TEST_F(JobTest, FilesWithoutContoursAreToldApart)
{
    // The header announces a line of two points and the file ends there, so the record is
    // recognised but gives no vertex.
    writeFile(folder / "headers.bna", "\"a\",\"100\",-2\n");
    writeFile(folder / "notes.txt", "not a contour file\n");
    struct Case
    {
        std::string name;
        velmora::Status status;
        std::string reason;
    };
    const Case cases[] = {
        {"headers.bna", velmora::Status::noContours, "no contour point found"},
        {"missing.bna", velmora::Status::inputUnreadable, "No such file or directory"},
        {"notes.txt", velmora::Status::inputUnreadable, "notes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const velmora::ContoursRead read = velmora::readContours(path(c.name));
        EXPECT_EQ(read.status, c.status);
        // The message has to name the file in each case, since a front end may show it without any
        // other context.
        EXPECT_TRUE(contains(read.message, c.name)) << read.message;
        EXPECT_TRUE(contains(read.message, c.reason)) << read.message;
        EXPECT_EQ(read.contours.segmentCount(), 0);
    }
    // An empty path means that no input was chosen, which is reported apart from a path that
    // cannot be read.
    EXPECT_EQ(velmora::readContours("").status, velmora::Status::noInput);
}

// Lines built in memory are the contours a BNA file of the same points
// gives: the same grid, byte for byte.
TEST_F(JobTest, LinesFromMemoryGiveTheGridOfTheSameFile)
{
    // These are the points of the three squares in hill.bna, closed in the same way by repeating
    // the first point. The order of lines and vertices matters, because the two grids are compared
    // byte for byte.
    const std::vector<velmora::ContourLine> lines = {
        {100, {700, 1300, 1300, 700, 700}, {700, 700, 1300, 1300, 700}},
        {110, {800, 1200, 1200, 800, 800}, {800, 800, 1200, 1200, 800}},
        {120, {900, 1100, 1100, 900, 900}, {900, 900, 1100, 1100, 900}},
    };
    velmora::GridSettings settings = hillJob(hillRaster, path("memory.grd"));
    // The contours from memory carry a coordinate system while those read from the BNA file have
    // an empty one. The equal files therefore also show that its name does not reach the grid's
    // bytes.
    settings.contours = velmora::Contours::fromLines(lines, "EPSG:2193");
    EXPECT_EQ(settings.contours->segmentCount(), 12);
    ASSERT_EQ(velmora::runGridJob(settings).status, velmora::Status::ok);
    ASSERT_EQ(velmora::runGridJob(hillJob(hillRaster, path("file.grd"))).status, velmora::Status::ok);
    EXPECT_EQ(readFile(folder / "memory.grd"), readFile(folder / "file.grd"));
}

// The steps a front end can follow, in the order the dialog shows its boxes.
TEST_F(JobTest, RunAnnouncesTheStepsInOrderAndWritesTheGrid)
{
    std::vector<std::string> steps;
    velmora::JobCallbacks callbacks;
    // Both callbacks append to the same vector, so the test sees how steps and progress reports
    // interleave and not just the order within each kind.
    callbacks.step = [&](velmora::JobStep step) {
        switch (step) {
        case velmora::JobStep::interpolating:
            steps.push_back("working");
            break;
        case velmora::JobStep::searchNotice:
            steps.push_back("notify");
            break;
        case velmora::JobStep::writing:
            steps.push_back("writing");
            // The step is announced before the result appears under its name. A front end can thus
            // show the step while the path is still free, and a grid written early would fail
            // here.
            EXPECT_FALSE(fs::exists(folder / "out.grd")) << "written before the last step";
            break;
        }
    };
    callbacks.progress = [&](int64_t done, int64_t total) {
        steps.push_back("node " + std::to_string(done) + "/" + std::to_string(total));
        // True lets the job go on; false would cancel it.
        return true;
    };
    const velmora::GridOutcome outcome = velmora::runGridJob(hillJob(hillRaster, path("out.grd")), callbacks);
    ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;

    // The search notice comes three times, all before the first node. Progress then reports each
    // of the 64 nodes once, with the count already including the node just finished.
    std::vector<std::string> expected = {"working", "notify", "notify", "notify"};
    for (int node = 1; node <= 64; ++node)
        expected.push_back("node " + std::to_string(node) + "/64");
    expected.push_back("writing");
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(outcome.writtenFile, path("out.grd"));
    EXPECT_EQ(outcome.layout.columns, 8);
    EXPECT_EQ(outcome.layout.rows, 8);
    EXPECT_EQ(outcome.counts.nodes, 64);
    EXPECT_EQ(outcome.counts.withHeight, 64);
    EXPECT_EQ(outcome.segments, 12);
    // The nine characters are the format's mark with its line break, five, and the line of columns
    // and rows, four.
    EXPECT_EQ(readFile(folder / "out.grd").substr(0, 9), "DSAA\n8 8\n");
}

// Whatever cannot work is refused before the first step, so nobody waits
// for a run that cannot end in a grid, and no file is touched.
TEST_F(JobTest, RefusalsComeBeforeTheRun)
{
    // Two results that must survive the refusals: a folder whose name is given as the result file,
    // and a file with known contents that an early opening for writing would empty.
    fs::create_directory(folder / "grids");
    writeFile(folder / "precious.grd", "precious");
    struct Case
    {
        const char* name;
        velmora::RasterRequest raster;
        std::string result;
        velmora::Status status;
        const char* reason;
    };
    const std::string precious = path("precious.grd");
    // The raster cases aim at the existing file, so that a refusal which came too late would show
    // in its contents. A cell of 1000 finds no node in a width of 800, and the window that starts
    // at column 6 with 4 columns would end at 10, past the raster's 8.
    const Case cases[] = {
        {"zero width", {600, 600, 1400, 1400, 0, {}}, precious, velmora::Status::rasterRefused, "positive"},
        {"no node",
         {600, 600, 1400, 1400, 1000, {}},
         precious,
         velmora::Status::rasterRefused,
         "no grid node"},
        {"window outside",
         {600, 600, 1400, 1400, 100, {6, 0, 4, 1}},
         precious,
         velmora::Status::rasterRefused,
         "does not lie inside the raster of 8 x 8 nodes"},
        {"no path", hillRaster, "", velmora::Status::resultRefused, "No result file"},
        {"folder", hillRaster, path("grids"), velmora::Status::resultRefused, "is a folder"},
        {"missing folder", hillRaster, (folder / "missing" / "out.grd").string(),
         velmora::Status::resultRefused, "does not exist"},
        // Mode bits let root create files in /proc; the folder does not.
        {"folder that takes no file", hillRaster, "/proc/velmora.grd", velmora::Status::resultRefused,
         "cannot take the new file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool started = false;
        velmora::JobCallbacks callbacks;
        // Any step at all sets the flag, so a refusal has to come before the first announcement
        // and not merely before the writing.
        callbacks.step = [&](velmora::JobStep) { started = true; };
        const velmora::GridOutcome outcome = velmora::runGridJob(hillJob(c.raster, c.result), callbacks);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(contains(outcome.message, c.reason)) << outcome.message;
        EXPECT_FALSE(started);
        EXPECT_EQ(readFile(folder / "precious.grd"), "precious");
        EXPECT_TRUE(outcome.writtenFile.empty());
    }
    // A job whose result path is a folder must not put a file inside it instead.
    EXPECT_TRUE(fs::is_empty(folder / "grids"));

    // A block beyond the machine's memory: refused, not allocated.
    if (!GridPipeline::blockFitsInMemory(int64_t(46000) * 46000)) {
        // The raster has 46000 x 46000 nodes, 2,116,000,000, and a single array of doubles for
        // them takes about 17 GB. With 0 nodes per block the whole raster is one block. On a
        // machine where such a block fits, the condition above skips this part, so the test never
        // starts the huge run.
        velmora::GridSettings huge = hillJob({0, 0, 46000, 46000, 1, {}}, precious);
        huge.nodesPerBlock = 0;
        const velmora::GridOutcome outcome = velmora::runGridJob(huge);
        EXPECT_EQ(outcome.status, velmora::Status::rasterRefused);
        EXPECT_TRUE(contains(outcome.message, "not enough memory")) << outcome.message;
    }
}

// A run in blocks of rows writes the bytes and lines that the interpolator
// gives over the whole raster at once and writes itself.
TEST_F(JobTest, BlocksOfRowsGiveTheBytesOfTheWholeRaster)
{
    // The two sides differ on purpose in how they divide: 800 / 70 is 11.4 and is cut to 11
    // columns, while 770 / 70 is exactly 11 rows. Both the cut and the exact fit are covered.
    const velmora::RasterRequest raster{600, 620, 1400, 1390, 70, {}};
    const velmora::RasterLayout layout = velmora::layoutRaster(raster);
    ASSERT_EQ(layout.status, velmora::Status::ok);
    ASSERT_EQ(layout.nodes(), 11 * 11);
    std::vector<double> x, y;
    // The nodes go row by row from the first y, with the column changing fastest. The height array
    // and the diagnostic lines are compared in this same order below.
    for (int32_t r = 0; r < layout.rows; ++r)
        for (int32_t c = 0; c < layout.columns; ++c) {
            x.push_back(layout.xFirst + c * 70.0);
            y.push_back(layout.yFirst + r * 70.0);
        }
    // The interpolator alone, over every node at once, writing its own grid.
    const velmora::Contours hill = velmora::readContours(path("hill.bna")).contours;
    // The interpolator gets plain pointers into this table, so the contours are held in a named
    // variable that outlives it.
    const SegmentTable& table = hill.data().segments;
    sel_attrib_points whole;
    whole.setRaster(x.data(), y.data(), int32_t(x.size()));
    whole.setLineSegments(table.nSegments(), table.segHeightIndex.data(), table.segHeight.data(),
                          table.segX1.data(), table.segY1.data(), table.segX2.data(), table.segY2.data(),
                          hill.data().altiDistance);
    whole.setBuffer(70);
    std::ostringstream wholeLines;
    // The stream has to be in place before select_and_set runs, since the lines collected here are
    // the reference for the runs below.
    whole.setDiagnosticStream(&wholeLines);
    whole.select_and_set();
    whole.setOutFileName(path("whole.grd"));
    ASSERT_TRUE(whole.getRaster()) << whole.getWriteError();

    // The array form is a second way to the same numbers and has to agree with the interpolator
    // before the job in blocks is tried.
    std::vector<double> heights(x.size());
    std::ostringstream arrayLines;
    velmora::InterpolationOptions options;
    options.diagnostics = &arrayLines;
    ASSERT_EQ(velmora::interpolate(hill, raster, heights, options).status, velmora::Status::ok);
    EXPECT_EQ(arrayLines.str(), wholeLines.str());
    // NaN never equals itself, so a blank node needs the second condition: both sides must be NaN.
    for (size_t k = 0; k < heights.size(); ++k)
        EXPECT_TRUE(heights[k] == whole.getRasterZ()[k] ||
                    (std::isnan(heights[k]) && std::isnan(whole.getRasterZ()[k])));

    // A row has 11 nodes, so the limits mean the whole raster at once, less than one row, one row
    // and a node more, and two rows and three nodes more. Limits that do not divide evenly into
    // rows are where nodes could be lost or done twice.
    for (const int64_t nodesPerBlock : {int64_t(0), int64_t(1), int64_t(12), int64_t(25)}) {
        SCOPED_TRACE(nodesPerBlock);
        std::ostringstream lines;
        int64_t lastProgress = 0;
        int notified = 0;
        velmora::GridSettings settings = hillJob(raster, path("blocks.grd"));
        settings.nodesPerBlock = nodesPerBlock;
        settings.diagnostics = &lines;
        velmora::JobCallbacks callbacks;
        callbacks.progress = [&](int64_t done, int64_t) {
            // Progress has to run on by one across the borders between blocks. A count that began
            // again with each block, or jumped by a block's size, would fail at the first border.
            EXPECT_EQ(done, lastProgress + 1);
            lastProgress = done;
            return true;
        };
        callbacks.step = [&](velmora::JobStep step) { notified += step == velmora::JobStep::searchNotice; };
        const velmora::GridOutcome outcome = velmora::runGridJob(settings, callbacks);
        ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
        EXPECT_EQ(lines.str(), wholeLines.str());
        EXPECT_EQ(lastProgress, 11 * 11);
        // The notices belong to the run and not to the block: three of them, however many blocks
        // there are.
        EXPECT_EQ(notified, 3);
        EXPECT_EQ(readFile(folder / "blocks.grd"), readFile(folder / "whole.grd"));
    }
}

// Four windows of a raster hold exactly its nodes, heights and lines, by
// either method.
TEST_F(JobTest, WindowsAreThePiecesOfTheWholeRaster)
{
    for (const velmora::Method method : {velmora::Method::rings, velmora::Method::distance}) {
        SCOPED_TRACE(velmora::methodName(method));
        velmora::RasterRequest raster{600, 600, 1400, 1400, 70, {}};
        std::ostringstream wholeLines;
        velmora::GridSettings settings = hillJob(raster, path("whole.grd"));
        settings.diagnostics = &wholeLines;
        settings.method = method;
        ASSERT_EQ(velmora::runGridJob(settings).status, velmora::Status::ok);
        const std::vector<std::string> whole = linesOf(wholeLines.str());
        ASSERT_EQ(whole.size(), 11u * 11u);

        // The windows split the raster after column 5 and row 3 into 24, 20, 42 and 35 nodes,
        // together its 121. A block limit of 5 is exactly one row in the windows of five columns
        // and less than a row in those of six.
        for (const int64_t nodesPerBlock : {0, 5})
            for (const velmora::Window& w : {velmora::Window{0, 0, 6, 4}, velmora::Window{6, 0, 5, 4},
                                             velmora::Window{0, 4, 6, 7}, velmora::Window{6, 4, 5, 7}}) {
                SCOPED_TRACE(std::to_string(w.column) + "," + std::to_string(w.row));
                raster.window = w;
                std::ostringstream lines;
                // The settings are built anew for each run, so the stream, the block limit and the
                // method must be set again; otherwise the distance method would be compared with a
                // default run.
                settings = hillJob(raster, path("window.grd"));
                settings.diagnostics = &lines;
                settings.nodesPerBlock = nodesPerBlock;
                settings.method = method;
                ASSERT_EQ(velmora::runGridJob(settings).status, velmora::Status::ok);
                const std::vector<std::string> got = linesOf(lines.str());
                ASSERT_EQ(got.size(), std::size_t(w.columns * w.rows));
                for (int32_t r = 0; r < w.rows; ++r)
                    for (int32_t c = 0; c < w.columns; ++c)
                        EXPECT_EQ(got[r * w.columns + c], whole[(w.row + r) * 11 + w.column + c]);
                const std::string grid = readFile(folder / "window.grd");
                // The search for the line break starts at 5, just past the first line, so the text
                // compared is the first two lines: the mark and the window's own size, not that of
                // the raster.
                EXPECT_EQ(grid.substr(0, grid.find('\n', 5) + 1),
                          "DSAA\n" + std::to_string(w.columns) + " " + std::to_string(w.rows) + "\n");
            }
    }
}

// The distance method's grid is its own: other heights than the rings',
// the distances in its lines, and no node left to a wider search.
TEST_F(JobTest, DistanceMethodGivesItsOwnGrid)
{
    const velmora::RasterRequest raster{600, 600, 1400, 1400, 70, {}};
    std::ostringstream ringLines, distanceLines;
    velmora::GridSettings settings = hillJob(raster, path("rings.grd"));
    settings.diagnostics = &ringLines;
    ASSERT_EQ(velmora::runGridJob(settings).status, velmora::Status::ok);
    settings = hillJob(raster, path("distance.grd"));
    settings.diagnostics = &distanceLines;
    settings.method = velmora::Method::distance;
    const velmora::GridOutcome outcome = velmora::runGridJob(settings);
    ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
    // The count of nodes that needed the wider search must be zero here.
    EXPECT_EQ(outcome.counts.completed, 0);
    EXPECT_NE(readFile(folder / "rings.grd"), readFile(folder / "distance.grd"));
    // A ring number is a whole number; a distance here is not.
    const std::string first = linesOf(distanceLines.str()).front();
    // The value wanted is the third field, so the text is cut after the second comma. The first
    // node is (600, 600) and the nearest corner of the hill (700, 700), about 141.42 away, so a
    // true distance there shows a decimal point.
    const std::string d1 = first.substr(first.find(',', first.find(',') + 1) + 1);
    EXPECT_NE(d1.substr(0, d1.find(',')).find('.'), std::string::npos) << first;

    // The variable starts as the other method, so the check below proves that parseMethod wrote to
    // it. Names are matched with their case, which is why the capital letter is refused.
    velmora::Method parsed = velmora::Method::rings;
    EXPECT_TRUE(velmora::parseMethod("distance", parsed));
    EXPECT_EQ(parsed, velmora::Method::distance);
    EXPECT_FALSE(velmora::parseMethod("Distance", parsed));
}

// A progress callback that says stop ends the job without touching the
// result; the array form stops the same way.
TEST_F(JobTest, CancellingLeavesTheResultAlone)
{
    writeFile(folder / "precious.grd", "precious");
    // A cell size of 5 gives 400 x 400 nodes, and blocks of 40,000 nodes are 100 rows each. The
    // stop at node 100 falls early in the first of four blocks, long before anything could be
    // complete.
    velmora::GridSettings settings = hillJob({0, 0, 2000, 2000, 5, {}}, path("precious.grd"));
    settings.nodesPerBlock = 40'000;
    int64_t seen = 0;
    velmora::JobCallbacks callbacks;
    callbacks.progress = [&](int64_t done, int64_t) {
        seen = done;
        return done < 100;
    };
    const velmora::GridOutcome outcome = velmora::runGridJob(settings, callbacks);
    EXPECT_EQ(outcome.status, velmora::Status::cancelled);
    EXPECT_TRUE(contains(outcome.message, "cancelled")) << outcome.message;
    // The job may still report some nodes after it was told to stop, so the test does not ask for
    // exactly 100, only that the run ended before its last node.
    EXPECT_LT(seen, 400 * 400);
    EXPECT_EQ(readFile(folder / "precious.grd"), "precious");
    // The list of names also shows that no partly written file stays behind beside the old result.
    EXPECT_EQ(velmora_test::fileNamesIn(folder), (std::vector<std::string>{"hill.bna", "precious.grd"}));

    std::vector<double> heights(400 * 400);
    velmora::InterpolationOptions options;
    options.progress = [](int64_t done, int64_t) { return done < 100; };
    EXPECT_EQ(velmora::interpolate(velmora::readContours(path("hill.bna")).contours,
                                   {0, 0, 2000, 2000, 5, {}}, heights, options)
                  .status,
              velmora::Status::cancelled);
}

// The array form: a window's heights are those of the same nodes in the
// whole raster, blanks as NaN; an array too short for the raster is refused.
// The bands of one raster share the search context the contours keep: it
// is built once for a cell size and largest distance, and the bands give
// the whole raster's heights.
TEST_F(JobTest, BandsOfOneRasterShareOneSearchContext)
{
    const velmora::Contours hill = velmora::readContours(path("hill.bna")).contours;
    // This refers to the cache inside the contours themselves, so the count below follows each run
    // over the same object.
    const velmora::detail::SearchCache& cache = hill.data().search;
    const velmora::RasterRequest raster{0, 0, 2000, 2000, 40, {}};
    std::vector<double> whole(50 * 50);
    // Reading the contours builds no context. The first interpolation does, which is why the count
    // starts at 0 and is 1 after the whole raster.
    ASSERT_EQ(cache.builds(), 0);
    ASSERT_EQ(velmora::interpolate(hill, raster, whole).status, velmora::Status::ok);
    EXPECT_EQ(cache.builds(), 1);
    // The bands start at rows 0, 7 and so on up to 49. The last one has a single row, since only
    // 50 - 49 is left, and std::min keeps its window inside the raster.
    for (int32_t row = 0; row < 50; row += 7) {
        velmora::RasterRequest band = raster;
        band.window = {0, row, 50, std::min(7, 50 - row)};
        std::vector<double> heights(size_t(50 * band.window.rows));
        ASSERT_EQ(velmora::interpolate(hill, band, heights).status, velmora::Status::ok);
        for (size_t k = 0; k < heights.size(); ++k) {
            // A band is as wide as the raster, so its heights lie in one piece of the whole array:
            // the band from row 7 starts at 7 * 50 = 350.
            const double expected = whole[size_t(row) * 50 + k];
            EXPECT_TRUE(heights[k] == expected || (std::isnan(heights[k]) && std::isnan(expected))) << row;
        }
    }
    EXPECT_EQ(cache.builds(), 1) << "a band built the context again";
    velmora::InterpolationOptions nearer;
    nearer.maxDistance = 300;
    ASSERT_EQ(velmora::interpolate(hill, raster, whole, nearer).status, velmora::Status::ok);
    EXPECT_EQ(cache.builds(), 2) << "another largest distance needs a context of its own";
    // The largest distance is back at its default here, so only the method differs from the first
    // run, and that alone has to bring a third build. From here on the array is just a place to
    // write to.
    velmora::InterpolationOptions distances;
    distances.method = velmora::Method::distance;
    ASSERT_EQ(velmora::interpolate(hill, raster, whole, distances).status, velmora::Status::ok);
    EXPECT_EQ(cache.builds(), 3) << "another method needs a context of its own";
}

// Three things are checked on one window: its heights against the whole raster, the optional
// states against the diagnostic lines, and the refusal of an array that is one element short.
TEST_F(JobTest, InterpolatesIntoTheCallersArray)
{
    const velmora::Contours hill = velmora::readContours(path("hill.bna")).contours;
    const velmora::RasterRequest raster{0, 0, 2000, 2000, 100, {}};
    std::vector<double> whole(20 * 20);
    const velmora::Interpolation all = velmora::interpolate(hill, raster, whole);
    ASSERT_EQ(all.status, velmora::Status::ok) << all.message;
    EXPECT_EQ(all.counts.nodes, 400);
    EXPECT_EQ(all.counts.highest, 117.5); // the node (1000, 1000) in the summit

    velmora::RasterRequest windowed = raster;
    // The window starts at column 5 and row 3 with 10 columns and 12 rows, so with cells of 100
    // its first node is (500, 300). Different numbers for columns and rows make a mix-up of the
    // two visible.
    windowed.window = {5, 3, 10, 12};
    // The array starts at -1 so that a node the call left unwritten would be neither NaN nor equal
    // to the height expected.
    std::vector<double> heights(10 * 12, -1.0);
    const velmora::Interpolation part = velmora::interpolate(hill, windowed, heights);
    ASSERT_EQ(part.status, velmora::Status::ok) << part.message;
    EXPECT_EQ(part.layout.columns, 10);
    EXPECT_EQ(part.layout.xFirst, 500);
    EXPECT_EQ(part.layout.yFirst, 300);
    int64_t withHeight = 0;
    for (int32_t r = 0; r < 12; ++r)
        for (int32_t c = 0; c < 10; ++c) {
            const double z = heights[r * 10 + c];
            // The same node in the whole raster is 3 rows and 5 columns further on: r = 2, c = 1
            // is element 5 * 20 + 6 = 106.
            const double expected = whole[(r + 3) * 20 + c + 5];
            EXPECT_TRUE(z == expected || (std::isnan(z) && std::isnan(expected))) << r << "," << c;
            withHeight += !std::isnan(z);
        }
    EXPECT_EQ(withHeight, part.counts.withHeight);

    // The states say what the diagnostic lines say, and which nodes the
    // wider search completed.
    std::vector<uint8_t> states(10 * 12, 255);
    std::ostringstream lines;
    velmora::InterpolationOptions options;
    options.states = states;
    options.diagnostics = &lines;
    ASSERT_EQ(velmora::interpolate(hill, windowed, heights, options).status, velmora::Status::ok);
    const std::vector<std::string> lineOf = linesOf(lines.str());
    ASSERT_EQ(lineOf.size(), states.size());
    for (size_t k = 0; k < states.size(); ++k) {
        std::istringstream fields(lineOf[k]);
        std::string field;
        // After five reads the variable holds the fifth field, the number that the state is
        // compared with.
        for (int f = 0; f < 5; ++f)
            std::getline(fields, field, ',');
        const int printed = std::stoi(field);
        // A node completed by the wider search has 4 added to the number on its line. State 5 thus
        // belongs to a line that says 1, and the node has a height all the same; without the 4, a
        // number below 2 means a blank.
        const bool completed = states[k] >= 4;
        EXPECT_EQ(completed ? states[k] - 4 : states[k], printed) << lineOf[k];
        EXPECT_EQ(std::isnan(heights[k]), printed < 2 && !completed) << lineOf[k];
    }

    // The window needs 12 * 10 = 120 elements and this array has 119. The message must name the
    // number needed, so that a caller can size the array from it.
    std::vector<double> tooShort(10 * 12 - 1);
    const velmora::Interpolation refused = velmora::interpolate(hill, windowed, tooShort);
    EXPECT_EQ(refused.status, velmora::Status::rasterRefused);
    EXPECT_TRUE(contains(refused.message, "120 nodes")) << refused.message;
}

// Contours sent as bytes come back equal, segment for segment, and grid
// the same; bytes cut short, run on or of another layout are refused.
TEST_F(JobTest, ContoursAsBytesGridTheSame)
{
    const velmora::Contours hill = velmora::Contours::fromLines(
        {{100, {0, 1000, 2000}, {0, 1500, 0}}, {120, {500, 1500}, {0, 900}}}, "EPSG:2193");
    const std::string bytes = hill.toBytes();
    const velmora::ContoursRead back = velmora::Contours::fromBytes(bytes);
    ASSERT_EQ(back.status, velmora::Status::ok) << back.message;
    EXPECT_EQ(back.contours.toBytes(), bytes);
    EXPECT_EQ(back.contours.segmentCount(), 3);
    EXPECT_EQ(back.contours.coordinateSystem(), "EPSG:2193");
    const velmora::Extent e = back.contours.extent();
    const velmora::Extent l = back.contours.lineStoreExtent();
    EXPECT_EQ(
        std::vector<double>({e.xMin, e.yMin, e.xMax, e.yMax, l.xMin, l.yMin, l.xMax, l.yMax}),
        std::vector<double>({hill.extent().xMin, hill.extent().yMin, hill.extent().xMax, hill.extent().yMax,
                             hill.lineStoreExtent().xMin, hill.lineStoreExtent().yMin,
                             hill.lineStoreExtent().xMax, hill.lineStoreExtent().yMax}));
    // From -100 to 2100 by 50 makes 44 columns, and to 1600 makes 34 rows. The raster reaches past
    // the contours on each side, so nodes outside them are compared too.
    const velmora::RasterRequest raster{-100, -100, 2100, 1600, 50, {}};
    std::vector<double> original(44 * 34);
    std::vector<double> copied(original.size());
    ASSERT_EQ(velmora::interpolate(hill, raster, original).status, velmora::Status::ok);
    ASSERT_EQ(velmora::interpolate(back.contours, raster, copied).status, velmora::Status::ok);
    // Comparing the memory treats equal NaN patterns as equal, which == would not, and catches
    // differences as small as the sign of a zero.
    EXPECT_EQ(0, std::memcmp(original.data(), copied.data(), original.size() * sizeof(double)));

    // The layout's name with its line break takes 19 bytes and the first extent 32, so a cut at 40
    // falls inside the extent's third number. The size that is printed on failure tells the cases
    // apart, as the bytes themselves are not readable.
    const std::string refused[] = {"", bytes.substr(0, bytes.size() - 1), bytes + "x", "velmora contours 0\n",
                                   bytes.substr(0, 40)};
    for (const std::string& faulty : refused) {
        const velmora::ContoursRead read = velmora::Contours::fromBytes(faulty);
        EXPECT_EQ(read.status, velmora::Status::inputUnreadable) << faulty.size();
        EXPECT_FALSE(read.message.empty());
        EXPECT_TRUE(read.contours.empty());
    }
}

// A largest distance blanks exactly the nodes whose first ring lies beyond
// it or whose second lies beyond 1.5 times it; the rest keep their bytes,
// and the thread count changes nothing.
TEST_F(JobTest, LargestDistanceBlanksOnlyTheFarNodes)
{
    const velmora::Contours hill = velmora::readContours(path("hill.bna")).contours;
    // The raster of 80 x 80 nodes reaches 3700 beyond the outer contour on each side, so many
    // nodes lie past the limit of 900 while those on and near the hill keep their heights.
    const velmora::RasterRequest raster{-3000, -3000, 5000, 5000, 100, {}};
    const size_t nodes = 80 * 80;
    std::vector<double> unlimited(nodes);
    std::ostringstream lines;
    velmora::InterpolationOptions plain;
    // Only the unlimited run writes lines. They give the ring numbers of each node, from which the
    // test works out by itself which nodes the limited run has to blank.
    plain.diagnostics = &lines;
    ASSERT_EQ(velmora::interpolate(hill, raster, unlimited, plain).status, velmora::Status::ok);

    const double distance = 900.0;
    velmora::InterpolationOptions limited;
    limited.maxDistance = distance;
    // The unlimited run keeps the default thread count. Equal heights between the two runs
    // therefore cover the thread count as well as the limit.
    limited.threads = 1;
    std::vector<double> heights(nodes);
    const velmora::Interpolation run = velmora::interpolate(hill, raster, heights, limited);
    ASSERT_EQ(run.status, velmora::Status::ok) << run.message;

    const std::vector<std::string> lineOf = linesOf(lines.str());
    ASSERT_EQ(lineOf.size(), nodes);
    int64_t blanked = 0;
    for (size_t k = 0; k < nodes; ++k) {
        std::vector<std::string> field;
        std::istringstream fields(lineOf[k]);
        for (std::string f; std::getline(fields, f, ',');)
            field.push_back(f);
        const double ringStep = 50.0;
        // Rings are 50 apart here, so the first may be at most number 18, at 900, and the second
        // at most number 27, at 1350. Ring 19, at 950, or a second ring 28, at 1400, blanks the
        // node.
        const bool far =
            std::stoi(field[2]) * ringStep > distance || std::stoi(field[5]) * ringStep > 1.5 * distance;
        if (far || std::isnan(unlimited[k]))
            EXPECT_TRUE(std::isnan(heights[k])) << lineOf[k];
        else
            EXPECT_EQ(heights[k], unlimited[k]) << lineOf[k];
        // Nodes that were blank without a limit do not count. The check after the loop then proves
        // that the limit itself took heights away, without which the comparison could pass on a
        // limit that does nothing.
        blanked += far && !std::isnan(unlimited[k]);
    }
    EXPECT_GT(blanked, 0);
    EXPECT_GT(run.counts.withHeight, 0);

    // NaN stands beside zero and a negative number because it fails every ordered comparison: a
    // test for values of 0 or less would let it through. Both the array form and the job have to
    // refuse all three.
    for (const double refused : {0.0, -5.0, std::nan("")}) {
        limited.maxDistance = refused;
        EXPECT_EQ(velmora::interpolate(hill, raster, heights, limited).status,
                  velmora::Status::settingsRefused);
        velmora::GridSettings job = hillJob(raster, path("refused.grd"));
        job.maxDistance = refused;
        const velmora::GridOutcome outcome = velmora::runGridJob(job);
        EXPECT_EQ(outcome.status, velmora::Status::settingsRefused);
        EXPECT_TRUE(contains(outcome.message, "largest search distance")) << outcome.message;
    }
    velmora::GridSettings negativeThreads = hillJob(raster, path("refused.grd"));
    negativeThreads.threads = -1;
    EXPECT_EQ(velmora::runGridJob(negativeThreads).status, velmora::Status::settingsRefused);
    // None of the refused jobs, four in all, may have created the result file.
    EXPECT_FALSE(fs::exists(folder / "refused.grd"));
}

} // namespace
