// Contours reprojected before they are gridded: every vertex moved by
// GDAL's transformation in the traditional GIS axis order, the raster laid
// out in the target system, vertices without an image left out with a
// warning, and the settings that cannot go together refused before the run.
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include "GisTestSupport.h"
#include "JobRun.h"
#include "velmora/Velmora.h"

using namespace gistest;

namespace {

// Three closed contours and an open one around 15 E, 45 N, in degrees:
// about 1.6 km across, in UTM zone 33 north (central meridian 15 E).
const std::vector<Contour> hillInDegrees = {
    {100, {{14.99, 44.993}, {15.01, 44.993}, {15.01, 45.007}, {14.99, 45.007}, {14.99, 44.993}}},
    {110, {{14.995, 44.9965}, {15.005, 44.9965}, {15.005, 45.0035}, {14.995, 45.0035}, {14.995, 44.9965}}},
    {120, {{14.998, 44.9985}, {15.002, 44.9985}, {15.002, 45.0015}, {14.998, 45.0015}, {14.998, 44.9985}}},
    {90, {{14.985, 44.99}, {15.015, 44.991}, {15.016, 45.01}}},
};

// The contours with every vertex moved from WGS 84 to UTM zone 33N by
// GDAL, longitude first as GIS files keep it.
std::vector<Contour> inUtm(const std::vector<Contour>& contours)
{
    OGRSpatialReference wgs84;
    OGRSpatialReference utm;
    wgs84.importFromEPSG(4326);
    utm.importFromEPSG(32633);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&wgs84, &utm));
    std::vector<Contour> moved = contours;
    for (Contour& contour : moved)
        for (auto& point : contour.points)
            EXPECT_TRUE(transform->Transform(1, &point[0], &point[1]));
    return moved;
}

TestLayer layerIn(const std::vector<Contour>& contours, const char* system)
{
    TestLayer layer = contourLayer("hill", contours);
    layer.coordinateSystem = system;
    return layer;
}

// 40 m pixels over the hill in UTM zone 33N, which holds 15 E, 45 N at
// about (500000, 4982950).
velmora::GridSettings utmJob(const std::filesystem::path& contours, const std::filesystem::path& result)
{
    velmora::GridSettings settings;
    settings.input = contours.string();
    settings.output = result.string();
    settings.dataType = velmora::DataType::float64;
    settings.pixels =
        velmora::PixelGrid{velmora::Extent{499200, 4982200, 500800, 4983800}, 40.0, 0, 0, false};
    return settings;
}

} // namespace

// Gridding the contours in degrees with a target system gives the very grid
// of the same contours moved into it beforehand; the raster is laid out in
// the target system and the grid carries it.
TEST(Reprojection, GivesTheGridOfTheContoursMovedBeforehand)
{
    const TempFolder folder;
    writeVectorFile(folder / "degrees.gpkg", "GPKG", {layerIn(hillInDegrees, "EPSG:4326")});
    writeVectorFile(folder / "utm.gpkg", "GPKG", {layerIn(inUtm(hillInDegrees), "EPSG:32633")});

    const velmora::GridOutcome before =
        velmora::runGridJob(utmJob(folder / "utm.gpkg", folder / "before.tif"));
    ASSERT_EQ(before.status, velmora::Status::ok) << before.message;
    velmora::GridSettings settings = utmJob(folder / "degrees.gpkg", folder / "reprojected.tif");
    settings.targetCoordinateSystem = "EPSG:32633";
    const velmora::GridOutcome reprojected = velmora::runGridJob(settings);
    ASSERT_EQ(reprojected.status, velmora::Status::ok) << reprojected.message;
    EXPECT_TRUE(reprojected.warnings.empty()) << reprojected.warnings.front();

    // Easting first: swapped axes would put the hill near (4982950, 500000)
    // or fail altogether.
    EXPECT_NEAR(reprojected.contourExtent.xMin, 498800, 100);
    EXPECT_NEAR(reprojected.contourExtent.yMax, 4984050, 100);
    EXPECT_EQ(reprojected.contourLines, 4);
    EXPECT_EQ(reprojected.segments, before.segments);
    EXPECT_EQ(reprojected.coordinateSystemName, "WGS 84 / UTM zone 33N");
    EXPECT_GT(reprojected.counts.withHeight, 0);

    const StoredGrid expected = readGrid(folder / "before.tif");
    const StoredGrid grid = readGrid(folder / "reprojected.tif");
    EXPECT_EQ(grid.transform, expected.transform);
    EXPECT_EQ(grid.transform[0], 499200.0);
    EXPECT_EQ(grid.values, expected.values);
    EXPECT_NE(grid.wkt.find("UTM zone 33N"), std::string::npos) << grid.wkt;
}

