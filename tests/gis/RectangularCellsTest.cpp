// Cells that are not square and grids laid on the pixels of an existing
// raster: the nodes, the georeference of a GeoTIFF and the header of a
// Surfer grid carry the spacing along x and along y apart, the rings grow
// by half the smaller side, and a DEM given as the pattern is matched
// pixel for pixel.
#include "velmora/Velmora.h"

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include "GisTestSupport.h"
#include "JobRun.h"
#include "TestFiles.h"

namespace {

using gistest::readFile;
using gistest::writeFile;

// 5 x 4 nodes, 40 apart along x and 25 along y.
const velmora::RasterRequest tallCells{1000, 1000, 1200, 1100, 40, {}, 25};

using velmora_test::linesOf;

class RectangularCells : public testing::Test
{
protected:
    void SetUp() override { writeFile(folder / "hill.bna", gistest::bnaText(gistest::hill)); }

    velmora::GridSettings hillJob(const velmora::RasterRequest& raster, const std::string& result) const
    {
        return velmora_test::jobSettings(folder / "hill.bna", raster, folder / result);
    }

    // The diagnostic lines of a run over the hill.
    std::string diagnosticsOf(const velmora::RasterRequest& raster) const
    {
        velmora::GridSettings settings = hillJob(raster, "lines.grd");
        std::ostringstream lines;
        settings.diagnostics = &lines;
        const velmora::GridOutcome outcome = velmora::runGridJob(settings);
        EXPECT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
        return lines.str();
    }

    // A GeoTIFF of the given size and geotransform, in NZTM or the system given.
    void writeDem(const std::string& name, int columns, int rows, const std::array<double, 6>& transform,
                  int epsg = 2193) const
    {
        GDALAllRegister();
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDatasetUniquePtr dem(
            driver->Create((folder / name).c_str(), columns, rows, 1, GDT_Float32, nullptr));
        ASSERT_TRUE(dem);
        std::array<double, 6> t = transform;
        dem->SetGeoTransform(t.data());
        OGRSpatialReference nztm;
        nztm.importFromEPSG(epsg);
        dem->SetSpatialRef(&nztm);
    }

