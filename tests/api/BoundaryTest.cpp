// A boundary cuts the grid: the nodes inside get the very heights, states
// and diagnostic lines of a grid without one, the nodes outside no height,
// their own state and no line; polygons come from WKT, files and the
// contours' hull, and bad ones are refused with a reason.
#include "velmora/Velmora.h"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"

namespace fs = std::filesystem;
using velmora_test::hillBna;
using velmora_test::readFile;
using velmora_test::writeFile;

namespace {

// A square around the hill, 500 to 1500, with a hole 900 to 1100 over its
// summit: both on lines of nodes 100 apart.
const char* const squareWithHole =
    "POLYGON ((500 500, 1500 500, 1500 1500, 500 1500, 500 500), (900 900, 1100 900, 1100 1100, 900 1100, "
    "900 900))";

// States independently which nodes the boundary should keep. Edges of the outer ring and of the
// hole both count as inside, hence the strict comparisons for the hole: the node (900, 1000) is
// kept, while (1000, 1000) is cut out.
bool insideSquareWithHole(double x, double y)
{
    const bool inSquare = x >= 500 && x <= 1500 && y >= 500 && y <= 1500;
    const bool inHole = x > 900 && x < 1100 && y > 900 && y < 1100;
    return inSquare && !inHole;
}

using velmora_test::linesOf;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Gives the tests a folder of their own with the hill's contours, both as a file, which the grid
// jobs read by path, and already read into memory, for the direct calls.
class BoundaryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = velmora_test::freshTestFolder("velmora-boundary");
        writeFile(folder / "hill.bna", hillBna);
        hill = velmora::readContours(path("hill.bna")).contours;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Reads a source that is expected to be good. A function that returns a value can use EXPECT
    // but not ASSERT, so a refused source still returns its polygons; callers that index the
    // result assert its size first.
    std::vector<velmora::Polygon> polygonsOf(const std::string& source) const
    {
        const velmora::BoundaryRead read = velmora::readBoundary({source, {}, {}}, hill);
        EXPECT_EQ(read.status, velmora::Status::ok) << read.message;
        return read.polygons;
    }

    fs::path folder;
    velmora::Contours hill;
    // Nodes lie at 0, 100 and so on up to 1900 in both directions, none at 2000: 20 by 20, so the
    // arrays below hold 400 values.
    const velmora::RasterRequest raster{0, 0, 2000, 2000, 100, {}};
};

} // namespace

