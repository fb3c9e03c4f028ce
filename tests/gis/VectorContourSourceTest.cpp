// Contour input from vector files: how geometries become records, where
// the heights come from, which layer is read, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GisTestSupport.h"
#include "gis/VectorContourSource.h"

using namespace gistest;

namespace {

// What one read gives, held by value so that a test can look at it after the source is gone. A
// refused read is kept as well: ok is then false, error holds the message, and the tests expect
// points to be empty.
struct ReadResult
{
    bool ok = false;
    ContourPoints points;
    VectorContourSource::Summary summary;
    std::string error;
};

// Makes a new VectorContourSource for each call, so nothing of one read can show up in another.
// The test of repeated reads therefore doesn't go through this helper but holds on to one source
// itself.
ReadResult readFile(const std::filesystem::path& path, const VectorContourSource::Options& options = {})
{
    VectorContourSource source;
    ReadResult result;
    // The outcome is stored and not asserted, because the refusal tests call this helper too and
    // expect false. Summary and error are fetched after the read, since they describe the read
    // that has just ended.
    result.ok = source.read(wxString(path.string()), options, result.points);
    result.summary = source.getSummary();
    result.error = source.getError().utf8_string();
    return result;
}

// Sets the layer only. The height field stays at its default, so the layer read must have a field
// that is recognised by its name, as "elev" is.
VectorContourSource::Options layerOption(const std::string& layer)
{
    VectorContourSource::Options options;
    options.layerName = layer;
    return options;
}

// An empty name is passed on as it is: the cases that give one expect the height to be found by
// field name or taken from Z, so empty must go on meaning that no field was asked for.
VectorContourSource::Options heightOption(const std::string& field)
{
    VectorContourSource::Options options;
    options.heightField = field;
    return options;
}

// A feature of a layer whose only field is the height "elev".
TestFeature line(const std::string& wkt, FieldValue height)
{
    // The values of a feature stand in the order of its layer's fields, so this single one fits
    // only a layer with one field. A std::monostate as height writes a null.
    return {wkt, {height}};
}

// The reader recognises "elev" without being told, which lets the tests of layouts, layers and
// refusals run with no height option. Under a name that is not recognised they would fail over the
// height before reaching what they check.
const std::vector<TestField> elevOnly = {{"elev", OFTReal}};

// Entry i of the five arrays together describes one vertex. They are compared exactly, without a
// tolerance, so test coordinates and heights must come through the file unchanged. EXPECT and not
// ASSERT, so that one failure shows all the arrays that differ.
void expectPoints(const ContourPoints& actual, const ContourPoints& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.record, expected.record);
    EXPECT_EQ(actual.position, expected.position);
}

// ---------------------------------------------------------------------------
// Geometries to records

