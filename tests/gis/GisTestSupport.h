// Helpers for the GDAL module's tests: a private folder per test, vector
// files written through GDAL, BNA text of the same contours, segment
// tables to compare them by, and grids read back through GDAL.
#ifndef VELMORA_TESTS_GIS_GISTESTSUPPORT_H
#define VELMORA_TESTS_GIS_GISTESTSUPPORT_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "TestFiles.h"
#include "lines/ContourPoints.h"

namespace gistest {

using velmora_test::readFile;
using velmora_test::writeFile;

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> fileNames() const;

private:
    std::filesystem::path folder;
};

// A field value of a test feature: null, integer, real or text.
using FieldValue = std::variant<std::monostate, int64_t, double, std::string>;

struct TestField
{
    std::string name;
    OGRFieldType type;
};

struct TestFeature
{
    std::string wkt;                // empty: no geometry
    std::vector<FieldValue> values; // one per field of the layer, in order
};

struct TestLayer
{
    std::string name;
    OGRwkbGeometryType type;
    std::vector<TestField> fields;
    std::vector<TestFeature> features;
    std::string coordinateSystem; // e.g. "EPSG:2193"; empty: none
};

// Writes the layers into a new vector file with the named GDAL driver.
void writeVectorFile(const std::filesystem::path& path, const char* driver,
                     const std::vector<TestLayer>& layers);

// One contour line with a whole-number height.
struct Contour
{
    int height;
    std::vector<std::array<double, 2>> points;
};

// A hill of three closed contours and a ridge line beside it, in New
// Zealand map grid coordinates.
inline const std::vector<Contour> hill = {
    {100, {{1000, 1000}, {1600, 1000}, {1600, 1600}, {1000, 1600}, {1000, 1000}}},
    {110, {{1100, 1100}, {1500, 1100}, {1500, 1500}, {1100, 1500}, {1100, 1100}}},
    {120, {{1200, 1200}, {1400, 1200}, {1400, 1400}, {1200, 1400}, {1200, 1200}}},
    {90, {{900, 900}, {1700, 910}, {1710, 1700}}},
};

// The contours as BNA text, "name","height",-count then x,y lines, with
// coordinates in their shortest exact form.
std::string bnaText(const std::vector<Contour>& contours);
// The contours as a line layer with a Real "elev" field.
TestLayer contourLayer(const std::string& name, const std::vector<Contour>& contours);

struct Segment
{
    int32_t heightIndex;
    double height, x1, y1, x2, y2;
    bool operator==(const Segment&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Segment& s);

// The segment table the line store builds from a BNA file.
std::vector<Segment> segmentsOfBnaFile(const std::filesystem::path& path);
// The segment table of read points by the line store's rule: a segment
// joins neighbouring points of the same record, and its height index is
// the place of its height among the distinct heights, ascending.
std::vector<Segment> segmentsOf(const ContourPoints& points);

// A single-band grid read back through GDAL, north first as stored.
struct StoredGrid
{
    int columns = 0;
    int rows = 0;
    std::array<double, 6> transform{};
    std::optional<double> noData;
    GDALDataType type = GDT_Unknown;
    std::string driver;
    std::string wkt;
    std::vector<double> values; // row-major, northern row first
};
StoredGrid readGrid(const std::filesystem::path& path);

} // namespace gistest

#endif
