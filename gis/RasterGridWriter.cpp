#include "gis/RasterGridWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <wx/translation.h>

#include "common/SystemPath.h"
#include "gis/CoordinateSystem.h"
#include "gis/GdalErrorCapture.h"
#include "gis/GdalSupport.h"
#include "gis/GridDataset.h"
#include "gis/TemporaryDatasetFile.h"
#include "sinks/ResultFile.h"

namespace {

// Rows handed to GDAL at once by write(): bounds the copy that turns them
// north first, whatever the size of the grid.
constexpr int32_t rowsPerBlock = 256;

// A driver that can only copy a finished dataset counts as well, because open() can collect the
// grid in a MEM dataset for it.
bool writesRasters(GDALDriver& driver)
{
    const auto has = [&driver](const char* capability) {
        return CPLFetchBool(driver.GetMetadata(), capability, false);
    };
    return has(GDAL_DCAP_RASTER) && (has(GDAL_DCAP_CREATE) || has(GDAL_DCAP_CREATECOPY));
}

// "dem.TIF" gives "tif" and "a.tar.gz" gives "gz". A name without a dot, or one whose only dot
// comes first such as ".tif", gives an empty string.
wxString lowerExtension(const std::string& path)
{
    wxString extension = fromSystemPath(std::filesystem::path(path).extension().string().c_str());
    if (extension.StartsWith("."))
        extension.Remove(0, 1);
    return extension.Lower();
}

// The raster drivers that can write and list the extension as theirs.
std::vector<GDALDriver*> driversForExtension(const wxString& extension)
{
    std::vector<GDALDriver*> found;
    GDALDriverManager& manager = *GetGDALDriverManager();
    for (int i = 0; i < manager.GetDriverCount(); ++i) {
        GDALDriver& driver = *manager.GetDriver(i);
        const char* listed = driver.GetMetadataItem(GDAL_DMD_EXTENSIONS);
        if (listed == nullptr || !writesRasters(driver))
            continue;
        // The TRUE hands the tokenized list to CPLStringList, which frees it.
        const CPLStringList extensions(CSLTokenizeString(listed), TRUE);
        for (int e = 0; e < extensions.size(); ++e) {
            // The false makes the comparison ignore case. The break below adds a driver once even
            // if it lists the extension twice, which matters because chooseDriver() counts the
            // entries.
            if (extension.IsSameAs(wxString::FromUTF8(extensions[e]), false)) {
                found.push_back(&driver);
                break;
            }
        }
    }
    return found;
}

// The driver named in the options or, without a name, the one the file's
// extension points to: GTiff for .tif and .tiff, else the one writing
// raster driver that claims the extension.
GDALDriver* chooseDriver(const wxString& name, const std::string& path, wxString& reason)
{
    gis::registerGdalDrivers();
    if (!name.empty()) {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.utf8_string().c_str());
        if (driver == nullptr) {
            reason = wxString::Format(_("there is no GDAL driver named \"%s\""), name);
            return nullptr;
        }
        // MEM writes no file at all, so there would be nothing to rename.
        if (!writesRasters(*driver) || name.IsSameAs("MEM", false)) {
            reason = wxString::Format(_("the GDAL driver \"%s\" cannot write raster files"), name);
            return nullptr;
        }
        return driver;
    }
    const wxString extension = lowerExtension(path);
    if (extension == "tif" || extension == "tiff")
        return GetGDALDriverManager()->GetDriverByName("GTiff");
    const std::vector<GDALDriver*> candidates =
        extension.empty() ? std::vector<GDALDriver*>{} : driversForExtension(extension);
    if (candidates.size() == 1)
        return candidates.front();
    if (candidates.empty()) {
        reason = wxString::Format(_("no GDAL driver writes files ending in \"%s\"; name the driver "
                                    "or use .tif"),
                                  extension.empty() ? wxString(".") : "." + extension);
        return nullptr;
    }
    wxString names;
    for (GDALDriver* driver : candidates)
        names += (names.empty() ? "" : ", ") + wxString::FromUTF8(driver->GetDescription());
    reason = wxString::Format(_("several GDAL drivers write files ending in \".%s\" (%s); name one"),
                              extension, names);
    return nullptr;
}