    gistest::TempFolder folder;
};

TEST_F(RectangularCells, NodesAndGeoTransformHaveTheirOwnSpacingAlongEachAxis)
{
    std::vector<double> x;
    std::vector<double> y;
    const velmora::RasterLayout layout = velmora::nodeCoordinates(tallCells, x, y);
    ASSERT_EQ(layout.status, velmora::Status::ok) << layout.message;
    EXPECT_EQ(layout.columns, 5);
    EXPECT_EQ(layout.rows, 4);
    EXPECT_EQ(layout.cellSize, 40);
    EXPECT_EQ(layout.cellHeight, 25);
    EXPECT_EQ(x, (std::vector<double>{1000, 1040, 1080, 1120, 1160}));
    EXPECT_EQ(y, (std::vector<double>{1000, 1025, 1050, 1075}));
    const std::array<double, 6> expected{980, 40, 0, 1087.5, 0, -25};
    EXPECT_EQ(velmora::geoTransform(layout), expected);

    // A square cell keeps its one size along both axes.
    const velmora::RasterLayout square = velmora::layoutRaster({1000, 1000, 1200, 1100, 40, {}, 40});
    EXPECT_EQ(square.cellHeight, 40);
    EXPECT_EQ(velmora::geoTransform(square), (std::array<double, 6>{980, 40, 0, 1060, 0, -40}));
}

TEST_F(RectangularCells, SurferHeaderAndGeoTiffCarryBothSpacings)
{
    const velmora::GridOutcome surfer = velmora::runGridJob(hillJob(tallCells, "tall.grd"));
    ASSERT_EQ(surfer.status, velmora::Status::ok) << surfer.message;
    const std::string header = "DSAA\n5 4\n1000 1160\n1000 1075\n";
    EXPECT_EQ(readFile(folder / "tall.grd").substr(0, header.size()), header);

    const velmora::GridOutcome tiff = velmora::runGridJob(hillJob(tallCells, "tall.tif"));
    ASSERT_EQ(tiff.status, velmora::Status::ok) << tiff.message;
    const gistest::StoredGrid stored = gistest::readGrid(folder / "tall.tif");
    EXPECT_EQ(stored.columns, 5);
    EXPECT_EQ(stored.rows, 4);
    EXPECT_EQ(stored.transform, (std::array<double, 6>{980, 40, 0, 1087.5, 0, -25}));
}

TEST_F(RectangularCells, TheRingsGrowByHalfTheSmallerSide)
{
    // Nodes 60 apart along one axis and 20 along the other are every third
    // node of a grid of 20 m squares along the wide axis; with rings of
    // half the smaller side (10 m) each of their diagnostic lines, rings
    // and heights included, is that node's line in the square grid.
    const std::vector<std::string> square = linesOf(diagnosticsOf({800, 800, 1820, 1820, 20, {}}));
    ASSERT_EQ(square.size(), 51u * 51u);
    struct Case
    {
        const char* name;
        velmora::RasterRequest raster;
        int columnStep, rowStep;
    };
    const Case cases[] = {
        {"wide cells", {800, 800, 1820, 1820, 60, {}, 20}, 3, 1},
        {"tall cells", {800, 800, 1820, 1820, 20, {}, 60}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = linesOf(diagnosticsOf(c.raster));
        const int columns = (51 + c.columnStep - 1) / c.columnStep;
        const int rows = (51 + c.rowStep - 1) / c.rowStep;
        ASSERT_EQ(lines.size(), size_t(columns * rows));
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                ASSERT_EQ(lines[size_t(row * columns + column)],
                          square[size_t(row * c.rowStep * 51 + column * c.columnStep)])
                    << "column " << column << ", row " << row;
    }
}

TEST_F(RectangularCells, AGridLikeADemLandsOnItsPixels)
{
    struct Case
    {
        const char* name;
        int columns, rows;
        std::array<double, 6> transform;
    };
    const Case cases[] = {
        {"square pixels", 30, 24, {700, 25, 0, 1700, 0, -25}},
        {"pixels 30 by 20", 21, 40, {650.5, 30, 0, 1750, 0, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeDem("dem.tif", c.columns, c.rows, c.transform);
        velmora::GridSettings settings;
        settings.input = (folder / "hill.bna").string();
        settings.output = (folder / "like.tif").string();
        settings.pixelsLike = (folder / "dem.tif").string();
        const velmora::GridOutcome outcome = velmora::runGridJob(settings);
        ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
        const gistest::StoredGrid grid = gistest::readGrid(folder / "like.tif");
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(grid.transform, c.transform);
        // Contours without a coordinate system get the DEM's.
        EXPECT_NE(grid.wkt.find("NZGD2000"), std::string::npos) << grid.wkt;
    }
}

// The DEM's coordinate system where none is asked for: contours already in
// it stay as they are, contours in another one are reprojected into it, and
// a system given for the grid wins over the DEM's.
TEST_F(RectangularCells, TheDemsCoordinateSystemIsTheGridsWhereNoneIsAskedFor)
{
    std::vector<velmora::ContourLine> rings;
    for (int k = 0; k < 3; ++k) {
        const double r = 900.0 - 300.0 * k;
        const double x0 = 1'751'000.0;
        const double y0 = 5'901'000.0;
        rings.push_back({100.0 + 10.0 * k,
                         {x0 - r, x0 + r, x0 + r, x0 - r, x0 - r},
                         {y0 - r, y0 - r, y0 + r, y0 + r, y0 - r}});
    }
    const velmora::Contours nztm = velmora::Contours::fromLines(rings, "EPSG:2193");
    struct Case
    {
        const char* name;
        int demSystem;
        std::string assigned;
        std::string expectedSystem; // a part of the grid's system's name
        bool reprojected;
    };
    const Case cases[] = {
        {"the contours' own system", 2193, "", "New Zealand Transverse Mercator", false},
        {"another system", 32760, "", "UTM zone 60S", true},
        {"a system given for the grid", 32760, "EPSG:2193", "New Zealand Transverse Mercator", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeDem("dem.tif", 20, 20, {1'750'000, 100, 0, 5'902'000, 0, -100}, c.demSystem);
        velmora::GridSettings settings;
        settings.contours = nztm;
        settings.output = (folder / "like.tif").string();
        settings.pixelsLike = (folder / "dem.tif").string();
        settings.coordinateSystem = c.assigned;
        const velmora::GridOutcome outcome = velmora::runGridJob(settings);
        ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
        EXPECT_NE(outcome.coordinateSystemName.find(c.expectedSystem), std::string::npos)
            << outcome.coordinateSystemName;
        EXPECT_EQ(outcome.contourExtent.xMin != nztm.extent().xMin, c.reprojected)
            << outcome.contourExtent.xMin;
    }
}

TEST_F(RectangularCells, APatternRasterIsRefusedWithTheReason)
{
    writeDem("dem.tif", 10, 10, {700, 25, 0, 1700, 0, -25});
    writeFile(folder / "notes.txt", "not a raster");
    struct Case
    {
        const char* name;
        std::string like;
        double cellSize;
        std::string expected; // a part of the message
    };
    const Case cases[] = {
        {"not a raster", (folder / "notes.txt").string(), 0, "notes.txt"},
        {"missing", (folder / "missing.tif").string(), 0, "missing.tif"},
        {"with a cell size", (folder / "dem.tif").string(), 10, "cannot go with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velmora::GridSettings settings;
        settings.input = (folder / "hill.bna").string();
        settings.output = (folder / "like.tif").string();
        settings.pixelsLike = c.like;
        settings.cellSize = c.cellSize;
        const velmora::GridOutcome outcome = velmora::runGridJob(settings);
        EXPECT_EQ(outcome.status, velmora::Status::settingsRefused);
        EXPECT_NE(outcome.message.find(c.expected), std::string::npos) << outcome.message;
    }
}

} // namespace
