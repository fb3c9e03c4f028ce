// The one job with the formats around it, as the batch tool and the dialog
// run it: vector contours in, GeoTIFF and Surfer grids out, the coordinate
// system carried over, and a preview picture.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "GisTestSupport.h"
#include "JobRun.h"
#include "gis/RasterGridSink.h"
#include "sinks/SurferGridWriter.h"
#include "velmora/Velmora.h"

using namespace gistest;

namespace {

// The far edges carry no node of their own on the x axis: 700 / 50 gives 14 columns at 950 to
// 1600, and 750 / 50 gives 15 rows at 950 to 1650. The sizes checked below rest on this.
const velmora::RasterRequest raster{950, 950, 1650, 1700, 50, {}};

// The hill contours with a coordinate system attached, so that a test can follow "2193" from the
// vector file into the result. Tests that don't need one call contourLayer directly.
TestLayer hillLayer()
{
    TestLayer layer = contourLayer("hill", hill);
    layer.coordinateSystem = "EPSG:2193";
    return layer;
}

// The job over the raster above from the contour file into the result.
velmora::GridSettings jobFor(const std::filesystem::path& contours, const std::filesystem::path& result,
                             const velmora::RasterRequest& request = raster)
{
    return velmora_test::jobSettings(contours, request, result);
}

// Runs the job; fails the test when it fails.
velmora::GridOutcome runJob(const velmora::GridSettings& settings)
{
    // The outcome is checked with EXPECT because GoogleTest's ASSERT macros return without a value
    // and cannot stand in a function that returns one. After a failure the calling test therefore
    // runs on.
    const velmora::GridOutcome outcome = velmora::runGridJob(settings);
    EXPECT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
    return outcome;
}

// A GDAL driver's short name and the file it writes; the contours are the same in every case.
struct Format
{
    const char* driver;
    const char* fileName;
};

void PrintTo(const Format& f, std::ostream* out)
{
    *out << f.driver;
}

class SameGridAsBna : public testing::TestWithParam<Format>
{
};

// Runs the same contours through the job twice, once from BNA text and once from a file written by
// GDAL, and compares the two grids as files. The way in must not change a single written byte.
TEST_P(SameGridAsBna, ByteForByte)
{
    const TempFolder folder;
    writeFile(folder / "hill.bna", bnaText(hill));
    writeVectorFile(folder / GetParam().fileName, GetParam().driver, {hillLayer()});

    const velmora::GridOutcome bna = runJob(jobFor(folder / "hill.bna", folder / "bna.grd"));
    const velmora::GridOutcome vector = runJob(jobFor(folder / GetParam().fileName, folder / "vector.grd"));

    // Both results are Surfer grids, a format that takes no coordinate system here, so the files
    // can be equal although one input has a coordinate system and the other has none.
    EXPECT_EQ(readFile(folder / "vector.grd"), readFile(folder / "bna.grd"));
    EXPECT_NE(vector.coordinateSystem.find("2193"), std::string::npos);
    // A Surfer grid cannot keep that coordinate system, which the user is told.
    ASSERT_EQ(vector.warnings.size(), 1u);
    EXPECT_NE(vector.warnings[0].find("cannot keep the coordinate system"), std::string::npos);
    // The BNA input brings no coordinate system, so there is nothing to lose and nothing to warn
    // about.
    EXPECT_TRUE(bna.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, SameGridAsBna,
                         testing::Values(Format{"GPKG", "hill.gpkg"}, Format{"ESRI Shapefile", "hill.shp"},
                                         Format{"GeoJSON", "hill.geojson"}));

// North up, nodes at pixel centres, blank nodes as nodata, the layer's
// coordinate system, and every value the job computed.
TEST(FormatsJob, GeoTiffHoldsTheGridWithItsCoordinateSystem)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    velmora::GridSettings settings = jobFor(folder / "hill.gpkg", folder / "hill.tif");
    // Doubles are stored unrounded, which lets the loop below ask for exact equality with the
    // computed heights. Single precision would round many of them.
    settings.dataType = velmora::DataType::float64;
    settings.preview = (folder / "hill.png").string();
    // The raster has 14 * 15 = 210 nodes, so blocks of 40 make the job write it in several parts.
    settings.nodesPerBlock = 40;
    runJob(settings);
    EXPECT_EQ(readGrid(folder / "hill.png").driver, "PNG");
    // The picture has as many pixels across as the grid has columns.
    EXPECT_EQ(readGrid(folder / "hill.png").columns, 14);

    const StoredGrid grid = readGrid(folder / "hill.tif");
    ASSERT_EQ(grid.columns, 14);
    ASSERT_EQ(grid.rows, 15);
    EXPECT_EQ(grid.driver, "GTiff");
    EXPECT_EQ(grid.type, GDT_Float64);
    // GDAL's transform gives the outer corner of the top left pixel, not its centre. With the
    // first node at 950 and cells of 50, the left edge is 950 - 25 = 925.
    EXPECT_EQ(grid.transform[0], 925.0);
    EXPECT_EQ(grid.transform[1], 50.0);
    // The northernmost of the 15 rows lies at 950 + 14 * 50 = 1650, and half a cell more gives the
    // top edge, 1675.
    EXPECT_EQ(grid.transform[3], 950.0 + 14 * 50 + 25);
    // Negative because the rows of the file run from north to south.
    EXPECT_EQ(grid.transform[5], -50.0);
    EXPECT_NE(grid.wkt.find("2193"), std::string::npos);
    ASSERT_TRUE(grid.noData.has_value());

    // The expected values come from a direct interpolation of the same contours over the same
    // raster, without any file in between.
    std::vector<double> heights(14 * 15);
    ASSERT_EQ(
        velmora::interpolate(velmora::readContours((folder / "hill.gpkg").string()).contours, raster, heights)
            .status,
        velmora::Status::ok);
    int blank = 0;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column) {
            const double stored = grid.values[row * grid.columns + column];
            // The computed rows start in the south and the stored ones in the north, so the row is
            // mirrored: stored row 0 is compared with computed row 14, which starts at index 14 *
            // 14 = 196.
            const double computed = heights[(grid.rows - 1 - row) * grid.columns + column];
            if (std::isnan(computed)) {
                EXPECT_EQ(stored, *grid.noData);
                ++blank;
            } else
                EXPECT_EQ(stored, computed) << row << "," << column;
        }
    // Without this the test would also pass on a grid that is blank throughout, where no height is
    // ever compared.
    EXPECT_LT(blank, grid.columns * grid.rows);
}