struct LayoutCase
{
    // Shown through PrintTo as the test's parameter. The suites are instantiated without a name
    // generator, so GoogleTest itself only numbers the cases.
    const char* name;
    // wkbUnknown makes a layer that takes mixed geometries, which the cases with points, empty
    // geometries and collections among the lines depend on.
    OGRwkbGeometryType layerType;
    std::vector<TestFeature> features;
    // Filled in the order x, y, height, record, position. All five lists need the same length, one
    // entry for each vertex expected.
    ContourPoints expected;
    // Features that yield no record at all, such as a point or an empty geometry. A collection
    // that holds a point beside its lines does not count, as it still gives records.
    int64_t featuresWithoutLine;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class GeometryLayout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(GeometryLayout, GivesRecordsAndPositionsLikeTheBnaReader)
{
    const LayoutCase& c = GetParam();
    const TempFolder folder;
    const auto path = folder / "lines.gpkg";
    writeVectorFile(path, "GPKG", {{"lines", c.layerType, elevOnly, c.features, ""}});

    const ReadResult result = readFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    expectPoints(result.points, c.expected);
    EXPECT_EQ(result.summary.featuresWithoutLine, c.featuresWithoutLine);
    // Each feature here has a height, even the point and the empty one, so a feature skipped for
    // its geometry must not turn up under the missing heights as well.
    EXPECT_EQ(result.summary.featuresWithoutHeight, 0);
}

// Records are numbered across the whole layer and positions start again at 0 in each record. The
// first multi-line feature gives records 0 and 1, so the next feature's line is record 2. Rings
// keep their closing vertex: the triangle 0 0, 4 0, 4 4, 0 0 has positions 0 to 3. Skipped
// features use up no record number: with a point and an empty geometry between two lines, the
// second line is still record 1.
INSTANTIATE_TEST_SUITE_P(
    Geometries, GeometryLayout,
    testing::Values(
        LayoutCase{"LineStringIsOneRecord",
                   wkbLineString,
                   {line("LINESTRING (0 0, 1 0, 2 1)", 100.0)},
                   {{0, 1, 2}, {0, 0, 1}, {100, 100, 100}, {0, 0, 0}, {0, 1, 2}},
                   0},
        LayoutCase{"EachPartOfAMultiLineStringIsARecord",
                   wkbMultiLineString,
                   {line("MULTILINESTRING ((0 0, 1 0), (5 5, 6 5, 7 5))", 10.0),
                    line("MULTILINESTRING ((9 9, 8 8))", 20.0)},
                   {{0, 1, 5, 6, 7, 9, 8},
                    {0, 0, 5, 5, 5, 9, 8},
                    {10, 10, 10, 10, 10, 20, 20},
                    {0, 0, 1, 1, 1, 2, 2},
                    {0, 1, 0, 1, 2, 0, 1}},
                   0},
        LayoutCase{"EachRingOfAPolygonIsAClosedRecord",
                   wkbPolygon,
                   {line("POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 1 2, 1 1))", 50.0)},
                   {{0, 4, 4, 0, 1, 2, 1, 1},
                    {0, 0, 4, 0, 1, 1, 2, 1},
                    {50, 50, 50, 50, 50, 50, 50, 50},
                    {0, 0, 0, 0, 1, 1, 1, 1},
                    {0, 1, 2, 3, 0, 1, 2, 3}},
                   0},
        LayoutCase{"EachPolygonOfAMultiPolygonGivesItsRings",
                   wkbMultiPolygon,
                   {line("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))", 7.0)},
                   {{0, 1, 1, 0, 5, 6, 6, 5},
                    {0, 0, 1, 0, 5, 5, 6, 5},
                    {7, 7, 7, 7, 7, 7, 7, 7},
                    {0, 0, 0, 0, 1, 1, 1, 1},
                    {0, 1, 2, 3, 0, 1, 2, 3}},
                   0},
        LayoutCase{"ZOfThreeDimensionalLinesIsIgnoredWhenAFieldHoldsTheHeight",
                   wkbLineString25D,
                   {line("LINESTRING Z (0 0 7, 1 1 8)", 100.0)},
                   {{0, 1}, {0, 1}, {100, 100}, {0, 0}, {0, 1}},
                   0},
        LayoutCase{"HeightsAndCoordinatesAreUsedAsStored",
                   wkbLineString,
                   {line("LINESTRING (1747123.125 5921456.875, -0.1 1e-7)", 100.25)},
                   {{1747123.125, -0.1}, {5921456.875, 1e-7}, {100.25, 100.25}, {0, 0}, {0, 1}},
                   0},
        LayoutCase{"FeaturesWithoutLinesAreSkippedAndCounted",
                   wkbUnknown,
                   {line("LINESTRING (0 0, 1 1)", 1.0), line("POINT (5 5)", 2.0), line("", 3.0),
                    line("LINESTRING (2 2, 3 3)", 4.0)},
                   {{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 1, 4, 4}, {0, 0, 1, 1}, {0, 1, 0, 1}},
                   2},
        LayoutCase{
            "LinesInsideACollectionAreRecords",
            wkbUnknown,
            {line("GEOMETRYCOLLECTION (POINT (9 9), LINESTRING (0 0, 1 1), LINESTRING (2 2, 3 3))", 5.0)},
            {{0, 1, 2, 3}, {0, 1, 2, 3}, {5, 5, 5, 5}, {0, 0, 1, 1}, {0, 1, 0, 1}},
            0}));

TEST(CurvedContours, AreReadAsLineStringsThroughTheirEndPoints)
{
    // The arc through (0, 0), (1, 1) and (2, 0) is the upper half of the circle of radius 1 around
    // (1, 0), so each vertex of the result can be checked by its distance from that centre.
    const TempFolder folder;
    const auto path = folder / "curves.gpkg";
    writeVectorFile(
        path, "GPKG",
        {{"curves", wkbCircularString, elevOnly, {line("CIRCULARSTRING (0 0, 1 1, 2 0)", 30.0)}, ""}});

    const ReadResult result = readFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    const ContourPoints& points = result.points;
    // More vertices than the three that define the arc show that it was divided into short pieces
    // and not just joined through those points. ASSERT, because front() and back() below need a
    // vertex to exist.
    ASSERT_GT(points.x.size(), 3u);
    EXPECT_DOUBLE_EQ(points.x.front(), 0.0);
    EXPECT_DOUBLE_EQ(points.x.back(), 2.0);
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, which is next to nothing around
    // zero, so the y of the end point gets an absolute tolerance.
    EXPECT_NEAR(points.y.back(), 0.0, 1e-12);
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        EXPECT_EQ(points.record[i], 0);
        // The whole arc has to stay one record with positions that run on without a gap, whatever
        // number of vertices the division gives.
        EXPECT_EQ(points.position[i], static_cast<int32_t>(i));
        // On the unit circle around (1, 0).
        EXPECT_NEAR(std::hypot(points.x[i] - 1.0, points.y[i]), 1.0, 1e-9);
    }
}