// A system the contours are already in moves nothing: the same segments,
// so the same grid as without reprojection.
TEST(Reprojection, IntoTheContoursOwnSystemChangesNothing)
{
    const TempFolder folder;
    writeVectorFile(folder / "utm.gpkg", "GPKG", {layerIn(inUtm(hillInDegrees), "EPSG:32633")});
    const velmora::GridOutcome plain = velmora::runGridJob(utmJob(folder / "utm.gpkg", folder / "plain.tif"));
    velmora::GridSettings settings = utmJob(folder / "utm.gpkg", folder / "same.tif");
    settings.targetCoordinateSystem = "EPSG:32633";
    const velmora::GridOutcome same = velmora::runGridJob(settings);
    ASSERT_EQ(same.status, velmora::Status::ok) << same.message;
    EXPECT_EQ(same.contourLines, plain.contourLines);
    EXPECT_EQ(same.segments, plain.segments);
    EXPECT_EQ(readGrid(folder / "same.tif").values, readGrid(folder / "plain.tif").values);
}

// A vertex the target system cannot hold (here on the far side of the
// globe for an orthographic view of 15 E, 45 N) is left out: its line
// joins its neighbours, and a warning counts it.
TEST(Reprojection, VertexWithoutAnImageIsLeftOutAndCounted)
{
    const TempFolder folder;
    std::vector<Contour> contours = hillInDegrees;
    auto& square = contours[0].points;
    square.insert(square.begin() + 2, {-165.0, -45.0});
    writeVectorFile(folder / "degrees.gpkg", "GPKG", {layerIn(contours, "EPSG:4326")});

    velmora::GridSettings settings;
    settings.input = (folder / "degrees.gpkg").string();
    settings.output = (folder / "view.tif").string();
    settings.cellSize = 100;
    settings.targetCoordinateSystem = "+proj=ortho +lat_0=45 +lon_0=15 +datum=WGS84 +units=m";
    const velmora::GridOutcome outcome = velmora::runGridJob(settings);
    ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_NE(outcome.warnings[0].find("1 of the 19 contour vertices have no image"), std::string::npos)
        << outcome.warnings[0];
    // The square keeps its 4 sides: the vertex between two of its corners
    // went, and the corners joined again.
    EXPECT_EQ(outcome.segments, 4 + 4 + 4 + 2);
    EXPECT_EQ(outcome.contourLines, 4);
    EXPECT_LT(outcome.contourExtent.xMax - outcome.contourExtent.xMin, 3000);
}

// What cannot be reprojected is refused before anything is written.
TEST(Reprojection, SettingsThatCannotWorkAreRefusedBeforeTheRun)
{
    const TempFolder folder;
    writeVectorFile(folder / "degrees.gpkg", "GPKG", {layerIn(hillInDegrees, "EPSG:4326")});
    writeFile(folder / "hill.bna", bnaText(inUtm(hillInDegrees)));
    struct Case
    {
        const char* name;
        const char* input;
        const char* target;
        const char* assigned;
        const char* source;
        velmora::Status status;
        const char* message;
    };
    const Case cases[] = {
        {"NoSystemToReprojectFrom", "hill.bna", "EPSG:4326", "", "", velmora::Status::settingsRefused,
         "the contours have no coordinate system to reproject them from"},
        {"AssignedAndTargetSystem", "degrees.gpkg", "EPSG:32633", "EPSG:32633", "",
         velmora::Status::settingsRefused, "cannot both be given"},
        {"UnknownTarget", "degrees.gpkg", "EPSG:999999", "", "", velmora::Status::settingsRefused,
         "EPSG:999999"},
        {"UnknownSource", "hill.bna", "EPSG:4326", "", "EPSG:999998", velmora::Status::settingsRefused,
         "EPSG:999998"},
        {"NoVertexHasAnImage", "degrees.gpkg", "+proj=ortho +lat_0=-45 +lon_0=-165 +datum=WGS84", "", "",
         velmora::Status::noContours, "none of the 18 contour vertices has an image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velmora::GridSettings settings = utmJob(folder / c.input, folder / "grid.tif");
        settings.targetCoordinateSystem = c.target;
        settings.coordinateSystem = c.assigned;
        settings.sourceCoordinateSystem = c.source;
        bool started = false;
        velmora::JobCallbacks callbacks;
        callbacks.step = [&started](velmora::JobStep) { started = true; };
        const velmora::GridOutcome outcome = velmora::runGridJob(settings, callbacks);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
        EXPECT_FALSE(started);
        EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"degrees.gpkg", "hill.bna"}));
    }
}