// One settings object goes through three jobs in turn, each changing what the last one left. The
// first must succeed, since its hill.tif is part of the folder listing at the end.
TEST(FormatsJob, NamedCoordinateSystemOverridesTheLayersAndBadOnesAreRefused)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    velmora::GridSettings settings = jobFor(folder / "hill.gpkg", folder / "hill.tif");
    settings.coordinateSystem = "EPSG:27200";
    runJob(settings);
    EXPECT_NE(readGrid(folder / "hill.tif").wkt.find("27200"), std::string::npos);

    settings.coordinateSystem = "EPSG:no-such-code";
    // A fresh name, so that a file written in spite of the refusal would show up in the listing
    // below.
    settings.output = (folder / "other.tif").string();
    const velmora::GridOutcome badSystem = velmora::runGridJob(settings);
    EXPECT_EQ(badSystem.status, velmora::Status::settingsRefused);
    EXPECT_NE(badSystem.message.find("no-such-code"), std::string::npos) << badSystem.message;

    // Takes the previous fault out again, which leaves the unknown driver as the one reason to
    // refuse.
    settings.coordinateSystem.clear();
    settings.format = "NoSuchDriver";
    settings.output = (folder / "x.dat").string();
    const velmora::GridOutcome unknownDriver = velmora::runGridJob(settings);
    EXPECT_EQ(unknownDriver.status, velmora::Status::settingsRefused);
    EXPECT_NE(unknownDriver.message.find("NoSuchDriver"), std::string::npos) << unknownDriver.message;
    // Neither other.tif nor x.dat may exist, not even as an empty file. The comparison depends on
    // the order of the names as well.
    EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"hill.gpkg", "hill.tif"}));
}

