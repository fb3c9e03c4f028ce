// The one job with the formats around it, as the batch tool and the dialog
// run it: vector contours in, GeoTIFF and Surfer grids out, the coordinate
// system carried over, and a preview picture.
#include <cmath>

#include <gtest/gtest.h>

#include "GisTestSupport.h"
#include "gis/GisJob.h"
#include "interp/sel_attrib_points.h"

using namespace gistest;

namespace {

// A hill of three closed contours and a ridge line beside it, in New
// Zealand map grid coordinates.
const std::vector<Contour> hill = {
    {100, {{1000, 1000}, {1600, 1000}, {1600, 1600}, {1000, 1600}, {1000, 1000}}},
    {110, {{1100, 1100}, {1500, 1100}, {1500, 1500}, {1100, 1500}, {1100, 1100}}},
    {120, {{1200, 1200}, {1400, 1200}, {1400, 1400}, {1200, 1400}, {1200, 1200}}},
    {90, {{900, 900}, {1700, 910}, {1710, 1700}}},
};
// The far edges carry no node: (1650 - 950) / 50 gives 14 columns, at 950 to 1600, and (1700 -
// 950) / 50 gives 15 rows, at 950 to 1650. The sizes, transforms and windows checked below follow
// from these numbers.
const GridPipeline::RasterRequest raster{950, 950, 1650, 1700, 50};

// contourLayer leaves the coordinate system empty, so it is set here; the tests look for the
// digits 2193 to see that it was carried along.
TestLayer hillLayer()
{
    TestLayer layer = contourLayer("hill", hill);
    layer.coordinateSystem = "EPSG:2193";
    return layer;
}

// Reads the contours and runs the job; fails the test when either fails.
void runJob(GisJob& formats, GridPipeline& job, const std::filesystem::path& contours,
            const std::filesystem::path& result)
{
    const GridPipeline::InputReport input = formats.readContours(job, wxString(contours.string()));
    // The status must be exactly read, so readWithWarning fails here too. An ASSERT leaves only
    // this helper; the calling test goes on after it.
    ASSERT_EQ(input.status, GridPipeline::InputStatus::read) << input.message;
    ASSERT_EQ(formats.checkOutput(wxString(result.string())), "");
    // prepare gets the hooks before run uses them, and both get the same result path.
    GridPipeline::RunHooks hooks;
    formats.prepare(hooks, wxString(result.string()));
    const GridPipeline::RunReport report = job.run(raster, wxString(result.string()), hooks);
    ASSERT_EQ(report.status, GridPipeline::RunStatus::written) << report.message;
}

struct Format
{
    const char* driver;
    const char* fileName;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case shows its driver instead
// of the bytes of two pointers.
void PrintTo(const Format& f, std::ostream* out) { *out << f.driver; }

class SameGridAsBna : public testing::TestWithParam<Format>
{
};

TEST_P(SameGridAsBna, ByteForByte)
{
    const TempFolder folder;
    writeFile(folder / "hill.bna", bnaText(hill));
    writeVectorFile(folder / GetParam().fileName, GetParam().driver, {hillLayer()});

    // Each input has its own GisJob and GridPipeline, so nothing read from the BNA file can reach
    // the second grid.
    GisJob bnaFormats;
    GridPipeline bnaJob;
    runJob(bnaFormats, bnaJob, folder / "hill.bna", folder / "bna.grd");
    GisJob vectorFormats;
    GridPipeline vectorJob;
    runJob(vectorFormats, vectorJob, folder / GetParam().fileName, folder / "vector.grd");

    // Both results are Surfer grids over the same raster, so a difference can only come from how
    // the contours were read.
    EXPECT_EQ(readFile(folder / "vector.grd"), readFile(folder / "bna.grd"));
    // Only the code is looked for, which leaves open the form in which each format hands the
    // system back.
    EXPECT_NE(vectorFormats.getCoordinateSystem().find("2193"), wxString::npos);
    // A Surfer grid cannot keep that coordinate system, which the user is told.
    EXPECT_NE(vectorFormats.coordinateSystemWarning(wxString((folder / "vector.grd").string())), "");
    // The BNA text holds no coordinate system, so none is lost and there is nothing to warn of.
    EXPECT_EQ(bnaFormats.coordinateSystemWarning(wxString((folder / "bna.grd").string())), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, SameGridAsBna,
                         testing::Values(Format{"GPKG", "hill.gpkg"},
                                         Format{"ESRI Shapefile", "hill.shp"},
                                         Format{"GeoJSON", "hill.geojson"}));

// North up, nodes at pixel centres, blank nodes as nodata, the layer's
// coordinate system, and every value the job computed.
TEST(GisJob, GeoTiffHoldsTheGridWithItsCoordinateSystem)
{
    // Declared first and so destroyed last: the folder is removed only after the job objects are
    // gone.
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    GisJob::Options options;
    // The computed heights are doubles. Storing them as float64 lets the loop below ask for
    // equality; a narrower type would round them.
    options.dataType = RasterGridWriter::DataType::float64;
    options.preview = (folder / "hill.png").string();
    GisJob formats(options);
    GridPipeline job;
    runJob(formats, job, folder / "hill.gpkg", folder / "hill.tif");
    wxString previewError;
    EXPECT_TRUE(formats.writePreview(job, previewError)) << previewError;
    EXPECT_EQ(readGrid(folder / "hill.png").driver, "PNG");

    const StoredGrid grid = readGrid(folder / "hill.tif");
    // The loop below turns these sizes into indexes for both arrays, so a wrong size has to end
    // the test here.
    ASSERT_EQ(grid.columns, 14);
    ASSERT_EQ(grid.rows, 15);
    EXPECT_EQ(grid.driver, "GTiff");
    EXPECT_EQ(grid.type, GDT_Float64);
    // The transform starts at the outer corner of the pixel, half a cell west of the first node:
    // 950 - 25 = 925.
    EXPECT_EQ(grid.transform[0], 925.0);
    EXPECT_EQ(grid.transform[1], 50.0);
    // The northernmost node lies at 950 + 14 * 50 = 1650, and the pixel's edge half a cell
    // further, at 1675. The step in y is negative because the stored rows run south.
    EXPECT_EQ(grid.transform[3], 950.0 + 14 * 50 + 25);
    EXPECT_EQ(grid.transform[5], -50.0);
    EXPECT_NE(grid.wkt.find("2193"), std::string::npos);
    // The value is dereferenced for blank nodes below, so a grid without one must stop the test.
    ASSERT_TRUE(grid.noData.has_value());

    const std::vector<double>& heights = job.getInterpolation()->getRasterZ();
    int blank = 0;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column)
        {
            const double stored = grid.values[row * grid.columns + column];
            // The job keeps its southern row first and the file its northern one. With 15 rows of
            // 14, stored row 0 is compared with computed row 14, which starts at index 196.
            const double computed = heights[(grid.rows - 1 - row) * grid.columns + column];
            // Blank nodes are NaN in the job. NaN equals nothing, itself included, so these are
            // checked against the nodata value instead.
            if (std::isnan(computed))
            {
                EXPECT_EQ(stored, *grid.noData);
                ++blank;
            }
            else
                EXPECT_EQ(stored, computed) << row << "," << column;
        }
    // Without this a grid of 210 blank nodes would pass the loop above.
    EXPECT_LT(blank, grid.columns * grid.rows);
}

TEST(GisJob, NamedCoordinateSystemOverridesTheLayersAndBadOnesAreRefused)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    GisJob::Options options;
    // Differs from the layer's EPSG:2193, so finding 27200 in the result shows that the option
    // won.
    options.coordinateSystem = "EPSG:27200";
    GisJob formats(options);
    GridPipeline job;
    runJob(formats, job, folder / "hill.gpkg", folder / "hill.tif");
    EXPECT_NE(readGrid(folder / "hill.tif").wkt.find("27200"), std::string::npos);