// Compares the driver's short name, so COG does not count as GeoTIFF here although its files are
// TIFFs.
bool isGeoTiff(const GDALDriver& driver)
{
    return std::strcmp(driver.GetDescription(), "GTiff") == 0;
}

// GeoTIFF: tiles compress better than strips and let rows be written in
// any order; the floating-point predictor (for integers the horizontal
// one) makes DEFLATE effective on smooth heights. A Cloud Optimized
// GeoTIFF gets the same compression, and its overviews as the COG driver
// makes them by default. The caller's options win over these.
CPLStringList creationOptionsFor(const GDALDriver& driver, const RasterGridWriter::Options& given,
                                 bool floating)
{
    CPLStringList options;
    const bool tiffFile = isGeoTiff(driver) || std::strcmp(driver.GetDescription(), "COG") == 0;
    if (tiffFile && given.compressionThreads != 1)
        options.SetNameValue("NUM_THREADS", given.compressionThreads <= 0
                                                ? "ALL_CPUS"
                                                : std::to_string(given.compressionThreads).c_str());
    if (isGeoTiff(driver)) {
        options.SetNameValue("TILED", "YES");
        options.SetNameValue("COMPRESS", "DEFLATE");
        options.SetNameValue("PREDICTOR", floating ? "3" : "2");
        options.SetNameValue("BIGTIFF", "IF_SAFER");
    } else if (std::strcmp(driver.GetDescription(), "COG") == 0) {
        options.SetNameValue("COMPRESS", "DEFLATE");
        options.SetNameValue("PREDICTOR", floating ? "FLOATING_POINT" : "STANDARD");
        options.SetNameValue("BIGTIFF", "IF_SAFER");
    }
    for (const wxString& option : given.creationOptions) {
        char* key = nullptr;
        const std::string text = option.utf8_string();
        const char* value = CPLParseNameValue(text.c_str(), &key);
        if (key != nullptr && value != nullptr)
            options.SetNameValue(key, value);
        CPLFree(key);
    }
    return options;
}

GDALDataType gdalType(RasterGridWriter::DataType type)
{
    switch (type) {
    case RasterGridWriter::DataType::float64:
        return GDT_Float64;
    case RasterGridWriter::DataType::int16:
        return GDT_Int16;
    case RasterGridWriter::DataType::uint16:
        return GDT_UInt16;
    case RasterGridWriter::DataType::int32:
        return GDT_Int32;
    case RasterGridWriter::DataType::byte:
        return GDT_Byte;
    case RasterGridWriter::DataType::float32:
        break;
    }
    return GDT_Float32;
}

// The range of whole numbers an integer type holds; nullopt for floats.
std::optional<std::pair<double, double>> integerRange(RasterGridWriter::DataType type)
{
    switch (type) {
    case RasterGridWriter::DataType::int16:
        return std::pair(-32768.0, 32767.0);
    case RasterGridWriter::DataType::uint16:
        return std::pair(0.0, 65535.0);
    case RasterGridWriter::DataType::int32:
        return std::pair(-2147483648.0, 2147483647.0);
    case RasterGridWriter::DataType::byte:
        return std::pair(0.0, 255.0);
    default:
        return std::nullopt;
    }
}

} // namespace

// For integers an end of the range is taken, where real heights are least likely: -32768 for
// int16, but 65535 for uint16 and 255 for byte, whose low end 0 is a common value. writeRows()
// refuses a height equal to the nodata value, so the choice costs the type one usable number.
double RasterGridWriter::defaultNoData(DataType type)
{
    const auto range = integerRange(type);
    if (!range)
        return noDataValue;
    return range->first < 0.0 ? range->first : range->second;
}

const char* RasterGridWriter::typeName(DataType type)
{
    return GDALGetDataTypeName(gdalType(type));
}

