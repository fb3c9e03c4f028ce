/*
 * Builds the inputs that the GDAL tests need and reads results back in a form they can compare. A
 * list of contours becomes either BNA text or a TestLayer, and layers go on through a GDAL driver
 * into a vector file. Segment tables come from two sides, the line store and a plain computation
 * over read points, so that one can check the other. The helpers that create, write or open files
 * through GDAL throw std::runtime_error when that fails, and they register GDAL's drivers
 * themselves, so a test needs no set-up call before them.
 */
#include "GisTestSupport.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <ogr_spatialref.h>

#include "TestFiles.h"
#include "lines/getLines.h"

namespace gistest {

TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and holds
    // the real name only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-gis-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    folder = pattern;
}

TempFolder::~TempFolder()
{
    // With an error_code remove_all reports a failure instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::vector<std::string> TempFolder::fileNames() const
{
    return velmora_test::fileNamesIn(folder);
}

namespace {

// The cast to GIntBig matters where int64_t is long and GIntBig is long long: without it the call
// would be ambiguous between the integer and double overloads.
void setField(OGRFeature& feature, int index, const FieldValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        feature.SetFieldNull(index);
    else if (const auto* integer = std::get_if<int64_t>(&value))
        feature.SetField(index, static_cast<GIntBig>(*integer));
    else if (const auto* real = std::get_if<double>(&value))
        feature.SetField(index, *real);
    else
        feature.SetField(index, std::get<std::string>(value).c_str());
}

void writeLayer(GDALDataset& dataset, const TestLayer& wanted)
{
    OGRSpatialReference system;
    if (!wanted.coordinateSystem.empty())
        system.SetFromUserInput(wanted.coordinateSystem.c_str());
    // A null pointer gives the layer no coordinate system at all, which differs from handing over
    // an empty one.
    OGRLayer* layer = dataset.CreateLayer(
        wanted.name.c_str(), wanted.coordinateSystem.empty() ? nullptr : &system, wanted.type, nullptr);
    if (layer == nullptr)
        throw std::runtime_error("cannot create layer " + wanted.name + ": " + CPLGetLastErrorMsg());
    // All fields must exist before the first feature is made, because a feature takes its set of
    // fields from the layer's definition.
    for (const TestField& field : wanted.fields) {
        OGRFieldDefn definition(field.name.c_str(), field.type);
        if (layer->CreateField(&definition) != OGRERR_NONE)
            throw std::runtime_error("cannot create field " + field.name);
    }
    for (const TestFeature& row : wanted.features) {
        const OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        // Values go to fields by position; a row with fewer values than fields leaves the rest
        // unset, which is not the same as null.
        for (std::size_t i = 0; i < row.values.size(); ++i)
            setField(*feature, static_cast<int>(i), row.values[i]);
        if (!row.wkt.empty()) {
            OGRGeometry* geometry = nullptr;
            if (OGRGeometryFactory::createFromWkt(row.wkt.c_str(), nullptr, &geometry) != OGRERR_NONE)
                throw std::runtime_error("bad WKT in a test: " + row.wkt);
            // The feature takes ownership of the geometry here, so it must not be freed
            // separately.
            feature->SetGeometryDirectly(geometry);
        }
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE)
            throw std::runtime_error("cannot write a feature: " + std::string(CPLGetLastErrorMsg()));
    }
}

std::string shortest(double value)
{
    // The shortest form of a double that reads back unchanged has at most 24 characters, so 32 are
    // enough and the error code needs no look. 1000.0 gives "1000", but 100000.0 gives "1e+05",
    // which is shorter than its plain form.
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

} // namespace

void writeVectorFile(const std::filesystem::path& path, const char* driverName,
                     const std::vector<TestLayer>& layers)
{
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (driver == nullptr)
        throw std::runtime_error(std::string("no GDAL driver ") + driverName);
    // Zero size, zero bands and an unknown pixel type ask the driver for a dataset without a
    // raster. The file is complete only once the dataset closes, which happens on return.
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset)
        throw std::runtime_error("cannot create " + path.string() + ": " + CPLGetLastErrorMsg());
    for (const TestLayer& layer : layers)
        writeLayer(*dataset, layer);
}

std::string bnaText(const std::vector<Contour>& contours)
{
    std::string text;
    for (const Contour& contour : contours) {
        // A negative count marks an open or closed line in BNA rather than a polygon. The size is
        // made signed before the minus, since an unsigned one would wrap. A height of 100 with
        // five points gives "C","100",-5.
        text += "\"C\",\"" + std::to_string(contour.height) + "\"," +
                std::to_string(-static_cast<long>(contour.points.size())) + "\n";
        for (const auto& [x, y] : contour.points)
            text += shortest(x) + "," + shortest(y) + "\n";
    }
    return text;
}