TEST_F(BoundaryTest, NodesInsideAreThoseOfTheWholeGridAndTheOthersBlank)
{
    // Both methods leave the nodes outside out of their squares of nodes.
    for (const velmora::Method method : {velmora::Method::rings, velmora::Method::distance}) {
        SCOPED_TRACE(velmora::methodName(method));
        // The grid without a boundary is computed first and serves as the reference for the cut
        // one.
        std::vector<double> whole(400);
        std::vector<uint8_t> wholeStates(400);
        std::ostringstream wholeLines;
        velmora::InterpolationOptions plain;
        plain.states = wholeStates;
        plain.diagnostics = &wholeLines;
        plain.method = method;
        ASSERT_EQ(velmora::interpolate(hill, raster, whole, plain).status, velmora::Status::ok);

        std::vector<double> cut(400);
        std::vector<uint8_t> cutStates(400);
        std::ostringstream cutLines;
        velmora::InterpolationOptions options;
        options.states = cutStates;
        options.diagnostics = &cutLines;
        options.method = method;
        options.boundary = polygonsOf(squareWithHole);
        const velmora::Interpolation result = velmora::interpolate(hill, raster, cut, options);
        ASSERT_EQ(result.status, velmora::Status::ok) << result.message;

        // Without a boundary there is a line for each node, in the order of the nodes, so line k
        // belongs to node k.
        const std::vector<std::string> wholeLine = linesOf(wholeLines.str());
        std::vector<std::string> expectedLines;
        int64_t outside = 0;
        int64_t withHeight = 0;
        for (int32_t row = 0; row < 20; ++row)
            for (int32_t column = 0; column < 20; ++column) {
                // Rows follow one another, south first: column 3 of row 4 is node 4 * 20 + 3 = 83.
                const size_t k = size_t(row * 20 + column);
                const std::string where = std::to_string(column * 100) + "," + std::to_string(row * 100);
                if (insideSquareWithHole(column * 100.0, row * 100.0)) {
                    // Heights must be equal to the last bit, without a tolerance. NaN never equals
                    // itself, so a node that is blank in both grids needs its own test.
                    EXPECT_TRUE(cut[k] == whole[k] || (std::isnan(cut[k]) && std::isnan(whole[k]))) << where;
                    EXPECT_EQ(cutStates[k], wholeStates[k]) << where;
                    expectedLines.push_back(wholeLine[k]);
                    // A node inside may still be blank, so the heights are counted here rather
                    // than taken as the number of nodes inside.
                    withHeight += !std::isnan(cut[k]);
                } else {
                    EXPECT_TRUE(std::isnan(cut[k])) << where;
                    EXPECT_EQ(cutStates[k], velmora::outsideBoundaryState) << where;
                    ++outside;
                }
            }
        // From 500 to 1500 there are 11 nodes a side, 121 in the square; less the one in the hole,
        // 120 are inside and 280 outside.
        EXPECT_EQ(outside, 400 - 11 * 11 + 1); // the hole holds the summit node (1000, 1000) only
        EXPECT_EQ(result.counts.outside, outside);
        EXPECT_EQ(result.counts.withHeight, withHeight);
        // The blank count takes in both the nodes outside and those inside that got no height.
        EXPECT_EQ(result.counts.blank(), 400 - withHeight);
        // Comparing the whole lists also catches a line written for a node outside, or lines out
        // of order.
        EXPECT_EQ(linesOf(cutLines.str()), expectedLines);

        // The nodes inside, without interpolating: those the states say, also
        // for a window.
        std::vector<uint8_t> inside(400, 7);
        // The array was filled with 7, which is neither of the two marks, so a node left unwritten
        // fails the comparison below.
        ASSERT_EQ(velmora::markInside(options.boundary, raster, inside).status, velmora::Status::ok);
        for (size_t k = 0; k < inside.size(); ++k)
            EXPECT_EQ(inside[k], cutStates[k] == velmora::outsideBoundaryState ? 0 : 1) << k;
        velmora::RasterRequest window = raster;
        // The window starts at column 3 and row 4 and is 5 columns by 6 rows, which makes the 30
        // marks of the part.
        window.window = {3, 4, 5, 6};
        std::vector<uint8_t> part(30, 7);
        ASSERT_EQ(velmora::markInside(options.boundary, window, part).status, velmora::Status::ok);
        // The window's marks are packed by its own width of 5, the whole grid's by 20: the first
        // mark is node 83 of the grid, the last, row 5 and column 4, is node 9 * 20 + 7 = 187.
        for (int32_t row = 0; row < 6; ++row)
            for (int32_t column = 0; column < 5; ++column)
                EXPECT_EQ(part[size_t(row * 5 + column)], inside[size_t((row + 4) * 20 + column + 3)]);
        std::vector<uint8_t> everyNode(400, 7);
        // Without polygons there is nothing to cut, so all nodes count as inside.
        ASSERT_EQ(velmora::markInside({}, raster, everyNode).status, velmora::Status::ok);
        EXPECT_EQ(everyNode, std::vector<uint8_t>(400, 1));
        // One mark short of the 400 nodes: the size of the array must fit the raster.
        EXPECT_EQ(velmora::markInside(options.boundary, raster, std::span<uint8_t>(inside).first(399)).status,
                  velmora::Status::rasterRefused);
    }
}

// A job cut to a boundary gives the same file in blocks of two rows (many
// of them wholly outside) as at once, and counts the nodes outside.
TEST_F(BoundaryTest, JobInBlocksWritesTheFileOfOneBlock)
{
    std::string files[2];
    // 0 computes the grid in one block; 40 nodes are two rows of 20, so ten blocks, of which the
    // first two and the last two lie wholly outside (rows 0 to 3 and 16 to 19).
    for (const int64_t perBlock : {0, 40}) {
        velmora::GridSettings job;
        job.input = path("hill.bna");
        job.output = path("cut" + std::to_string(perBlock) + ".grd");
        job.xMin = 0;
        job.yMin = 0;
        job.xMax = 2000;
        job.yMax = 2000;
        job.cellSize = 100;
        job.nodesPerBlock = perBlock;
        // The boundary is given as WKT in the setting itself, where a file name could stand as
        // well.
        job.clip.source = squareWithHole;
        const velmora::GridOutcome outcome = velmora::runGridJob(job);
        ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
        EXPECT_EQ(outcome.counts.outside, 280);
        files[perBlock == 0 ? 0 : 1] = readFile(job.output);
    }
    // Two empty files would be equal too, so the comparison alone would prove nothing.
    EXPECT_FALSE(files[0].empty());
    // EXPECT_EQ would print both grids in full when they differ.
    EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(BoundaryTest, HullWktAndFilesGiveThePolygonsTheySay)
{
    const std::vector<velmora::Polygon> hull = polygonsOf("hull");
    ASSERT_EQ(hull.size(), 1u);
    ASSERT_EQ(hull[0].rings.size(), 1u);
    // The hull's ring has its four corners once each, without the first one repeated at the end.
    EXPECT_EQ(hull[0].rings[0].x, (std::vector<double>{700, 1300, 1300, 700}));
    EXPECT_EQ(hull[0].rings[0].y, (std::vector<double>{700, 700, 1300, 1300}));

    const std::vector<velmora::Polygon> two =
        polygonsOf("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 6, 5 5), (5.2 5.2, 5.4 5.2, 5.4 "
                   "5.4, 5.2 5.2)))");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].rings.size(), 1u);
    EXPECT_EQ(two[1].rings.size(), 2u);
    // A ring read from WKT keeps its closing point, unlike the hull's: 5.2 stands at both ends.
    // The hole comes after the outer ring.
    EXPECT_EQ(two[1].rings[1].x, (std::vector<double>{5.2, 5.4, 5.4, 5.2}));

    // A layer of two features picked by an attribute filter, which GDAL
    // applies: a value with a quote in it stays a value.
    writeFile(folder / "areas.geojson",
              R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"west"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]}},
{"type":"Feature","properties":{"name":"east's"},"geometry":{"type":"Polygon","coordinates":[[[9,0],[10,0],[10,1],[9,0]]]}}]})");
    const velmora::BoundaryRead all = velmora::readBoundary({path("areas.geojson"), {}, {}}, hill);
    ASSERT_EQ(all.status, velmora::Status::ok) << all.message;
    EXPECT_EQ(all.polygons.size(), 2u);
    // In the filter a quote inside a value is doubled, so 'east''s' matches the name east's.
    const velmora::BoundaryRead east =
        velmora::readBoundary({path("areas.geojson"), "areas", "name = 'east''s'"}, hill);
    ASSERT_EQ(east.status, velmora::Status::ok) << east.message;
    ASSERT_EQ(east.polygons.size(), 1u);
    // The ring of the west feature starts at 0, so 9 shows that the filter picked the right one.
    EXPECT_EQ(east.polygons[0].rings[0].x[0], 9);
}

