// velmora::GridWriter against runGridJob: the same grid handed over in
// blocks of any size and order gives the file the job writes; refusals and
// abandoned files leave an older result as it was.
#include "velmora/Velmora.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FolderHolder.h"
#include "GisTestSupport.h"

namespace {

using gistest::readFile;
using gistest::writeFile;

// The sides are 800 and 700 long, 40 and 35 steps of 20, so mixing up rows and columns cannot go
// unnoticed.
const velmora::RasterRequest hillRaster{600, 600, 1400, 1300, 20, {}};

struct Block
{
    // The first node of the block and its extent in nodes. Rows count from the south, so the last
    // rows of the layout are the northern ones.
    int32_t column, row, columns, rows;
};

// The raster cut into blocks of the given size, shuffled.
std::vector<Block> shuffledBlocks(const velmora::RasterLayout& layout, int32_t side, unsigned seed)
{
    // The blocks cover each node exactly once, which the writer demands, as it refuses a node
    // written twice. Blocks at the far edges are cut to fit: 10 columns with a side of 7 give
    // widths 7 and 3.
    std::vector<Block> blocks;
    for (int32_t row = 0; row < layout.rows; row += side)
        for (int32_t column = 0; column < layout.columns; column += side)
            blocks.push_back(
                {column, row, std::min(side, layout.columns - column), std::min(side, layout.rows - row)});
    // The fixed seed repeats the same order on each run, so a failure can be reproduced.
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(seed));
    return blocks;
}

// Copies the block's nodes out of the full row-major grid, in the order the writer takes them. In
// a grid of 10 columns, the node at row 2, column 3 is element 23. The block must lie inside the
// layout, as nothing here checks it.
std::vector<double> blockOf(const std::vector<double>& heights, const velmora::RasterLayout& layout,
                            const Block& block)
{
    std::vector<double> values;
    for (int32_t r = 0; r < block.rows; ++r)
        for (int32_t c = 0; c < block.columns; ++c)
            values.push_back(
                heights[size_t(block.row + r) * size_t(layout.columns) + size_t(block.column + c)]);
    return values;
}

// Each test gets its own fixture object, and so its own folder, contours and reference heights. A
// failed assertion in SetUp keeps the test body from running on half-prepared data.
class GridWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This file stays in the folder, which is why the tests that list the folder expect
        // hill.bna as well.
        writeFile(folder / "hill.bna", velmora_test::hillBna);
        contours = velmora::readContours((folder / "hill.bna").string()).contours;
        layout = velmora::layoutRaster(hillRaster);
        ASSERT_EQ(layout.status, velmora::Status::ok) << layout.message;
        // interpolate fills the room it is given, so the vector must have one element per node
        // before the call. Nodes without a height hold NaN.
        heights.resize(size_t(layout.nodes()));
        ASSERT_EQ(velmora::interpolate(contours, hillRaster, heights).status, velmora::Status::ok);
    }

    // What runGridJob writes for the hill raster into name.
    std::string jobResult(const std::string& name, velmora::DataType type)
    {
        // The job gets the very contours and raster that produced heights, so a difference between
        // the files can come only from the way they were written.
        velmora::GridSettings job;
        job.contours = contours;
        job.xMin = hillRaster.xMin;
        job.yMin = hillRaster.yMin;
        job.xMax = hillRaster.xMax;
        job.yMax = hillRaster.yMax;
        job.cellSize = hillRaster.cellSize;
        job.output = (folder / name).string();
        job.dataType = type;
        const velmora::GridOutcome outcome = velmora::runGridJob(job);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a string.
        EXPECT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
        return job.output;
    }

    gistest::TempFolder folder;
    velmora::Contours contours;
    velmora::RasterLayout layout;
    std::vector<double> heights;
};