// Features without a height are left out with a warning that counts them;
// a file GDAL cannot read leaves no contours.
TEST(FormatsJob, InputProblemsAreReported)
{
    const TempFolder folder;
    TestLayer layer = hillLayer();
    // The value list holds a null for the first field and nothing for the second, which is the
    // height.
    layer.features.push_back({"LINESTRING (0 0, 10 10)", {std::monostate()}});
    writeVectorFile(folder / "nulls.gpkg", "GPKG", {layer});
    writeFile(folder / "broken.gpkg", "not a GeoPackage");

    const velmora::ContoursRead nulls = velmora::readContours((folder / "nulls.gpkg").string());
    // A feature that is left out is no failure: the status stays ok and the other contours are
    // still there to use.
    EXPECT_EQ(nulls.status, velmora::Status::ok);
    ASSERT_EQ(nulls.warnings.size(), 1u);
    EXPECT_NE(nulls.warnings[0].find("1 features without a height"), std::string::npos) << nulls.warnings[0];
    EXPECT_GT(nulls.contours.segmentCount(), 0);
    EXPECT_NE(nulls.contours.coordinateSystem().find("2193"), std::string::npos);

    const velmora::ContoursRead broken = velmora::readContours((folder / "broken.gpkg").string());
    // An unreadable file gives a status and a message that names it, and the contours are an empty
    // set that can still be asked for its count.
    EXPECT_EQ(broken.status, velmora::Status::inputUnreadable);
    EXPECT_NE(broken.message.find("broken.gpkg"), std::string::npos) << broken.message;
    EXPECT_EQ(broken.contours.segmentCount(), 0);
}

} // namespace