// A BNA file has no coordinate system; named as the source, it can be
// reprojected like any other.
TEST(Reprojection, SourceSystemNamedForABnaFile)
{
    const TempFolder folder;
    writeFile(folder / "hill.bna", bnaText(inUtm(hillInDegrees)));
    velmora::GridSettings settings;
    settings.input = (folder / "hill.bna").string();
    settings.output = (folder / "grid.tif").string();
    settings.cellSize = 0.0005;
    settings.sourceCoordinateSystem = "EPSG:32633";
    settings.targetCoordinateSystem = "EPSG:4326";
    const velmora::GridOutcome outcome = velmora::runGridJob(settings);
    ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
    EXPECT_NEAR(outcome.contourExtent.xMin, 14.985, 1e-6);
    EXPECT_NEAR(outcome.contourExtent.yMax, 45.01, 1e-6);
    EXPECT_EQ(outcome.coordinateSystemName, "WGS 84");
}

namespace {

// A ring as WKT, every coordinate in its shortest exact form.
std::string polygonWkt(const std::vector<std::array<double, 2>>& ring)
{
    std::string wkt = "POLYGON ((";
    for (const auto& [x, y] : ring) {
        char text[64];
        char* end = std::to_chars(text, text + 32, x).ptr;
        *end++ = ' ';
        end = std::to_chars(end, text + sizeof text, y).ptr;
        wkt += (&x == &ring.front()[0] ? "" : ", ") + std::string(text, end);
    }
    return wkt + "))";
}

} // namespace

// A boundary typed in the contours' degrees is reprojected with them, and a
// file that carries its own system is moved from it into the grid's: both
// give the grid of the same polygon moved into UTM beforehand.
TEST(Reprojection, BoundaryMovesWithTheContoursOrFromItsOwnSystem)
{
    const TempFolder folder;
    writeVectorFile(folder / "degrees.gpkg", "GPKG", {layerIn(hillInDegrees, "EPSG:4326")});
    writeVectorFile(folder / "utm.gpkg", "GPKG", {layerIn(inUtm(hillInDegrees), "EPSG:32633")});
    const Contour area{
        0, {{14.996, 44.995}, {15.006, 44.996}, {15.004, 45.005}, {14.995, 45.004}, {14.996, 44.995}}};
    TestLayer areaLayer{"area", wkbPolygon, {}, {{polygonWkt(area.points), {}}}, "EPSG:4326"};
    writeVectorFile(folder / "area.gpkg", "GPKG", {areaLayer});

    velmora::GridSettings settings = utmJob(folder / "utm.gpkg", folder / "expected.tif");
    settings.clip.source = polygonWkt(inUtm({area})[0].points);
    const velmora::GridOutcome expected = velmora::runGridJob(settings);
    ASSERT_EQ(expected.status, velmora::Status::ok) << expected.message;
    EXPECT_GT(expected.counts.outside, 400);
    EXPECT_GT(expected.counts.withHeight, 400);
    const std::vector<double> expectedValues = readGrid(folder / "expected.tif").values;

    settings = utmJob(folder / "degrees.gpkg", folder / "typed.tif");
    settings.targetCoordinateSystem = "EPSG:32633";
    settings.clip.source = polygonWkt(area.points);
    const velmora::GridOutcome typed = velmora::runGridJob(settings);
    ASSERT_EQ(typed.status, velmora::Status::ok) << typed.message;
    EXPECT_EQ(typed.counts.outside, expected.counts.outside);

    settings = utmJob(folder / "utm.gpkg", folder / "file.tif");
    settings.clip.source = (folder / "area.gpkg").string();
    const velmora::GridOutcome file = velmora::runGridJob(settings);
    ASSERT_EQ(file.status, velmora::Status::ok) << file.message;
    EXPECT_EQ(file.counts.outside, expected.counts.outside);

    for (const char* name : {"typed.tif", "file.tif"}) {
        const std::vector<double> values = readGrid(folder / name).values;
        ASSERT_EQ(values.size(), expectedValues.size()) << name;
        EXPECT_EQ(values, expectedValues) << name;
    }
}