// ---------------------------------------------------------------------------
// Where the heights come from

struct HeightCase
{
    // A case describes either a success or a failure. errorParts decides which, and the members of
    // the other kind are left empty or zero.
    const char* name;
    OGRwkbGeometryType layerType;
    std::vector<TestField> fields;
    std::vector<TestFeature> features; // two-vertex lines
    std::string heightOption;
    // On success: the height of every feature used, and what was found.
    std::vector<double> heights;
    // Expected with the spelling in the file, such as "ELEVATION", even though the search ignores
    // case. It is empty when the height came from the Z of the vertices.
    std::string heightField;
    // Features left out because no single height could be had from them: a null, a text such as
    // "12 m" that is no number, or a line whose vertices differ in Z.
    int64_t featuresWithoutHeight;
    // On failure: texts the message must hold.
    std::vector<std::string> errorParts;
};

void PrintTo(const HeightCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeightSource : public testing::TestWithParam<HeightCase>
{
};

// One body serves both outcomes. A case with errorParts returns before the heights are compared,
// so heights entered in such a case would go unchecked.
TEST_P(HeightSource, TakesTheRightValueOrExplainsWhyNot)
{
    const HeightCase& c = GetParam();
    const TempFolder folder;
    const auto path = folder / "heights.gpkg";
    writeVectorFile(path, "GPKG", {{"contours", c.layerType, c.fields, c.features, ""}});

    // The free function is called with the member of the same name; the member hides it only
    // inside HeightCase.
    const ReadResult result = readFile(path, heightOption(c.heightOption));
    if (!c.errorParts.empty()) {
        EXPECT_FALSE(result.ok);
        // A refusal must leave no points behind, even where the layer was found and only its
        // features turned out to have no height.
        EXPECT_TRUE(result.points.x.empty());
        EXPECT_NE(result.error.find(path.string()), std::string::npos) << result.error;
        for (const std::string& part : c.errorParts)
            EXPECT_NE(result.error.find(part), std::string::npos)
                << "missing \"" << part << "\" in: " << result.error;
        return;
    }
    ASSERT_TRUE(result.ok) << result.error;
    // Each feature has two vertices and each vertex carries its feature's height, so {300, 320.5}
    // becomes {300, 300, 320.5, 320.5}. A case with a longer line would need another way to build
    // this list.
    std::vector<double> expected;
    for (const double h : c.heights)
        expected.insert(expected.end(), 2, h);
    EXPECT_EQ(result.points.height, expected);
    EXPECT_EQ(result.summary.heightField.utf8_string(), c.heightField);
    EXPECT_EQ(result.summary.featuresWithoutHeight, c.featuresWithoutHeight);
    // Used features and those without a height are checked apart: in the Z case two are used and
    // the one with Z 310 and 311 is counted as having none.
    EXPECT_EQ(result.summary.featuresUsed, static_cast<int64_t>(c.heights.size()));
}

// These lines have no Z, so a case built on them can take its heights from a field only.
const std::string lineA = "LINESTRING (0 0, 1 1)";
const std::string lineB = "LINESTRING (2 2, 3 3)";
const std::string lineC = "LINESTRING (4 4, 5 5)";

// 5000000001 is above the 32-bit maximum of 2147483647, so the case fails if the value passes
// through a 32-bit integer; a double holds it exactly. A text field works when it is named in the
// options, with blanks around the number allowed (" -3 " gives -3), but a text field found only by
// its name "elev" is refused. Two fields named like heights are refused too, and neither is
// picked. The refusals list the numeric fields the user could name instead.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeightSource,
    testing::Values(HeightCase{"NamedFieldWinsOverAFieldNamedLikeAHeight",
                               wkbLineString,
                               {{"elev", OFTReal}, {"depth", OFTReal}},
                               {{lineA, {1.0, 10.0}}, {lineB, {2.0, 20.0}}},
                               "depth",
                               {10, 20},
                               "depth",
                               0,
                               {}},
                    HeightCase{"FieldNamedLikeAHeightFoundInAnyCase",
                               wkbLineString,
                               {{"id", OFTInteger}, {"ELEVATION", OFTInteger}},
                               {{lineA, {int64_t{1}, int64_t{100}}}, {lineB, {int64_t{2}, int64_t{110}}}},
                               "",
                               {100, 110},
                               "ELEVATION",
                               0,
                               {}},
                    HeightCase{"Integer64HeightKeepsItsValue",
                               wkbLineString,
                               {{"Level", OFTInteger64}},
                               {{lineA, {int64_t{5000000001}}}},
                               "",
                               {5000000001.0},
                               "Level",
                               0,
                               {}},
                    HeightCase{"NullHeightsAreSkippedAndCounted",
                               wkbLineString,
                               {{"elev", OFTReal}},
                               {{lineA, {std::monostate{}}}, {lineB, {20.0}}, {lineC, {std::monostate{}}}},
                               "",
                               {20},
                               "elev",
                               2,
                               {}},
                    HeightCase{"TextFieldGivesTheFeaturesThatHoldANumber",
                               wkbLineString,
                               {{"label", OFTString}},
                               {{lineA, {std::string("120.5")}},
                                {lineB, {std::string("12 m")}},
                                {lineC, {std::string(" -3 ")}}},
                               "label",
                               {120.5, -3},
                               "label",
                               1,
                               {}},
                    HeightCase{"ZOfTheVerticesWhenNoFieldHoldsTheHeight",
                               wkbLineString25D,
                               {{"id", OFTInteger}},
                               {{"LINESTRING Z (0 0 300, 1 1 300)", {int64_t{1}}},
                                {"LINESTRING Z (0 0 310, 1 1 311)", {int64_t{2}}},
                                {"LINESTRING Z (0 0 320.5, 1 1 320.5)", {int64_t{3}}}},
                               "",
                               {300, 320.5},
                               "",
                               1,
                               {}},
                    HeightCase{"TwoFieldsNamedLikeAHeightAreAmbiguous",
                               wkbLineString,
                               {{"id", OFTInteger}, {"elev", OFTReal}, {"height", OFTReal}},
                               {{lineA, {int64_t{1}, 1.0, 2.0}}},
                               "",
                               {},
                               "",
                               0,
                               {"several fields", "elev, height", "numeric fields: id, elev, height"}},
                    HeightCase{"HeightFieldOfText",
                               wkbLineString,
                               {{"id", OFTInteger}, {"value", OFTReal}, {"elev", OFTString}},
                               {{lineA, {int64_t{1}, 1.0, std::string("5")}}},
                               "",
                               {},
                               "",
                               0,
                               {"field \"elev\" named like a height, but it holds String values",
                                "numeric fields: id, value"}},
                    HeightCase{"NoHeightFieldAndNoZ",
                               wkbLineString,
                               {{"id", OFTInteger}, {"value", OFTReal}, {"name", OFTString}},
                               {{lineA, {int64_t{1}, 1.0, std::string("5")}}},
                               "",
                               {},
                               "",
                               0,
                               {"no height", "numeric fields: id, value"}},
                    HeightCase{"NamedFieldMissing",
                               wkbLineString,
                               {{"elev", OFTReal}},
                               {{lineA, {1.0}}},
                               "hoehe",
                               {},
                               "",
                               0,
                               {"no field \"hoehe\"", "numeric fields: elev"}},
                    HeightCase{"NamedFieldOfAnotherKind",
                               wkbLineString,
                               {{"surveyed", OFTDate}, {"elev", OFTReal}},
                               {{lineA, {std::monostate{}, 1.0}}},
                               "surveyed",
                               {},
                               "",
                               0,
                               {"\"surveyed\"", "Date", "numeric fields: elev"}},
                    HeightCase{"NoFeatureWithAHeight",
                               wkbLineString,
                               {{"elev", OFTReal}},
                               {{lineA, {std::monostate{}}}, {lineB, {std::monostate{}}}},
                               "",
                               {},
                               "",
                               0,
                               {"No feature", "has a height", "2 features"}}));