TestLayer contourLayer(const std::string& name, const std::vector<Contour>& contours)
{
    TestLayer layer{name, wkbLineString, {{"id", OFTInteger}, {"elev", OFTReal}}, {}, ""};
    int64_t id = 0;
    for (const Contour& contour : contours) {
        std::string wkt = "LINESTRING (";
        for (std::size_t i = 0; i < contour.points.size(); ++i)
            wkt +=
                (i == 0 ? "" : ", ") + shortest(contour.points[i][0]) + " " + shortest(contour.points[i][1]);
        // The cast makes the variant hold a double, to suit the Real field. Ids start at 1, so the
        // fourth contour of the hill gets id 4 and elevation 90.
        layer.features.push_back({wkt + ")", {++id, static_cast<double>(contour.height)}});
    }
    return layer;
}

std::ostream& operator<<(std::ostream& out, const Segment& s)
{
    return out << "{" << s.heightIndex << ", " << s.height << ", (" << s.x1 << "," << s.y1 << ")-(" << s.x2
               << "," << s.y2 << ")}";
}

std::vector<Segment> segmentsOfBnaFile(const std::filesystem::path& path)
{
    getLines lines;
    // These calls pass nothing to each other here; their results travel inside the one getLines
    // object, so keep their order.
    lines.setFile(wxString(path.string()));
    lines.getLinesFromFile();
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    lines.findBoundaries();
    lines.getNumberLines();
    const int32_t count = lines.getNumberParts();
    std::vector<int32_t> index;
    std::vector<double> h, x1, y1, x2, y2;
    lines.set_short_Lines(index, h, x1, y1, x2, y2);
    std::vector<Segment> segments;
    for (int32_t j = 0; j < count; ++j)
        segments.push_back({index[j], h[j], x1[j], y1[j], x2[j], y2[j]});
    return segments;
}

std::vector<Segment> segmentsOf(const ContourPoints& points)
{
    std::vector<double> levels = points.height;
    // The binary search below needs the levels sorted and without duplicates. Heights 100, 110,
    // 120 and 90 become 90, 100, 110, 120, so 100 gets index 1.
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    std::vector<Segment> segments;
    // Adding 1 to i, rather than taking 1 from the size, keeps an empty list from wrapping to a
    // huge bound.
    for (std::size_t i = 0; i + 1 < points.x.size(); ++i) {
        if (points.record[i] != points.record[i + 1])
            continue;
        const auto level = std::lower_bound(levels.begin(), levels.end(), points.height[i]);
        segments.push_back({static_cast<int32_t>(level - levels.begin()), points.height[i], points.x[i],
                            points.y[i], points.x[i + 1], points.y[i + 1]});
    }
    return segments;
}

StoredGrid readGrid(const std::filesystem::path& path)
{
    GDALAllRegister();
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset)
        throw std::runtime_error("cannot open " + path.string() + ": " + CPLGetLastErrorMsg());
    StoredGrid grid;
    grid.columns = dataset->GetRasterXSize();
    grid.rows = dataset->GetRasterYSize();
    dataset->GetGeoTransform(grid.transform.data());
    GDALRasterBand& band = *dataset->GetRasterBand(1);
    int hasNoData = FALSE;
    // GDAL returns some number even when the band has no nodata value; only the flag tells, and
    // without it the optional stays empty.
    const double noData = band.GetNoDataValue(&hasNoData);
    if (hasNoData)
        grid.noData = noData;
    grid.type = band.GetRasterDataType();
    grid.driver = dataset->GetDriver()->GetDescription();
    if (const OGRSpatialReference* system = dataset->GetSpatialRef()) {
        char* wkt = nullptr;
        system->exportToWkt(&wkt);
        grid.wkt = wkt;
        // The text was allocated by GDAL and must go back through its own free function.
        CPLFree(wkt);
    }
    grid.values.resize(static_cast<std::size_t>(grid.columns) * grid.rows);
    // GDAL converts from the band's type to double, and zero spacings mean tightly packed rows.
    // Blank cells keep the nodata number; they are not turned into NaN.
    if (band.RasterIO(GF_Read, 0, 0, grid.columns, grid.rows, grid.values.data(), grid.columns, grid.rows,
                      GDT_Float64, 0, 0, nullptr) != CE_None)
        throw std::runtime_error("cannot read " + path.string());
    return grid;
}

} // namespace gistest