// Returns an empty string when the value can be used. NaN is accepted for the floating-point types
// only, since no integer cell can hold it; infinities are refused for every type.
wxString RasterGridWriter::checkNoData(DataType type, double value)
{
    const auto range = integerRange(type);
    if (std::isnan(value) && !range)
        return {};
    if (!std::isfinite(value))
        return wxString::Format(_("the nodata value %g is not a finite number"), value);
    // For byte, 255 passes while 256, -1 and 0.5 are refused; both ends of the range are allowed.
    if (range && (value != std::round(value) || value < range->first || value > range->second))
        return wxString::Format(_("the nodata value %g is not a whole number from %g to %g, as %s needs"),
                                value, range->first, range->second, typeName(type));
    // Float64 needs no such test, because each finite double fits it.
    if (!range && type == DataType::float32 && std::fabs(value) > 3.4028234663852886e+38)
        return wxString::Format(_("the nodata value %g lies beyond the range of Float32"), value);
    return {};
}

// One grid between open() and commit(): the temporary file and the dataset
// being written, either the file itself or, for drivers that can only copy
// a finished dataset, a MEM dataset copied out at commit.
class RasterGridWriter::Session
{
public:
    std::string path;
    GridShape grid;
    GDALDriver* driver = nullptr;
    bool copyAtCommit = false;
    DataType dataType = DataType::float32;
    double noData = noDataValue;
    std::vector<double> rounded; // integer types: the block being written
    CPLStringList creationOptions;
    gis::TemporaryDatasetFile file;
    // Declared after file so that it is destroyed first: the dataset must be closed before the
    // file under it is dealt with.
    GDALDatasetUniquePtr dataset;
};

wxString RasterGridWriter::checkDriver(const wxString& driver, const wxString& path, DataType type)
{
    wxString reason;
    GDALDriver* chosen = chooseDriver(driver, gis::toGdalPath(path), reason);
    if (chosen == nullptr)
        return path + ": " + reason;
    const wxString name = wxString::FromUTF8(chosen->GetDescription());
    // A VRT only points at other rasters; the grid needs a file of its own.
    if (name == "VRT")
        return path + ": " +
               _("a VRT file holds no cells of its own, only references to other rasters; "
                 "write a GeoTIFF and build the VRT over it with gdalbuildvrt");
    const char* types = chosen->GetMetadataItem(GDAL_DMD_CREATIONDATATYPES);
    if (types != nullptr && *types != '\0') {
        const CPLStringList listed(CSLTokenizeString(types));
        if (listed.FindString(typeName(type)) < 0)
            return path + ": " +
                   wxString::Format(_("the GDAL driver %s cannot write %s cells (only %s); choose another "
                                      "cell type or format"),
                                    name, typeName(type), wxString::FromUTF8(types));
    }
    return {};
}

bool RasterGridWriter::hasDriverFor(const wxString& path)
{
    gis::registerGdalDrivers();
    const wxString extension = lowerExtension(gis::toGdalPath(path));
    return extension == "tif" || extension == "tiff" ||
           (!extension.empty() && !driversForExtension(extension).empty());
}

// The constructor and destructor are defined here, below Session, because the owning pointer can
// delete a Session only where the type is complete.
RasterGridWriter::RasterGridWriter() = default;

RasterGridWriter::~RasterGridWriter() = default;

// The format in what needs one %s for the file name. The message is put together before abandon(),
// which destroys the session that the path is read from. Returning false lets callers write
// "return fail(...)". The bare reason is also kept in cause, so that checkWrite() can quote it
// without the trial file's name.
bool RasterGridWriter::fail(const wxString& what, const wxString& reason)
{
    const wxString path = session ? fromSystemPath(session->path.c_str()) : wxString();
    error = wxString::Format(what, path);
    cause = reason;
    if (!reason.empty())
        error += ": " + reason;
    abandon();
    return false;
}