// ---------------------------------------------------------------------------
// Which layer is read

class LayerChoice : public testing::Test
{
protected:
    // Runs before each test of the fixture, so each one gets its own file. The point layer comes
    // first on purpose: a default that simply took the first layer would fail. Heights and
    // coordinates differ between the two line layers, so the values alone show which one was read.
    void SetUp() override
    {
        writeVectorFile(path, "GPKG",
                        {{"spots", wkbPoint, elevOnly, {line("POINT (1 1)", 1.0)}, ""},
                         {"contours_a", wkbLineString, elevOnly, {line("LINESTRING (0 0, 1 1)", 10.0)}, ""},
                         {"contours_b", wkbLineString, elevOnly, {line("LINESTRING (5 5, 6 6)", 20.0)}, ""}});
    }

    // Must stay declared before path: members are initialised in the order of their declaration,
    // and path is built from folder.
    TempFolder folder;
    std::filesystem::path path = folder / "two-layers.gpkg";
};

TEST_F(LayerChoice, FirstLayerOfLinesByDefault)
{
    const ReadResult result = readFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.summary.layerName, "contours_a");
    // The height 10 exists in contours_a only, so this confirms that the points, and not just the
    // reported name, come from that layer.
    EXPECT_EQ(result.points.height, (std::vector<double>{10, 10}));
}

