// The same contours read from a BNA file and from vector files in other
// formats give the same segment table, so every step after the reader
// sees the same lines whatever the input format.
#include <gtest/gtest.h>

#include "GisTestSupport.h"
#include "gis/VectorContourSource.h"

using namespace gistest;

namespace {

// Heights out of order and repeated (several runs, as the levels need);
// a closed ring; a two-point line; coordinates with fractions, in the
// range of projected map coordinates.
const std::vector<Contour> contours = {
    {300, {{1747100.5, 5921400.25}, {1747150.125, 5921410.75}, {1747180.0, 5921460.5}}},
    {100,
     {{1747000.0, 5921300.0},
      {1747300.0, 5921300.0},
      {1747300.0, 5921600.0},
      {1747000.0, 5921600.0},
      {1747000.0, 5921300.0}}},
    {200, {{1747050.875, 5921350.5}, {1747250.0625, 5921355.5}}},
    {100, {{1746990.1, 5921290.2}, {1746980.3, 5921280.4}, {1746970.7, 5921270.9}, {1746960.0, 5921260.0}}},
};

struct Format
{
    const char* driver;
    const char* fileName;
};

void PrintTo(const Format& f, std::ostream* out)
{
    *out << f.driver;
}

class SameSegmentsAsBna : public testing::TestWithParam<Format>
{
};

TEST_P(SameSegmentsAsBna, ForTheSameContours)
{
    const Format& format = GetParam();
    const TempFolder folder;
    const auto bna = folder / "contours.bna";
    writeFile(bna, bnaText(contours));
    const auto vector = folder / format.fileName;
    writeVectorFile(vector, format.driver, {contourLayer("contours", contours)});

    VectorContourSource source;
    ContourPoints points;
    ASSERT_TRUE(source.read(wxString(vector.string()), {}, points)) << source.getError();

    const std::vector<Segment> expected = segmentsOfBnaFile(bna);
    ASSERT_EQ(expected.size(), 2u + 4u + 1u + 3u);
    EXPECT_EQ(segmentsOf(points), expected);
    EXPECT_EQ(source.getSummary().featuresUsed, 4);
    // One record per line, numbered in file order as the BNA reader does.
    EXPECT_EQ(points.record.front(), 0);
    EXPECT_EQ(points.record.back(), 3);
}

// A vertex too large for a double, or not a number, in the same place of
// the same contours: the BNA reader skips its coordinate line and the
// vector source drops it, so both give the segments of the lines without
// it.
TEST(SameSegmentsAsBna, WhenAVertexIsNoFiniteNumber)
{
    const TempFolder folder;
    const auto bna = folder / "contours.bna";
    writeFile(bna, "\"a\",\"100\",-4\n0,0\n1e999,5\n2,2\n3,1\n\"b\",\"110\",-3\n5,5\n6,-1e999\n7,7\n");
    const auto clean = folder / "clean.bna";
    writeFile(clean, "\"a\",\"100\",-3\n0,0\n2,2\n3,1\n\"b\",\"110\",-2\n5,5\n7,7\n");
    const auto vector = folder / "contours.geojson";
    writeFile(vector, R"({"type":"FeatureCollection","features":[)"
                      R"({"type":"Feature","properties":{"elev":100},"geometry":{"type":"LineString",)"
                      R"("coordinates":[[0,0],[1e999,5],[2,2],[3,1]]}},)"
                      R"({"type":"Feature","properties":{"elev":110},"geometry":{"type":"LineString",)"
                      R"("coordinates":[[5,5],[6,NaN],[7,7]]}}]})");

    VectorContourSource source;
    ContourPoints points;
    ASSERT_TRUE(source.read(wxString(vector.string()), {}, points)) << source.getError();
    const std::vector<Segment> expected = segmentsOfBnaFile(clean);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(segmentsOfBnaFile(bna), expected);
    EXPECT_EQ(segmentsOf(points), expected);
    EXPECT_EQ(source.getSummary().verticesDropped, 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, SameSegmentsAsBna,
                         testing::Values(Format{"GPKG", "contours.gpkg"},
                                         Format{"ESRI Shapefile", "contours.shp"},
                                         Format{"GeoJSON", "contours.geojson"}));

} // namespace