namespace {

// Heights used as "no data" markers and vertices that are not numbers, as
// real layers carry them: the contours without them give the grid, the
// warnings name each kind with its first case, and no infinite value
// reaches the file or the height range.
TEST(FormatsJob, UnusableHeightsAndVerticesAreLeftOutWithWarnings)
{
    const TempFolder folder;
    writeVectorFile(folder / "clean.gpkg", "GPKG", {hillLayer()});
    TestLayer faulty = hillLayer();
    // A marker height far outside the hill, and the 110 m ring with a
    // vertex too large for a double (GDAL reads 1e999 as infinity) after
    // its second corner: the ring runs on to its third corner instead.
    faulty.features.push_back({"LINESTRING (900 1650, 1700 1650)", {int64_t{5}, 1e308}});
    // Features are reported from 1 and vertices from 0: features[1] appears in the warning as
    // feature 2, and its third point, 1e999 1300, as vertex 2.
    faulty.features[1].wkt = "LINESTRING (1100 1100, 1500 1100, 1e999 1300, 1500 1500, 1100 1500, 1100 1100)";
    writeVectorFile(folder / "faulty.gpkg", "GPKG", {faulty});

    const velmora::ContoursRead read = velmora::readContours((folder / "faulty.gpkg").string());
    ASSERT_EQ(read.status, velmora::Status::ok) << read.message;
    // One warning for each kind of fault, in a fixed order: left-out features first, dropped
    // vertices second. The two loops below index them that way.
    ASSERT_EQ(read.warnings.size(), 2u);
    for (const char* part :
         {"faulty.gpkg, layer hill: 1 features were left out", "the first feature 5, height 1e+308"})
        EXPECT_NE(read.warnings[0].find(part), std::string::npos) << read.warnings[0];
    for (const char* part : {"faulty.gpkg, layer hill: 1 vertices of 1 features were dropped",
                             "the first feature 2, vertex 2: inf, 1300"})
        EXPECT_NE(read.warnings[1].find(part), std::string::npos) << read.warnings[1];

    for (const char* name : {"clean", "faulty"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path input = folder / (std::string(name) + ".gpkg");
        const velmora::GridOutcome outcome = runJob(jobFor(input, folder / (std::string(name) + ".tif")));
        // A marker of 1e308 or an infinite value that got through would push the lowest or highest
        // height far out of this range.
        EXPECT_GE(outcome.counts.lowest, 80.0);
        EXPECT_LE(outcome.counts.highest, 130.0);
    }
    // Equal values node by node show that the faulty features had no influence on the grid at all,
    // not merely a small one.
    EXPECT_EQ(readGrid(folder / "faulty.tif").values, readGrid(folder / "clean.tif").values);
}

// Everything that can be checked is checked before the first node: each
// fault below is refused with its reason, no step of the run starts and
// nothing is written or replaced.
TEST(FormatsJob, WhatCannotWorkIsRefusedBeforeTheRun)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    // Kept to prove at the end that no case touched the contour file, which several of them name
    // as a result.
    const std::string contours = readFile(folder / "hill.gpkg");
    // A hard link is a second name for the same file. Comparing paths cannot reveal that, so the
    // job has to compare the files themselves.
    std::filesystem::create_hard_link(folder / "hill.gpkg", folder / "hill-too.gpkg");
    writeFile(folder / "hill.tif", "an older grid");
    // The target is relative and is resolved from the folder that holds the link, so it means the
    // hill.tif beside it.
    std::filesystem::create_symlink("hill.tif", folder / "link-to-grid.png");
    std::filesystem::create_directory(folder / "pictures");
    // Opening a pipe for reading normally waits until something writes to it. The job must
    // recognise it before opening it, or this test would hang.
    ASSERT_EQ(mkfifo((folder / "pipe.gpkg").c_str(), 0600), 0);
    const auto at = [&folder](const char* name) { return (folder / name).string(); };

    using Change = std::function<void(velmora::GridSettings&)>;
    // The change is applied to settings that would otherwise work, so the status and the reason
    // can be put down to that one fault.
    struct Case
    {
        const char* fault;
        Change change;
        velmora::Status status;
        const char* reason;
    };
    const Case cases[] = {
        {"a vertical coordinate system for a GeoTIFF", [](auto& s) { s.coordinateSystem = "EPSG:5703"; },
         velmora::Status::settingsRefused, "is a vertical one"},
        {"a vertical coordinate system for the states raster beside a Surfer grid",
         [&](auto& s) {
             // The grid is a Surfer file here, so the refusal has to come from the states raster,
             // which is a GeoTIFF and would have to store the system.
             s.coordinateSystem = "EPSG:5703";
             s.output = at("hill.grd");
             s.states = at("states.tif");
         },
         velmora::Status::settingsRefused, "is a vertical one"},
        {"the preview in a missing folder", [&](auto& s) { s.preview = at("missing/hill.png"); },
         velmora::Status::resultRefused, "does not exist"},
        {"the preview in place of the grid", [&](auto& s) { s.preview = s.output; },
         velmora::Status::resultRefused, "would replace the grid"},
        {"the preview through a link to the grid", [&](auto& s) { s.preview = at("link-to-grid.png"); },
         velmora::Status::resultRefused, "would replace the grid"},
        {"the preview in place of a grid not yet there, by another path",
         [&](auto& s) {
             // new.tif does not exist, so there is no file to compare. The two paths have to be
             // resolved first: pictures/../new.tif leads to the same new.tif.
             s.output = at("new.tif");
             s.preview = at("pictures/../new.tif");
         },
         velmora::Status::resultRefused, "would replace the grid"},
        {"the preview in place of the contours", [&](auto& s) { s.preview = at("hill-too.gpkg"); },
         velmora::Status::resultRefused, "would replace the contour file"},
        {"the states raster in place of the grid", [&](auto& s) { s.states = s.output; },
         velmora::Status::resultRefused, "would replace the grid"},
        {"the grid in place of the contours",
         [&](auto& s) {
             // The format is named because the result's name ends in .gpkg; the refusal should be
             // about the file being replaced and not about its ending.
             s.output = s.input;
             s.format = "DSAA";
         },
         velmora::Status::resultRefused, "is the contour file being read"},
        {"the grid in place of the contours under another name",
         [&](auto& s) {
             s.output = at("hill-too.gpkg");
             s.format = "DSAA";
         },
         velmora::Status::resultRefused, "is the contour file being read"},
        {"a pipe as the contour file", [&](auto& s) { s.input = at("pipe.gpkg"); },
         velmora::Status::inputUnreadable, "is a pipe, device or socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        velmora::GridSettings settings = jobFor(folder / "hill.gpkg", folder / "hill.tif");
        c.change(settings);
        // Starts anew for each case, so a step begun in one case is not counted against the next.
        bool started = false;
        velmora::JobCallbacks callbacks;
        callbacks.step = [&](velmora::JobStep) { started = true; };
        const velmora::GridOutcome outcome = velmora::runGridJob(settings, callbacks);
        // These are EXPECT checks, so one wrong case does not keep the remaining ones from
        // running.
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.message.find(c.reason), std::string::npos) << outcome.message;
        EXPECT_FALSE(started);
        EXPECT_TRUE(outcome.writtenFile.empty());
    }
    // Checked once after all the cases, since any one of them could have done the damage. The
    // listing would also show a new.tif, hill.grd or states.tif left behind.
    EXPECT_EQ(readFile(folder / "hill.gpkg"), contours);
    EXPECT_EQ(readFile(folder / "hill.tif"), "an older grid");
    EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"hill-too.gpkg", "hill.gpkg", "hill.tif",
                                                            "link-to-grid.png", "pictures", "pipe.gpkg"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "pictures"));
}