TEST_F(LayerChoice, NamedLayer)
{
    const ReadResult result = readFile(path, layerOption("contours_b"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.summary.layerName, "contours_b");
    EXPECT_EQ(result.points.x, (std::vector<double>{5, 6}));
}

TEST_F(LayerChoice, UnknownLayerIsRefusedWithTheListOfLayers)
{
    const ReadResult result = readFile(path, layerOption("lakes"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("no layer \"lakes\""), std::string::npos) << result.error;
    // The list covers the point layer as well, in the order the layers were written, each with its
    // geometry type.
    EXPECT_NE(result.error.find("spots (Point), contours_a (Line String), contours_b (Line String)"),
              std::string::npos)
        << result.error;
}

// Naming a layer does not lift the demand for lines, and the reader must not turn to contours_a
// instead, although the same file offers it.
TEST_F(LayerChoice, LayerOfPointsIsRefused)
{
    const ReadResult result = readFile(path, layerOption("spots"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("\"spots\""), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("Point geometries, not lines"), std::string::npos) << result.error;
}

// ---------------------------------------------------------------------------
// Files and layers that give nothing

struct RefusalCase
{
    const char* name;
    std::string fileName;
    std::vector<TestLayer> layers; // none: the file is written as text
    // Used only when layers is empty. With both empty nothing is written, which is how the case of
    // the missing file comes about.
    std::string text;
    std::vector<std::string> errorParts;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase>
{
};

TEST_P(Refusal, NamesTheFileAndTheReason)
{
    const RefusalCase& c = GetParam();
    const TempFolder folder;
    const auto path = folder / c.fileName;
    // Layers go before text, so a case that filled both would have its text ignored. The file is a
    // GeoPackage whatever its name says, so cases with layers should keep the .gpkg ending.
    if (!c.layers.empty())
        writeVectorFile(path, "GPKG", c.layers);
    else if (!c.text.empty())
        writeFile(path, c.text);

    const ReadResult result = readFile(path);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.points.x.empty());
    EXPECT_NE(result.error.find(path.string()), std::string::npos) << result.error;
    for (const std::string& part : c.errorParts)
        EXPECT_NE(result.error.find(part), std::string::npos)
            << "missing \"" << part << "\" in: " << result.error;
}

// The last two cases look alike but differ: EmptyLayer has no feature at all, while
// NoFeatureWithALine has two whose geometry is empty, and each has its own message. The words
// about an unsupported file format are GDAL's, so another release of the library may phrase them
// differently.
INSTANTIATE_TEST_SUITE_P(
    Files, Refusal,
    testing::Values(
        RefusalCase{"MissingFile", "absent.gpkg", {}, "", {"Cannot open", "No such file or directory"}},
        RefusalCase{"FileOfNoKnownFormat",
                    "notes.txt",
                    {},
                    "just some words\n",
                    {"Cannot open", "not recognized as a supported file format"}},
        RefusalCase{"OnlyPointLayers",
                    "points.gpkg",
                    {{"spots", wkbPoint, elevOnly, {line("POINT (1 1)", 1.0)}, ""}},
                    "",
                    {"no layer of lines or polygons", "spots (Point)"}},
        RefusalCase{"EmptyLayer",
                    "empty.gpkg",
                    {{"contours", wkbLineString, elevOnly, {}, ""}},
                    "",
                    {"\"contours\"", "holds no feature"}},
        RefusalCase{"NoFeatureWithALine",
                    "nolines.gpkg",
                    {{"contours", wkbLineString, elevOnly, {line("", 1.0), line("", 2.0)}, ""}},
                    "",
                    {"\"contours\"", "no line or polygon feature"}}));

// ---------------------------------------------------------------------------
// The layer's coordinate system goes to the caller

TEST(CoordinateSystemOfTheLayer, IsReportedAsWkt)
{
    const TempFolder folder;
    const auto path = folder / "nztm.gpkg";
    writeVectorFile(
        path, "GPKG",
        {{"contours", wkbLineString, elevOnly, {line("LINESTRING (0 0, 1 1)", 1.0)}, "EPSG:2193"}});
    const ReadResult result = readFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    const std::string wkt = result.summary.coordinateSystem.utf8_string();
    // rfind with position 0 can match only at the start, so this tests how the text begins.
    // PROJCRS is the WKT 2 keyword; WKT 1 would begin with PROJCS.
    EXPECT_EQ(wkt.rfind("PROJCRS[\"NZGD2000 / New Zealand Transverse Mercator 2000\"", 0), 0u) << wkt;
    // The EPSG code must survive in the text too, so that the system can be identified by more
    // than its name.
    EXPECT_NE(wkt.find("ID[\"EPSG\",2193]"), std::string::npos) << wkt;
}

TEST(CoordinateSystemOfTheLayer, IsEmptyWhenTheFileHasNone)
{
    // A shapefile keeps its system in a separate .prj file and can do without one. The read must
    // still succeed and report an empty text, leaving it to the caller to deal with the lack of a
    // system.
    const TempFolder folder;
    const auto path = folder / "plain.shp";
    writeVectorFile(path, "ESRI Shapefile",
                    {{"plain", wkbLineString, elevOnly, {line("LINESTRING (0 0, 1 1)", 1.0)}, ""}});
    const ReadResult result = readFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.summary.coordinateSystem.empty()) << result.summary.coordinateSystem;
}

// ---------------------------------------------------------------------------
// Values that real data carry by mistake: a "no data" height, NaN from a
// failed conversion, a vertex too large for a double. Written as GeoJSON
// text, which holds NaN, Infinity and 1e999 as GDAL reads them.

struct UnusableCase
{
    const char* name;       // the fault
    std::string features;   // GeoJSON features of a layer with "elev"
    ContourPoints expected; // the sound behaviour: what is read
    int64_t featuresWithUnusableHeight;
    // Counts vertices, while featuresWithDroppedVertices counts the features they belonged to: one
    // lost from the first line and two from the second give 3 and 2.
    int64_t verticesDropped;
    int64_t featuresWithDroppedVertices;
    // Features and vertices are numbered from 0 as they stand in the file, with those left out
    // included, so the text leads to the right place in the data.
    std::string firstExample; // how the summary names the first one
};

void PrintTo(const UnusableCase& c, std::ostream* out)
{
    *out << c.name;
}

// Both texts are pasted in unquoted, so NaN or 1e999 reaches GDAL's parser as a bare token and not
// as a string. The coordinates come without the outer brackets, as in "[0,0],[1,1]".
std::string feature(const std::string& elev, const std::string& coordinates)
{
    return R"({"type":"Feature","properties":{"elev":)" + elev +
           R"(},"geometry":{"type":"LineString","coordinates":[)" + coordinates + "]}}";
}

class UnusableValues : public testing::TestWithParam<UnusableCase>
{
};

TEST_P(UnusableValues, AreLeftOutCountedAndNamed)
{
    const UnusableCase& c = GetParam();
    const TempFolder folder;
    const auto path = folder / "contours.geojson";
    writeFile(path, R"({"type":"FeatureCollection","features":[)" + c.features + "]}");

    const ReadResult result = readFile(path);
    ASSERT_TRUE(result.ok) << result.error;
    expectPoints(result.points, c.expected);
    EXPECT_EQ(result.summary.featuresWithUnusableHeight, c.featuresWithUnusableHeight);
    EXPECT_EQ(result.summary.verticesDropped, c.verticesDropped);
    EXPECT_EQ(result.summary.featuresWithDroppedVertices, c.featuresWithDroppedVertices);
    // A height that is present but unusable has its own count and must not be mixed up with a
    // missing one.
    EXPECT_EQ(result.summary.featuresWithoutHeight, 0);
    // Each case has one kind of fault. If a case had both, only the text for the height would be
    // compared here.
    const wxString first = c.featuresWithUnusableHeight > 0 ? result.summary.firstUnusableHeight
                                                            : result.summary.firstDroppedVertex;
    EXPECT_EQ(first.utf8_string(), c.firstExample);
}

// The bound on heights is 1e37 in magnitude and belongs to the allowed range: -1e37 is read, while
// 1.70141e38 is left out although it is finite. The feature read there is the fourth in the file
// but becomes record 0. A dropped vertex leaves a gap in the positions: of four vertices with the
// first and third dropped, the remaining two keep positions 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnusableValues,
    testing::Values(
        UnusableCase{"InfiniteHeightLeavesItsFeatureOut",
                     feature("100", "[0,0],[1,1]") + "," + feature("1e999", "[2,2],[3,3]"),
                     {{0, 1}, {0, 1}, {100, 100}, {0, 0}, {0, 1}},
                     1,
                     0,
                     0,
                     "feature 1, height inf"},
        UnusableCase{"NaNHeightLeavesItsFeatureOut",
                     feature("NaN", "[2,2],[3,3]") + "," + feature("100", "[0,0],[1,1]"),
                     {{0, 1}, {0, 1}, {100, 100}, {0, 0}, {0, 1}},
                     1,
                     0,
                     0,
                     "feature 0, height nan"},
        UnusableCase{"NoDataMarkersBeyondTheBoundAreLeftOut",
                     feature("1e308", "[2,2],[3,3]") + "," + feature("-3.4028235e38", "[4,4],[5,5]") + "," +
                         feature("1.70141e38", "[6,6],[7,7]") + "," + feature("-1e37", "[0,0],[1,1]"),
                     {{0, 1}, {0, 1}, {-1e37, -1e37}, {0, 0}, {0, 1}},
                     3,
                     0,
                     0,
                     "feature 0, height 1e+308"},
        UnusableCase{"NaNVertexIsDroppedAndItsNeighboursJoined",
                     feature("100", "[0,0],[NaN,5],[2,2]"),
                     {{0, 2}, {0, 2}, {100, 100}, {0, 0}, {0, 2}},
                     0,
                     1,
                     1,
                     "feature 0, vertex 1: nan, 5"},
        UnusableCase{"InfiniteAndOverflowingVerticesAreDropped",
                     feature("100", "[0,0],[1,-Infinity],[2,2]") + "," +
                         feature("110", "[1e999,0],[3,3],[4,1e999],[5,5]"),
                     {{0, 2, 3, 5}, {0, 2, 3, 5}, {100, 100, 110, 110}, {0, 0, 1, 1}, {0, 2, 1, 3}},
                     0,
                     3,
                     2,
                     "feature 0, vertex 1: 1, -inf"}));

// A layer left with nothing usable is refused, and the reason names what
// was left out and the first case of it.
TEST(UnusableValuesOnly, AreRefusedWithTheirFirstCase)
{
    struct Case
    {
        const char* fault;
        std::string features;
        // Matched word for word, counts included. In the first case 1e308 is finite but beyond the
        // bound and 1e999 is read as infinite, so both fall under the 2 unusable heights and none
        // under the missing ones. In the second, one bad coordinate is enough to drop a vertex:
        // (NaN, 0) and (1, Infinity) both go.
        std::string reason;
    };
    const Case cases[] = {
        {"every height a \"no data\" marker",
         feature("1e308", "[0,0],[1,1]") + "," + feature("1e999", "[2,2],[3,3]"),
         "has a usable height (0 features without one, 2 with a height that is not a finite number of at "
         "most "
         "1e+37 in magnitude, the first feature 0, height 1e+308)"},
        {"every vertex not a number", feature("100", "[NaN,0],[1,Infinity]"),
         "have no vertex of finite coordinates (2 dropped, the first feature 0, vertex 0: nan, 0)"},
    };
    for (const Case& c : cases) {
        // The cases run in one loop, so the trace is what tells in a failure message which fault
        // was being tried. The checks below are EXPECTs, which lets the other case run after a
        // failure.
        SCOPED_TRACE(c.fault);
        const TempFolder folder;
        const auto path = folder / "contours.geojson";
        writeFile(path, R"({"type":"FeatureCollection","features":[)" + c.features + "]}");
        const ReadResult result = readFile(path);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.points.x.empty());
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
    }
}