namespace {

// A small grid with the kinds of values a result holds: fractions, a
// blank node, large and small heights, all of them whole and positive
// where the type asks for it.
const GridShape trialGrid{4, 3, 1005.0, 2005.0, 10.0};
// Three rows of four, the southern row first, so the blank node is the third of the southern row.
// Fractions such as 94.5455 have no exact binary form and show whether the cell type's precision
// is respected.
const double trialHeights[] = {94.5455, 1234.5678, std::nan(""), 20.25, 0.125, 3000.75,
                               12.5,    7.0,       8.0,          9.75,  10.0,  11.0};
// Codes such as node states, for Byte cells.
const double trialCodes[] = {0.0, 1.0, std::nan(""), 2.0, 3.0, 4.0, 5.0, 254.0, 0.0, 1.0, 2.0, 3.0};

// Bytes need a set of their own: 1234.5678 would exceed 255. The codes stop at 254 because 255 is
// the default nodata value for byte, which writeRows() refuses as a height.
const double* trialValues(RasterGridWriter::DataType type)
{
    return type == RasterGridWriter::DataType::byte ? trialCodes : trialHeights;
}

// Why the trial grid did not come back from the file as written; empty
// when it did. Float32 cells are compared as GDAL compares them, in single
// precision.
wxString compareTrial(GDALDataset& dataset, const wxString& driver, RasterGridWriter::DataType type)
{
    const auto& grid = trialGrid;
    if (dataset.GetRasterXSize() != grid.columns || dataset.GetRasterYSize() != grid.rows ||
        dataset.GetRasterCount() < 1)
        return wxString::Format(_("the %s driver does not give the grid's size back"), driver);
    double transform[6] = {};
    const std::array<double, 6> expected = nodeCentredTransform(grid);
    const bool georeferenced = dataset.GetGeoTransform(transform) == CE_None;
    for (int k = 0; k < 6; ++k)
        if (!georeferenced || std::fabs(transform[k] - expected[k]) > 1e-9 * (1.0 + std::fabs(expected[k])))
            return wxString::Format(_("the %s driver does not keep the grid's georeference (the origin and "
                                      "the size of its pixels)"),
                                    driver);
    GDALRasterBand& band = *dataset.GetRasterBand(1);
    std::vector<double> values(std::size(trialHeights));
    if (band.RasterIO(GF_Read, 0, 0, grid.columns, grid.rows, values.data(), grid.columns, grid.rows,
                      GDT_Float64, 0, 0, nullptr) != CE_None)
        return wxString::Format(_("GDAL cannot read back what the %s driver writes"), driver);
    const bool single = type == RasterGridWriter::DataType::float32;
    const auto same = [single](double a, double b) { return single ? float(a) == float(b) : a == b; };
    int hasNoData = FALSE;
    const double stored = band.GetNoDataValue(&hasNoData);
    for (int32_t row = 0; row < grid.rows; ++row)
        for (int32_t column = 0; column < grid.columns; ++column) {
            // GDAL's rows run north first, the heights south first.
            const double written = trialValues(type)[(grid.rows - 1 - row) * grid.columns + column];
            const double read = values[row * grid.columns + column];
            if (std::isnan(written)) {
                if (!hasNoData)
                    return wxString::Format(_("the %s driver keeps no nodata value, so blank nodes would "
                                              "read as heights of %g"),
                                            driver, read);
                if (!same(read, stored))
                    return wxString::Format(_("the %s driver keeps blank nodes as %.9g, but its nodata "
                                              "value is %.17g; give that as the nodata value"),
                                            driver, read, stored);
                continue;
            }
            const double rounded = integerRange(type) ? std::round(written) : written;
            if (!same(read, rounded))
                return wxString::Format(_("the %s driver changes the heights written (%.10g came back as "
                                          "%.10g)"),
                                        driver, rounded, read);
        }
    return {};
}

} // namespace