// The preview picture is written after the grid. Its path is checked
// before the run; when writing it fails all the same (here its folder
// goes while the nodes are worked out), the grid is there and the
// outcome says so, naming the picture.
TEST(FormatsJob, APreviewThatFailsAfterTheGridLeavesTheGridWritten)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    std::filesystem::create_directory(folder / "pictures");
    velmora::GridSettings settings = jobFor(folder / "hill.gpkg", folder / "hill.tif");
    settings.preview = (folder / "pictures" / "hill.png").string();
    velmora::JobCallbacks callbacks;
    // Progress is reported while the nodes are worked out, which is after the check of the
    // preview's path and before the picture is written. Removing a folder that is already gone is
    // no error, so repeated calls do no harm. Returning true lets the run go on.
    callbacks.progress = [&folder](int64_t, int64_t) {
        std::filesystem::remove_all(folder / "pictures");
        return true;
    };
    const velmora::GridOutcome outcome = velmora::runGridJob(settings, callbacks);
    // The status speaks for the grid alone; the failed picture is reported in extrasProblem.
    EXPECT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
    EXPECT_EQ(outcome.writtenFile, (folder / "hill.tif").string());
    EXPECT_NE(outcome.extrasProblem.find("hill.png"), std::string::npos) << outcome.extrasProblem;
    EXPECT_EQ(readGrid(folder / "hill.tif").columns, 14);
    // The job must not create the missing folder again in order to save the picture.
    EXPECT_FALSE(std::filesystem::exists(folder / "pictures"));
}

// An infinite height never reaches a file: the writers refuse the rows
// that hold one, naming the node, and leave no file behind.
TEST(GridWriters, RefuseAnInfiniteHeight)
{
    const TempFolder folder;
    const double inf = std::numeric_limits<double>::infinity();
    // Not-a-number stands for a blank node and is accepted by the writers, unlike an infinite
    // height.
    const double blank = std::numeric_limits<double>::quiet_NaN();
    // Here the last coordinates belong to nodes: 0, 10 and 20 make the 3 columns, 0 and 10 the 2
    // rows.
    GridSink::Shape shape;
    shape.columns = 3;
    shape.rows = 2;
    shape.xFirst = 0;
    shape.yFirst = 0;
    shape.xLast = 20;
    shape.yLast = 10;
    shape.cellSize = 10;
    struct Case
    {
        const char* sink;
        // A function rather than a finished sink, because each of the four rounds, two writers
        // with two signs, needs a new one.
        std::function<std::unique_ptr<GridSink>(const std::filesystem::path&)> make;
        const char* file;
    };
    const Case cases[] = {
        {"Surfer grid",
         [](const auto& path) { return std::make_unique<SurferGridWriter>(wxString(path.string())); },
         "grid.grd"},
        {"GeoTIFF",
         [](const auto& path) {
             return std::make_unique<RasterGridSink>(wxString(path.string()), RasterGridWriter::Options());
         },
         "grid.tif"},
    };
    for (const Case& c : cases)
        for (const double wrong : {inf, -inf}) {
            SCOPED_TRACE(std::string(c.sink) + (wrong > 0 ? " inf" : " -inf"));
            // The sink is destroyed at the end of each round, before the folder is checked below,
            // so whatever it cleans up on destruction is done by then.
            const std::unique_ptr<GridSink> sink = c.make(folder / c.file);
            ASSERT_TRUE(sink->open(shape)) << sink->error();
            const double firstRow[] = {1.0, blank, 2.0};
            // The first row holds a blank node and must be taken. This shows that the refusal of
            // the next row is due to the infinite value.
            ASSERT_TRUE(sink->writeRows(0, 1, firstRow)) << sink->error();
            // The wrong value is at index 2 of the second row; the message counts both from 0 and
            // so says "node 2 of row 1".
            const double secondRow[] = {3.0, 4.0, wrong};
            EXPECT_FALSE(sink->writeRows(1, 1, secondRow));
            for (const std::string& part : {std::string(c.file), std::string("node 2 of row 1"),
                                            std::string(wrong > 0 ? "height inf" : "height -inf")})
                EXPECT_NE(sink->error().utf8_string().find(part), std::string::npos) << sink->error();
        }
    // A finite row had been accepted each time before the refusal, so this also covers a file that
    // was already begun.
    EXPECT_TRUE(folder.fileNames().empty());
}