    options.coordinateSystem = "EPSG:no-such-code";
    GisJob badSystem(options);
    // The refusal comes from checkOutput alone, before any contours are read or a job is run.
    EXPECT_NE(badSystem.checkOutput(wxString((folder / "other.tif").string())), "");

    GisJob::Options unknownDriver;
    unknownDriver.format = "NoSuchDriver";
    // The message has to name the driver, so that the user can tell which setting was refused.
    EXPECT_NE(GisJob(unknownDriver).checkOutput(wxString((folder / "x.dat").string())).find("NoSuchDriver"),
              wxString::npos);
}

// Features without a height are left out with a warning that counts them;
// a file GDAL cannot read leaves no contours.
TEST(GisJob, InputProblemsAreReported)
{
    const TempFolder folder;
    TestLayer layer = hillLayer();
    // The single value goes to the first field, id, as null; elev gets no value at all, so this
    // feature has no height.
    layer.features.push_back({"LINESTRING (0 0, 10 10)", {std::monostate()}});
    writeVectorFile(folder / "nulls.gpkg", "GPKG", {layer});
    writeFile(folder / "broken.gpkg", "not a GeoPackage");

    GisJob formats;
    GridPipeline job;
    const GridPipeline::InputReport nulls = formats.readContours(job, wxString((folder / "nulls.gpkg").string()));
    EXPECT_EQ(nulls.status, GridPipeline::InputStatus::readWithWarning);
    EXPECT_NE(nulls.message.find("1 features without a height"), wxString::npos) << nulls.message;
    // The four contours of the hill are still taken in although one feature was left out.
    EXPECT_GT(job.getSegments().nSegments(), 0);

    // The same job is used again on purpose: it still holds the segments of the first file, and
    // the failed read must leave none of them behind.
    const GridPipeline::InputReport broken = formats.readContours(job, wxString((folder / "broken.gpkg").string()));
    EXPECT_EQ(broken.status, GridPipeline::InputStatus::unreadable);
    EXPECT_NE(broken.message.find("broken.gpkg"), wxString::npos) << broken.message;
    EXPECT_EQ(job.getSegments().nSegments(), 0);
}

} // namespace