wxString RasterGridWriter::checkWrite(const wxString& path, const Options& options)
{
    if (const wxString problem = checkDriver(options.driver, path, options.dataType); !problem.empty())
        return problem;
    wxString reason;
    const GDALDriver* chosen = chooseDriver(options.driver, gis::toGdalPath(path), reason);
    const wxString driver = wxString::FromUTF8(chosen->GetDescription());
    // The trial goes beside the result, into a temporary folder like the
    // result's own, which is never renamed over it. So a folder that
    // cannot take the trial cannot take the result either, and is not
    // taken for a fault of the driver; and whatever a driver writes around
    // its file stays in that folder and goes with it.
    ResultFile scratch(path);
    if (!scratch.openFolder())
        return {}; // the result's own check says why the path takes no file
    const std::string trial = scratch.temporaryPath();
    RasterGridWriter writer;
    Options trialOptions = options;
    trialOptions.driver = driver;
    if (!writer.write(fromSystemPath(trial.c_str()), trialGrid, trialValues(options.dataType),
                      trialOptions)) {
        if (!ResultFile::checkPath(path).empty())
            return {};
        return path + ": " +
               wxString::Format(_("the %s driver cannot write the grid: %s"), driver,
                                writer.cause.empty() ? writer.getError() : writer.cause);
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(trial).parent_path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_directory())
            return path + ": " +
                   wxString::Format(_("the %s driver writes a folder of files, which cannot replace a "
                                      "result in one step"),
                                    driver);
    gis::GdalErrorCapture quiet;
    // Any driver may read it back: a COG is read as a GeoTIFF.
    GDALDatasetUniquePtr dataset(GDALDataset::Open(trial.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset)
        return path + ": " + wxString::Format(_("GDAL cannot read back what the %s driver writes"), driver);
    const wxString difference = compareTrial(*dataset, driver, options.dataType);
    return difference.empty() ? difference : path + ": " + difference;
}

bool RasterGridWriter::open(const wxString& path, const GridShape& grid, const Options& options)
{
    abandon();
    error.clear();
    session = std::make_unique<Session>();
    session->path = gis::toGdalPath(path);
    session->grid = grid;
    const wxString cannotWrite = _("Cannot write the grid file \"%s\"");
    if (session->path.empty()) {
        error = wxString::Format(_("The grid file name \"%s\" cannot be written in the system's "
                                   "character encoding."),
                                 path);
        abandon();
        return false;
    }

    wxString reason;
    if (!gis::checkGridShape(grid, reason))
        return fail(cannotWrite, reason);
    session->driver = chooseDriver(options.driver, session->path, reason);
    if (session->driver == nullptr)
        return fail(cannotWrite, reason);
    wxString wkt;
    if (!CoordinateSystem::toWkt(options.coordinateSystem, wkt, reason))
        return fail(cannotWrite, reason);
    OGRSpatialReference system;
    if (!wkt.empty())
        system.importFromWkt(wkt.utf8_string().c_str());

    std::error_code statError;
    if (std::filesystem::is_directory(session->path, statError))
        return fail(cannotWrite, _("it is a folder"));
    if (!session->file.create(path))
        return fail(cannotWrite, session->file.getError());

    session->dataType = options.dataType;
    session->noData = options.noData.value_or(defaultNoData(options.dataType));
    if (const wxString problem = checkNoData(options.dataType, session->noData); !problem.empty())
        return fail(cannotWrite, problem);
    session->creationOptions =
        creationOptionsFor(*session->driver, options, !integerRange(options.dataType).has_value());
    session->copyAtCommit = !CPLFetchBool(session->driver->GetMetadata(), GDAL_DCAP_CREATE, false);
    const GDALDataType type = gdalType(options.dataType);

    gis::GdalErrorCapture capture;
    if (session->copyAtCommit) {
        session->dataset = gis::createMemoryGrid(grid, type, system, session->noData);
    } else {
        const char* temporary = session->file.path().c_str();
        session->dataset.reset(session->driver->Create(temporary, grid.columns, grid.rows, 1, type,
                                                       session->creationOptions.List()));
        if (session->dataset && !gis::georeferenceGrid(*session->dataset, grid, system, session->noData)) {
            session->dataset.reset();
            if (capture.reason().empty())
                return fail(
                    cannotWrite,
                    wxString::Format(_("the %s driver refuses the grid's georeference, coordinate system "
                                       "or nodata value %g"),
                                     wxString::FromUTF8(session->driver->GetDescription()), session->noData));
        }
    }
    if (!session->dataset)
        return fail(cannotWrite, capture.reason());
    // Nodes never written must read as blank. GeoTIFF fills the tiles never
    // written with the nodata value when it closes; other drivers start
    // from zeros, or from nothing defined.
    if (!isGeoTiff(*session->driver) && session->dataset->GetRasterBand(1)->Fill(session->noData) != CE_None)
        return fail(cannotWrite, capture.reason());
    return true;
}

bool RasterGridWriter::writeRows(int32_t firstRow, int32_t rowCount, const double* heights)
{
    if (!session) {
        error = _("No grid file is open for writing.");
        return false;
    }
    const wxString cannotWrite = _("Cannot write the grid file \"%s\"");
    const GridShape& grid = session->grid;
    if (firstRow < 0 || rowCount < 0 || rowCount > grid.rows - firstRow)
        return fail(cannotWrite, wxString::Format(_("rows %d to %d lie outside the grid's %d rows"), firstRow,
                                                  firstRow + rowCount - 1, grid.rows));
    if (rowCount > 0 && heights == nullptr)
        return fail(cannotWrite, _("no heights were given"));

    if (const auto range = integerRange(session->dataType)) {
        // Whole numbers, rounded half away from zero, each checked against
        // the type's range and the nodata value.
        const std::size_t count = static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(grid.columns);
        session->rounded.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const double value = std::isnan(heights[k]) ? heights[k] : std::round(heights[k]);
            if (!std::isnan(value) &&
                (value < range->first || value > range->second || value == session->noData))
                return fail(cannotWrite,
                            wxString::Format(_("the height %g does not fit into %s (%g to %g, nodata %g)"),
                                             heights[k], typeName(session->dataType), range->first,
                                             range->second, session->noData));
            session->rounded[k] = value;
        }
        heights = session->rounded.data();
    }
    gis::GdalErrorCapture capture;
    if (gis::writeSouthFirstRows(*session->dataset->GetRasterBand(1), grid, firstRow, rowCount, heights,
                                 session->noData) != CE_None ||
        capture.failed())
        return fail(cannotWrite, capture.reason());
    return true;
}