TEST_F(GridWriterTest, BlocksInAnyOrderGiveTheJobsFile)
{
    struct Case
    {
        const char* name;
        velmora::DataType type;
        int32_t side;
    };
    // The sides range from single nodes to one block larger than the whole raster. 7 and 9 also
    // produce cut blocks wherever they do not divide the grid evenly.
    const Case cases[] = {
        {"grid.grd", velmora::DataType::float32, 7}, {"grid.grd", velmora::DataType::float32, 1000},
        {"grid.tif", velmora::DataType::float32, 9}, {"grid.tif", velmora::DataType::float64, 1},
        {"grid.tif", velmora::DataType::int16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(c.side));
        // The prefix keeps the job's file apart from the writer's, while the extension, which both
        // have in common, stays the same.
        const std::string expected = jobResult(std::string("job-") + c.name, c.type);
        const std::string path = (folder / c.name).string();
        // The old content is a marker: as long as it can be read, the writer has not touched the
        // target.
        writeFile(path, "older");
        velmora::GridWriter writer;
        velmora::GridFileOptions options;
        options.dataType = c.type;
        ASSERT_EQ(writer.open(path, layout, options), velmora::Status::ok) << writer.message();
        for (const Block& block : shuffledBlocks(layout, c.side, unsigned(c.side)))
            ASSERT_EQ(writer.write(block.column, block.row, block.columns, block.rows,
                                   blockOf(heights, layout, block)),
                      velmora::Status::ok)
                << writer.message();
        EXPECT_EQ(readFile(path), "older") << "replaced before the commit";
        ASSERT_EQ(writer.commit(), velmora::Status::ok) << writer.message();
        // Grid text must agree byte for byte. A TIFF may hold the same data at other places in the
        // file when blocks arrive in another order, so there the contents are compared.
        // EXPECT_TRUE on == keeps a failure from printing whole files.
        if (std::string(c.name).ends_with(".grd"))
            EXPECT_TRUE(readFile(path) == readFile(expected));
        else {
            const gistest::StoredGrid written = gistest::readGrid(path);
            const gistest::StoredGrid job = gistest::readGrid(expected);
            EXPECT_EQ(written.transform, job.transform);
            EXPECT_EQ(written.noData, job.noData);
            EXPECT_EQ(written.type, job.type);
            EXPECT_EQ(written.wkt, job.wkt);
            // NaN never equals itself, so this comparison relies on blank nodes being stored as an
            // ordinary nodata number.
            EXPECT_TRUE(written.values == job.values);
        }
        EXPECT_EQ(writer.counts().withHeight,
                  std::count_if(heights.begin(), heights.end(), [](double h) { return !std::isnan(h); }));
    }
}

TEST_F(GridWriterTest, NodesNeverWrittenAreBlank)
{
    for (const char* name : {"part.grd", "part.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        velmora::GridWriter writer;
        ASSERT_EQ(writer.open(path, layout), velmora::Status::ok) << writer.message();
        // Five columns from column 3 on, in the two northernmost rows: 10 nodes, matching the ten
        // values written.
        const Block north{3, layout.rows - 2, 5, 2};
        ASSERT_EQ(
            writer.write(north.column, north.row, north.columns, north.rows, std::vector<double>(10, 105.0)),
            velmora::Status::ok);
        ASSERT_EQ(writer.commit(), velmora::Status::ok) << writer.message();
        // The TIFF is checked node by node; the other format is searched as text for the five
        // neighbouring values of one row.
        if (std::string(name).ends_with(".tif")) {
            const gistest::StoredGrid grid = gistest::readGrid(path);
            // The northern row is stored first.
            EXPECT_EQ(grid.values[3], 105.0);
            // Column 2 lies just west of the block, so it must hold the nodata value; the
            // dereference requires that the file has one.
            EXPECT_EQ(grid.values[2], *grid.noData);
            // Exactly ten, so the value has not spread to other nodes.
            EXPECT_EQ(std::count(grid.values.begin(), grid.values.end(), 105.0), 10);
        } else
            EXPECT_NE(readFile(path).find("105 105 105 105 105"), std::string::npos);
    }
}

TEST_F(GridWriterTest, RefusalsAndAbandonedFilesLeaveTheOlderResult)
{
    const std::string path = (folder / "dem.tif").string();
    writeFile(path, "older");
    const std::vector<double> four(4, 110.0);
    struct Case
    {
        const char* name;
        velmora::Status status;
        const char* words;
        // Runs the case on a fresh writer and returns the status to be judged, which is that of
        // the last call that matters.
        std::function<velmora::Status(velmora::GridWriter&)> step;
    };
    const auto opened = [&](velmora::GridWriter& writer) { return writer.open(path, layout); };
    const Case cases[] = {
        {"a block outside the grid", velmora::Status::rasterRefused, "does not lie inside",
         [&](velmora::GridWriter& w) {
             opened(w);
             // Starting at the last column and two wide, the block reaches one column past the
             // eastern edge.
             return w.write(layout.columns - 1, 0, 2, 2, four);
         }},
        {"too few values", velmora::Status::rasterRefused, "came with 4 values",
         [&](velmora::GridWriter& w) {
             opened(w);
             // Three by three nodes need nine values, but only four come.
             return w.write(0, 0, 3, 3, four);
         }},
        {"a node written twice", velmora::Status::rasterRefused, "node (1, 1)",
         [&](velmora::GridWriter& w) {
             opened(w);
             w.write(0, 0, 2, 2, four);
             // The first block covers nodes 0 to 1 both ways and the second 1 to 2, so they share
             // just node (1, 1), which the message must name.
             return w.write(1, 1, 2, 2, four);
         }},
        {"a nodata value of the wrong type", velmora::Status::settingsRefused, "",
         [&](velmora::GridWriter& w) {
             velmora::GridFileOptions options;
             options.dataType = velmora::DataType::int16;
             // An int16 band cannot hold 0.5.
             options.noData = 0.5;
             return w.open(path, layout, options);
         }},
        {"an unknown format", velmora::Status::settingsRefused, "NoSuchDriver",
         [&](velmora::GridWriter& w) {
             velmora::GridFileOptions options;
             options.format = "NoSuchDriver";
             return w.open(path, layout, options);
         }},
        {"an unknown coordinate system", velmora::Status::settingsRefused, "",
         [&](velmora::GridWriter& w) {
             velmora::GridFileOptions options;
             options.coordinateSystem = "EPSG:999999";
             return w.open(path, layout, options);
         }},
        {"a refused raster", velmora::Status::rasterRefused, "",
         [&](velmora::GridWriter& w) {
             // A cell of 10 is larger than the raster's side of 5, so the layout is already
             // refused when open receives it; open has to pass that refusal on.
             return w.open(path, velmora::layoutRaster({0, 0, 5, 5, 10, {}}));
         }},
        {"abandoned", velmora::Status::ok, "",
         [&](velmora::GridWriter& w) {
             opened(w);
             w.write(0, 0, 2, 2, four);
             w.abandon();
             return velmora::Status::ok;
         }},
        {"destroyed before the commit", velmora::Status::ok, "",
         [&](velmora::GridWriter& w) {
             opened(w);
             // Nothing ends the writing here; the writer's destructor does it when the inner scope
             // closes.
             return w.write(0, 0, 2, 2, four);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The scope destroys the writer before the folder is checked, so its clean-up is part
            // of what each case tests.
            velmora::GridWriter writer;
            EXPECT_EQ(c.step(writer), c.status) << writer.message();
            // Empty words are found in any message, so for those cases only the check below, that
            // there is a message, says something.
            EXPECT_NE(writer.message().find(c.words), std::string::npos) << writer.message();
            if (c.status != velmora::Status::ok) {
                EXPECT_FALSE(writer.message().empty());
            }
        }
        EXPECT_EQ(readFile(path), "older");
        // The full list shows that no temporary folder is left beside the target either.
        EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"dem.tif", "hill.bna"}));
    }
}