// A second read replaces the first one's points and summary.
TEST(RepeatedReads, ReplaceThePointsAndTheSummary)
{
    const TempFolder folder;
    const auto first = folder / "first.gpkg";
    const auto second = folder / "second.gpkg";
    // The first file is given more than the second: three vertices against two, and a feature
    // without a height. Anything carried over would show as extra points or as a count that is not
    // zero.
    writeVectorFile(
        first, "GPKG",
        {{"a",
          wkbLineString,
          elevOnly,
          {line("LINESTRING (0 0, 1 1, 2 2)", 1.0), line("LINESTRING (0 0, 1 1)", std::monostate{})},
          ""}});
    writeVectorFile(second, "GPKG",
                    {{"b", wkbLineString, elevOnly, {line("LINESTRING (7 7, 8 8)", 2.0)}, ""}});

    // The same source and the same points serve all three reads. Through readFile each read would
    // start with new ones and the test would prove nothing.
    VectorContourSource source;
    ContourPoints points;
    ASSERT_TRUE(source.read(wxString(first.string()), {}, points));
    EXPECT_EQ(source.getSummary().featuresWithoutHeight, 1);
    ASSERT_TRUE(source.read(wxString(second.string()), {}, points));
    // Record numbers have to start from 0 again as well, and not go on from the first file.
    expectPoints(points, {{7, 8}, {7, 8}, {2, 2}, {0, 0}, {0, 1}});
    EXPECT_EQ(source.getSummary().layerName, "b");
    EXPECT_EQ(source.getSummary().featuresWithoutHeight, 0);
    // A read that fails must clear the points too, or the caller would be left holding those of
    // the second file as if they came from the missing one.
    EXPECT_FALSE(source.read(wxString((folder / "absent.gpkg").string()), {}, points));
    EXPECT_TRUE(points.x.empty());
}

} // namespace