// A GeoTIFF result is replaced as any result is: through a link to the
// file it points at, with the replaced file's mode.
TEST(FormatsJob, GeoTiffReplacesTheTargetOfALinkAndKeepsItsMode)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    std::filesystem::create_directory(folder / "data");
    writeFile(folder / "data" / "hill.tif", "an older grid");
    // Replaces the whole mode with 0640. New files commonly get 0644 instead, so a result that
    // merely took the default would usually be noticed.
    std::filesystem::permissions(folder / "data" / "hill.tif", std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::owner_write |
                                                                   std::filesystem::perms::group_read);
    std::filesystem::create_symlink(folder / "data" / "hill.tif", folder / "link.tif");

    runJob(jobFor(folder / "hill.gpkg", folder / "link.tif"));
    // The link itself must survive. Renaming a finished file onto the link's own path would put a
    // regular file in its place and leave the old grid untouched.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.tif"));
    // The old content was plain text, so being readable as a GeoTIFF proves that the target was
    // replaced.
    EXPECT_EQ(readGrid(folder / "data" / "hill.tif").driver, "GTiff");
    EXPECT_EQ(std::filesystem::status(folder / "data" / "hill.tif").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"data", "hill.gpkg", "link.tif"}));
}

} // namespace

#include <gdal_utils.h>

namespace {

// Writes the raster, or a window of it, as GeoTIFF, in blocks of rows.
void runWindow(const TempFolder& folder, const std::filesystem::path& result,
               const velmora::RasterRequest& request, int64_t nodesPerBlock)
{
    // Expects hill.gpkg to be in the folder already; the caller writes it first.
    velmora::GridSettings settings = jobFor(folder / "hill.gpkg", result, request);
    settings.nodesPerBlock = nodesPerBlock;
    runJob(settings);
}

// The windows of one raster, mosaicked by GDAL, are the whole raster; and
// a raster written block by block is the one written at once.
TEST(FormatsJob, WindowsOfARasterMosaicToTheWholeRaster)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    // Zero nodes per block stands for the whole raster at once. It gives the reference for the run
    // in blocks of 30 and for the mosaic.
    runWindow(folder, folder / "whole.tif", raster, 0);
    runWindow(folder, folder / "blocks.tif", raster, 30);
    const StoredGrid whole = readGrid(folder / "whole.tif");
    ASSERT_EQ(whole.columns, 14);
    ASSERT_EQ(whole.rows, 15);
    EXPECT_EQ(readGrid(folder / "blocks.tif").values, whole.values);

