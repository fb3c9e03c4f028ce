#include "gis/PreviewPicture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <wx/translation.h>

#include "gis/GdalErrorCapture.h"
#include "gis/GdalSupport.h"
#include "gis/GridDataset.h"
#include "gis/TemporaryDatasetFile.h"

namespace {

// Any value outside the heights marks a blank node for GDAL's DEM tools.
constexpr double blankHeight = -3.4028234663852886e+38;

// How much the hillshade darkens the colours: 0 leaves the colour relief
// alone, 1 multiplies it by the shade outright, which turns slopes facing
// away from the sun nearly black.
constexpr double shadeWeight = 0.6;

struct ColourStop
{
    double fraction; // of the height range
    std::array<int, 3> rgb;
};

// Lowland green through tan and brown to white peaks.
constexpr std::array<ColourStop, 5> palette = {{
    {0.00, {38, 115, 77}},
    {0.25, {140, 190, 100}},
    {0.50, {235, 220, 150}},
    {0.75, {175, 125, 80}},
    {1.00, {250, 250, 250}},
}};

// The lowest and highest height of the grid; false when every node is blank.
bool heightRange(const double* heights, std::size_t count, double& low, double& high)
{
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        const double h = heights[i];
        if (std::isnan(h))
            continue;
        low = any ? std::min(low, h) : h;
        high = any ? std::max(high, h) : h;
        any = true;
    }
    return any;
}

// GDAL's colour-relief table over [low, high], blank nodes transparent.
std::string colourTable(double low, double high)
{
    std::string table = "nv 0 0 0 0\n";
    for (const ColourStop& stop : palette) {
        table += gis::formatNumber(low + stop.fraction * (high - low));
        for (const int channel : stop.rgb)
            table += ' ' + std::to_string(channel);
        table += " 255\n";
    }
    return table;
}