TEST_F(BoundaryTest, BadBoundariesAreRefusedNamingTheFileOrText)
{
    writeFile(folder / "lines.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"a"},"geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}}]})");
    writeFile(folder / "areas.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"a"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]}}]})");
    struct BadCase
    {
        velmora::BoundarySource source;
        std::vector<std::string> said;
        // Holds for sources that are files; the cases given as WKT set their own status, since
        // there the fault lies in the setting's text.
        velmora::Status status = velmora::Status::inputUnreadable;
    };
    constexpr velmora::Status badText = velmora::Status::settingsRefused;
    const BadCase cases[] = {
        {{path("missing.gpkg"), {}, {}}, {"Cannot open the boundary file", "missing.gpkg"}},
        {{"LINESTRING (0 0, 1 1)", {}, {}},
         {"'LINESTRING (0 0, 1 1)'", "holds no polygon", "LINESTRING"},
         badText},
        {{"POLYGON ((0 0, 1 0, 1 1", {}, {}}, {"'POLYGON ((0 0, 1 0, 1 1'", "is not WKT"}, badText},
        {{"POLYGON EMPTY", {}, {}}, {"'POLYGON EMPTY'", "holds no polygon"}, badText},
        {{path("lines.geojson"), {}, {}}, {"lines.geojson", "holds no polygon"}},
        {{path("areas.geojson"), "roads", {}}, {"areas.geojson", "no layer \"roads\"", "its layers: areas"}},
        {{path("areas.geojson"), {}, "nosuchfield = 1"},
         {"areas.geojson", "refuses the filter 'nosuchfield = 1'"}},
        {{path("areas.geojson"), {}, "name = 'b'"}, {"areas.geojson", "passes the filter 'name = 'b''"}},
    };
    for (const BadCase& c : cases) {
        const velmora::BoundaryRead read = velmora::readBoundary(c.source, hill);
        EXPECT_EQ(read.status, c.status) << c.source.source;
        EXPECT_TRUE(read.polygons.empty()) << c.source.source;
        for (const std::string& part : c.said)
            EXPECT_TRUE(contains(read.message, part)) << read.message;

        // The job refuses it before any file is written.
        velmora::GridSettings job;
        job.input = path("hill.bna");
        job.output = path("never.grd");
        job.cellSize = 100;
        job.clip = c.source;
        const velmora::GridOutcome outcome = velmora::runGridJob(job);
        // The job reports refused settings for all of these, also where reading the boundary alone
        // says that the input is unreadable, as for the missing file; the message stays the same.
        EXPECT_EQ(outcome.status, velmora::Status::settingsRefused) << c.source.source;
        EXPECT_EQ(outcome.message, read.message);
        EXPECT_FALSE(fs::exists(job.output));
    }

    std::vector<double> heights(400);
    velmora::InterpolationOptions options;
    // These polygons are handed over directly and never pass readBoundary, so interpolate itself
    // must refuse the NaN in the third point.
    options.boundary = {velmora::Polygon{{velmora::Ring{{0, 1, NAN}, {0, 0, 1}}}}};
    const velmora::Interpolation refused = velmora::interpolate(hill, raster, heights, options);
    EXPECT_EQ(refused.status, velmora::Status::settingsRefused);
    // The message counts rings and polygons from 1.
    EXPECT_TRUE(contains(refused.message, "ring 1 of boundary polygon 1")) << refused.message;
}