bool RasterGridWriter::commit()
{
    if (!session) {
        error = _("No grid file is open for writing.");
        return false;
    }
    const wxString cannotWrite = _("Cannot write the grid file \"%s\"");
    gis::GdalErrorCapture capture;
    if (session->copyAtCommit) {
        GDALDatasetUniquePtr copy(
            session->driver->CreateCopy(session->file.path().c_str(), session->dataset.get(), TRUE,
                                        session->creationOptions.List(), nullptr, nullptr));
        if (!copy)
            return fail(cannotWrite, capture.reason());
    } else {
        session->dataset->FlushCache(true);
    }
    // Closing writes what is still buffered; a failure there is a failure
    // of the whole file.
    session->dataset.reset();
    if (capture.failed())
        return fail(cannotWrite, capture.reason());
    if (!session->file.commit())
        return fail(_("Cannot replace the grid file \"%s\""), session->file.getError());
    session.reset();
    return true;
}

// Does nothing without a session, so it can be called at any time. The dataset is closed on its
// own first, while quiet is there to take the errors of a file that is being given up anyway.
void RasterGridWriter::abandon()
{
    if (!session)
        return;
    {
        gis::GdalErrorCapture quiet;
        session->dataset.reset();
    }
    session.reset();
}

bool RasterGridWriter::write(const wxString& path, const GridShape& grid, const double* heights,
                             const Options& options)
{
    if (!open(path, grid, options))
        return false;
    if (heights == nullptr)
        return fail(_("Cannot write the grid file \"%s\""), _("no heights were given"));
    // North first, the order in which GDAL lays out the file, so that no
    // compressed tile is written twice.
    const auto columns = static_cast<std::size_t>(grid.columns);
    for (int32_t top = grid.rows; top > 0; top -= rowsPerBlock) {
        const int32_t first = std::max(0, top - rowsPerBlock);
        if (!writeRows(first, top - first, heights + static_cast<std::size_t>(first) * columns))
            return false;
    }
    return commit();
}