// A file in GDAL's in-memory file system, removed when it goes out of scope.
class MemoryFile
{
public:
    explicit MemoryFile(const std::string& content)
    {
        static std::atomic<unsigned> counter{0};
        name = "/vsimem/preview-colours-" + std::to_string(counter++) + ".txt";
        VSILFILE* file = VSIFOpenL(name.c_str(), "wb");
        if (file != nullptr) {
            VSIFWriteL(content.data(), 1, content.size(), file);
            VSIFCloseL(file);
        }
    }
    ~MemoryFile() { VSIUnlink(name.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const char* path() const { return name.c_str(); }

private:
    std::string name;
};

// Runs one of GDAL's DEM tools into a MEM dataset.
GDALDatasetUniquePtr demProcessing(GDALDataset& source, const char* mode, const char* colourFile,
                                   std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-of", "MEM"});
    CPLStringList argv;
    for (const std::string& argument : arguments)
        argv.AddString(argument.c_str());
    GDALDEMProcessingOptions* options = GDALDEMProcessingOptionsNew(argv.List(), nullptr);
    if (options == nullptr)
        return nullptr;
    GDALDatasetUniquePtr result(GDALDataset::FromHandle(
        GDALDEMProcessing("", GDALDataset::ToHandle(&source), mode, colourFile, options, nullptr)));
    GDALDEMProcessingOptionsFree(options);
    return result;
}

// Colour times a share of the shade. A pixel the hillshade left without a
// value (only possible next to the picture's edge) keeps its plain colour.
GDALDatasetUniquePtr blend(GDALDataset& colours, GDALDataset& shade)
{
    const int width = colours.GetRasterXSize();
    const int height = colours.GetRasterYSize();
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<uint8_t> rgba(pixels * 4);
    std::vector<uint8_t> light(pixels);
    // Pixel-interleaved: each pixel's four bytes together.
    if (colours.RasterIO(GF_Read, 0, 0, width, height, rgba.data(), width, height, GDT_Byte, 4, nullptr, 4,
                         4 * static_cast<GSpacing>(width), 1, nullptr) != CE_None ||
        shade.GetRasterBand(1)->RasterIO(GF_Read, 0, 0, width, height, light.data(), width, height, GDT_Byte,
                                         0, 0, nullptr) != CE_None)
        return nullptr;

    for (std::size_t p = 0; p < pixels; ++p) {
        uint8_t* pixel = &rgba[4 * p];
        if (pixel[3] == 0) {
            pixel[0] = pixel[1] = pixel[2] = 0;
            continue;
        }
        // The hillshade keeps 0 for "no value" and shades from 1 to 255.
        const double lit = light[p] == 0 ? 1.0 : light[p] / 255.0;
        const double factor = 1.0 - shadeWeight + shadeWeight * lit;
        for (int c = 0; c < 3; ++c)
            pixel[c] = static_cast<uint8_t>(std::lround(pixel[c] * factor));
    }

    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    if (memory == nullptr)
        return nullptr;
    GDALDatasetUniquePtr picture(memory->Create("", width, height, 4, GDT_Byte, nullptr));
    if (!picture || picture->RasterIO(GF_Write, 0, 0, width, height, rgba.data(), width, height, GDT_Byte, 4,
                                      nullptr, 4, 4 * static_cast<GSpacing>(width), 1, nullptr) != CE_None)
        return nullptr;
    picture->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
    return picture;
}

// The blended picture of the grid as a MEM dataset; null when GDAL fails
// (its reason is then in the error state).
GDALDatasetUniquePtr shadedRelief(const GridShape& grid, const double* heights,
                                  const PreviewPicture::Options& options)
{
    GDALDatasetUniquePtr grid64 =
        gis::createMemoryGrid(grid, GDT_Float64, OGRSpatialReference(), blankHeight);
    if (!grid64 || gis::writeSouthFirstRows(*grid64->GetRasterBand(1), grid, 0, grid.rows, heights,
                                            blankHeight) != CE_None)
        return nullptr;

    double low = 0.0;
    double high = 0.0;
    heightRange(heights, static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows), low,
                high);
    const MemoryFile colourFile(colourTable(low, high));
    // Edges are computed too, so the border nodes are not lost; a blank
    // neighbour is stood in for by the node itself.
    GDALDatasetUniquePtr shade = demProcessing(*grid64, "hillshade", nullptr,
                                               {"-compute_edges", "-z", gis::formatNumber(options.zFactor),
                                                "-az", gis::formatNumber(options.sunAzimuth), "-alt",
                                                gis::formatNumber(options.sunAltitude)});
    GDALDatasetUniquePtr colours = demProcessing(*grid64, "color-relief", colourFile.path(), {"-alpha"});
    if (!shade || !colours)
        return nullptr;
    return blend(*colours, *shade);
}

// Whether the file holds the whole picture. GDAL's PNG driver does not
// report bytes that the file system refused when the file was closed (a
// full disk), and leaves the picture cut short; reading its last row reads
// the whole of it.
bool holdsPicture(const std::string& path, GDALDataset& picture)
{
    const GDALDatasetUniquePtr file(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    const int width = picture.GetRasterXSize();
    const int height = picture.GetRasterYSize();
    if (!file || file->GetRasterXSize() != width || file->GetRasterYSize() != height ||
        file->GetRasterCount() != picture.GetRasterCount())
        return false;
    std::vector<uint8_t> lastRow(static_cast<std::size_t>(width) * 4);
    return file->RasterIO(GF_Read, 0, height - 1, width, 1, lastRow.data(), width, 1, GDT_Byte, 4, nullptr, 4,
                          4 * static_cast<GSpacing>(width), 1, nullptr) == CE_None;
}

} // namespace

bool PreviewPicture::write(const wxString& path, const GridShape& grid, const double* heights,
                           const Options& options)
{
    error.clear();
    const auto failure = [&](const wxString& reason) {
        error = wxString::Format(_("Cannot write the preview picture \"%s\""), path);
        if (!reason.empty())
            error += ": " + reason;
        return false;
    };
    if (gis::toGdalPath(path).empty())
        return failure(_("the name cannot be converted to the system's character set"));
    wxString reason;
    if (!gis::checkGridShape(grid, reason))
        return failure(reason);
    if (heights == nullptr)
        return failure(_("no heights were given"));

    gis::GdalErrorCapture capture;
    const GDALDatasetUniquePtr picture = shadedRelief(grid, heights, options);
    if (!picture)
        return failure(capture.reason());
    GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
    if (png == nullptr)
        return failure(_("GDAL has no PNG driver"));

    gis::TemporaryDatasetFile file;
    if (!file.create(path))
        return failure(file.getError());
    GDALDatasetUniquePtr written(
        png->CreateCopy(file.path().c_str(), picture.get(), TRUE, nullptr, nullptr, nullptr));
    const bool copied = written != nullptr;
    // Closing writes the rest of the file; a failure there spoils it.
    written.reset();
    if (!copied || capture.failed())
        return failure(capture.reason());
    if (!holdsPicture(file.path(), *picture))
        return failure(_("the file system took only a part of the picture (is the disk full?)"));
    if (!file.commit())
        return failure(file.getError());
    return true;
}