namespace {

// A GeoTIFF result is replaced as any result is: through a link to the
// file it points at, with the replaced file's mode.
TEST(GisJob, GeoTiffReplacesTheTargetOfALinkAndKeepsItsMode)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    std::filesystem::create_directory(folder / "data");
    // Plain text, so that reading the file back as GTiff below proves its content was replaced.
    writeFile(folder / "data" / "hill.tif", "an older grid");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a result with
    // default permissions would be noticed.
    std::filesystem::permissions(folder / "data" / "hill.tif",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                                     | std::filesystem::perms::group_read);
    std::filesystem::create_symlink(folder / "data" / "hill.tif", folder / "link.tif");

    GisJob formats;
    GridPipeline job;
    runJob(formats, job, folder / "hill.gpkg", folder / "link.tif");
    // is_symlink looks at the link itself. A result renamed over the link would leave a regular
    // file here and the old text in data.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.tif"));
    EXPECT_EQ(readGrid(folder / "data" / "hill.tif").driver, "GTiff");
    EXPECT_EQ(std::filesystem::status(folder / "data" / "hill.tif").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                  | std::filesystem::perms::group_read);
    // The list is exact, so a temporary file left beside the link fails the test.
    EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"data", "hill.gpkg", "link.tif"}));
}

} // namespace

#include <gdal_utils.h>

namespace {

// Writes the raster, or a window of it, as GeoTIFF, in blocks of rows.
void runWindow(const TempFolder& folder, const std::filesystem::path& result, GridPipeline::RasterRequest request,
               int64_t nodesPerBlock)
{
    // The folder must already hold hill.gpkg. It is read anew on each call, so the windows share
    // no state and must agree through their requests alone.
    GisJob formats;
    GridPipeline job;
    job.setNodesPerBlock(nodesPerBlock);
    ASSERT_EQ(formats.readContours(job, wxString((folder / "hill.gpkg").string())).status,
              GridPipeline::InputStatus::read);
    ASSERT_EQ(formats.checkOutput(wxString(result.string())), "");
    GridPipeline::RunHooks hooks;
    formats.prepare(hooks, wxString(result.string()));
    const GridPipeline::RunReport report = job.run(request, wxString(result.string()), hooks);
    ASSERT_EQ(report.status, GridPipeline::RunStatus::written) << report.message;
}

// The windows of one raster, mosaicked by GDAL, are the whole raster; and
// a raster written block by block is the one written at once.
TEST(GisJob, WindowsOfARasterMosaicToTheWholeRaster)
{
    const TempFolder folder;
    writeVectorFile(folder / "hill.gpkg", "GPKG", {hillLayer()});
    runWindow(folder, folder / "whole.tif", raster, 0);
    // 30 nodes are far fewer than the 14 * 15 = 210 of the raster, so it cannot go out as one
    // block.
    runWindow(folder, folder / "blocks.tif", raster, 30);
    const StoredGrid whole = readGrid(folder / "whole.tif");
    ASSERT_EQ(whole.columns, 14);
    ASSERT_EQ(whole.rows, 15);
    EXPECT_EQ(readGrid(folder / "blocks.tif").values, whole.values);

    std::vector<std::string> names;
    // Column, row, columns, rows. The four windows meet without gap or overlap: 8 + 6 = 14
    // columns, 6 + 9 = 15 rows, and 48 + 36 + 72 + 54 = 210 nodes.
    for (const auto& [column, row, columns, rows] :
         std::vector<std::array<int32_t, 4>>{{0, 0, 8, 6}, {8, 0, 6, 6}, {0, 6, 8, 9}, {8, 6, 6, 9}})
    {
        GridPipeline::RasterRequest window = raster;
        window.windowColumn = column;
        window.windowRow = row;
        window.windowColumns = columns;
        window.windowRows = rows;
        // The size is taken before the new name is added, so the files are window-0 to window-3.
        names.push_back((folder / ("window-" + std::to_string(names.size()) + ".tif")).string());
        runWindow(folder, names.back(), window, 20);
    }
    // The pointers are collected only once names is complete, since a growing vector moves its
    // strings and could leave earlier pointers dangling.
    std::vector<const char*> sources;
    for (const std::string& name : names)
        sources.push_back(name.c_str());
    int failed = 0;
    GDALDatasetH mosaic = GDALBuildVRT((folder / "mosaic.vrt").c_str(), int(sources.size()), nullptr,
                                       sources.data(), nullptr, &failed);
    ASSERT_NE(mosaic, nullptr);
    // Closing writes the VRT file out, which has to happen before readGrid opens it.
    GDALClose(mosaic);
    const StoredGrid merged = readGrid(folder / "mosaic.vrt");
    EXPECT_EQ(merged.columns, whole.columns);
    EXPECT_EQ(merged.rows, whole.rows);
    // GDAL places each window by its own transform, so a window written with a wrong origin would
    // shift or stretch the mosaic.
    EXPECT_EQ(merged.transform, whole.transform);
    EXPECT_EQ(merged.values, whole.values);
}

} // namespace