// Runs killed while they wrote leave their temporary folders beside their
// files; a writer opening a file there removes them and says so, in any
// format, and never touches the folder of a process that still writes,
// nor that of another writer of this process.
TEST_F(GridWriterTest, OpeningRemovesTheLeftoversOfEndedRunsOnlyAndSaysSo)
{
    struct Case
    {
        const char* format;
        const char* name;
    };
    const Case cases[] = {{"GeoTIFF", "dem.tif"}, {"Surfer grid", "dem.grd"}};
    const std::vector<double> all(size_t(layout.nodes()), 110.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = (folder / c.name).string();
        writeFile(path, "older");
        velmora::GridWriter other;
        // This writer stays open while the next one cleans up; that its commit still succeeds
        // further down shows its folder was spared.
        ASSERT_EQ(other.open((folder / "other.tif").string(), layout), velmora::Status::ok)
            << other.message();
        // Both hold an unfinished result for the same target. One goes on running and the other is
        // ended, so only the second may be removed.
        velmora_test::FolderHolder running(folder / c.name);
        velmora_test::FolderHolder killed(folder / c.name);
        ASSERT_FALSE(running.heldFolder().empty());
        ASSERT_FALSE(killed.heldFolder().empty());
        killed.kill();
        killed.end();

        velmora::GridWriter writer;
        ASSERT_EQ(writer.open(path, layout), velmora::Status::ok) << writer.message();
        // A single warning that counts one result: neither the running process nor the other
        // writer was taken for a leftover.
        ASSERT_EQ(writer.warnings().size(), 1u);
        EXPECT_EQ(writer.warnings()[0],
                  "removed 1 unfinished result(s) of runs that ended: " + killed.heldFolder().string());
        EXPECT_FALSE(std::filesystem::exists(killed.heldFolder()));
        EXPECT_EQ(readFile(running.heldFolder() / c.name), "half a grid");
        EXPECT_EQ(readFile(path), "older");
        ASSERT_EQ(writer.write(0, 0, layout.columns, layout.rows, all), velmora::Status::ok)
            << writer.message();
        ASSERT_EQ(writer.commit(), velmora::Status::ok) << writer.message();
        // Nothing was written through this writer, yet the commit must succeed, and its file
        // appears in the list below.
        EXPECT_EQ(other.commit(), velmora::Status::ok) << other.message();

        // Nothing is left to remove until the other process has ended.
        EXPECT_EQ(writer.open(path, layout), velmora::Status::ok) << writer.message();
        EXPECT_TRUE(writer.warnings().empty());
        // Once its process has ended, the folder spared twice becomes a leftover, and the next
        // open removes it.
        running.end();
        EXPECT_EQ(writer.open(path, layout), velmora::Status::ok) << writer.message();
        EXPECT_EQ(writer.warnings(), std::vector<std::string>{"removed 1 unfinished result(s) of runs that "
                                                              "ended: " +
                                                              running.heldFolder().string()});
        // Without this the writer's own unfinished result would still be there when the folder is
        // listed.
        writer.abandon();
        EXPECT_EQ(velmora_test::fileNamesIn(folder.path()),
                  (std::vector<std::string>{c.name, "hill.bna", "other.tif"}));
        // Removes both results so that the next format starts from the same folder and its exact
        // list holds.
        std::filesystem::remove(folder / "other.tif");
        std::filesystem::remove(path);
    }
}

} // namespace