    std::vector<std::string> names;
    // Each entry is first column, first row, columns, rows. Together they cover the raster without
    // gap or overlap: 8 + 6 = 14 columns and 6 + 9 = 15 rows.
    for (const auto& [column, row, columns, rows] :
         std::vector<std::array<int32_t, 4>>{{0, 0, 8, 6}, {8, 0, 6, 6}, {0, 6, 8, 9}, {8, 6, 6, 9}}) {
        // The window is counted in nodes of the full raster, whose extent and cell size stay the
        // same. The nodes of each part therefore fall exactly on those of the whole.
        velmora::RasterRequest window = raster;
        window.window = {column, row, columns, rows};
        names.push_back((folder / ("window-" + std::to_string(names.size()) + ".tif")).string());
        runWindow(folder, names.back(), window, 20);
    }
    // The pointers lead into the strings of names, so they are collected after the last name was
    // added. A vector that grows moves its strings and could leave earlier pointers dangling.
    std::vector<const char*> sources;
    for (const std::string& name : names)
        sources.push_back(name.c_str());
    int failed = 0;
    // The null in third place means that the sources are given by file name and not as open
    // datasets.
    GDALDatasetH mosaic = GDALBuildVRT((folder / "mosaic.vrt").c_str(), int(sources.size()), nullptr,
                                       sources.data(), nullptr, &failed);
    ASSERT_NE(mosaic, nullptr);
    // Closing the dataset writes the mosaic to disk, so it has to come before the file is read
    // back.
    GDALClose(mosaic);
    const StoredGrid merged = readGrid(folder / "mosaic.vrt");
    EXPECT_EQ(merged.columns, whole.columns);
    EXPECT_EQ(merged.rows, whole.rows);
    // GDAL places the parts by their own georeference. An equal transform and equal values show
    // that each window was stored with the right origin.
    EXPECT_EQ(merged.transform, whole.transform);
    EXPECT_EQ(merged.values, whole.values);
}

} // namespace

namespace {

// What a GIS user meets in the files gdal_contour and others write: a second
// layer of lines, a height field of text, polygon bands between two heights.
TEST(FormatsJob, InputsThatAreEasilyMisreadAreNamed)
{
    const TempFolder folder;
    TestLayer ten = contourLayer("contours_10m", hill);
    TestLayer five = contourLayer("contours_5m", hill);
    writeVectorFile(folder / "two.gpkg", "GPKG", {ten, five});

    TestLayer text = contourLayer("hill", hill);
    // The field type and the values have to change together: the loop below turns each height into
    // text to match. The cast to int gives "100" where to_string of a double would give
    // "100.000000".
    text.fields[1].type = OFTString;
    for (TestFeature& feature : text.features)
        feature.values[1] = std::to_string(static_cast<int>(std::get<double>(feature.values[1])));
    writeVectorFile(folder / "text.gpkg", "GPKG", {text});

    // Two height fields and no single one, as for an area between two contours, here from 100 to
    // 110.
    TestLayer bands{"bands", wkbPolygon, {{"ELEV_MIN", OFTReal}, {"ELEV_MAX", OFTReal}}, {}, ""};
    bands.features.push_back({"POLYGON ((0 0, 10 0, 10 10, 0 0))", {100.0, 110.0}});
    writeVectorFile(folder / "bands.gpkg", "GPKG", {bands});

    const velmora::ContoursRead two = velmora::readContours((folder / "two.gpkg").string());
    ASSERT_EQ(two.status, velmora::Status::ok) << two.message;
    ASSERT_EQ(two.warnings.size(), 1u);
    EXPECT_NE(two.warnings[0].find("read from layer contours_10m, the first of its layers of lines; it "
                                   "also has contours_5m"),
              std::string::npos)
        << two.warnings[0];
    // With the layer named there is no choice left to tell the user about, so the warning goes
    // away.
    EXPECT_TRUE(velmora::readContours((folder / "two.gpkg").string(), {"contours_5m", ""}).warnings.empty());

    struct Refusal
    {
        const char* file;
        // The layer's name comes first and the height field's second; an empty one is left for the
        // reader to find.
        velmora::ReadOptions options;
        const char* reason;
    };
    // The bands are tried twice: naming ELEV_MIN settles which height to use, but the shapes are
    // still polygons and are refused with other advice.
    const Refusal refusals[] = {
        {"text.gpkg", {}, "has a field \"elev\" named like a height, but it holds String values"},
        {"bands.gpkg", {}, "polygons between two heights (ELEV_MIN and ELEV_MAX)"},
        {"bands.gpkg", {"", "ELEV_MIN"}, "gdal_contour without -p"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.file);
        const velmora::ContoursRead read =
            velmora::readContours((folder / refusal.file).string(), refusal.options);
        EXPECT_EQ(read.status, velmora::Status::inputUnreadable);
        EXPECT_NE(read.message.find(refusal.reason), std::string::npos) << read.message;
    }
    // Named, the text field is read as numbers written as text.
    EXPECT_EQ(velmora::readContours((folder / "text.gpkg").string(), {"", "elev"}).status,
              velmora::Status::ok);
}

} // namespace
