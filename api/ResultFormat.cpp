/*
 * Settles the format of a grid file once and then makes sinks from that decision. choose picks
 * between Surfer and GDAL, collects the GDAL options and has them checked, storing the outcome in
 * path, surfer and writing. makeSink only reads these, so it must follow a choose that returned
 * true, and may then be called repeatedly with different thread counts.
 */
#include "api/ResultFormat.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include "common/SystemPath.h"
#include "gis/CoordinateSystem.h"
#include "gis/RasterGridSink.h"
#include "sinks/SurferGridWriter.h"

namespace velmora::detail {

namespace {

// Ignores case, so "a.TIF" counts as "tif"; the extension is passed without its dot.
bool hasExtension(const wxString& path, const char* extension)
{
    return wxFileName(path).GetExt().IsSameAs(extension, false);
}

// Whether the result is a Surfer ASCII grid: asked for by name, or by an
// extension that no GDAL raster driver claims (.grd always).
bool writesSurferGrid(const GridFileOptions& options, const wxString& path)
{
    // A named format decides alone: "DSAA" in any case means Surfer, even for a .tif path, and any
    // other name means GDAL.
    if (!options.format.empty())
        return wxString(options.format).IsSameAs("DSAA", false);
    if (hasExtension(path, "tif") || hasExtension(path, "tiff"))
        return false;
    // Without rasterFormatByExtension every remaining path becomes a Surfer grid; with it, only
    // .grd and extensions without a driver do.
    return !options.rasterFormatByExtension || hasExtension(path, "grd") ||
           !RasterGridWriter::hasDriverFor(path);
}

} // namespace

RasterGridWriter::DataType writerType(DataType type)
{
    switch (type) {
    case DataType::float64:
        return RasterGridWriter::DataType::float64;
    case DataType::int16:
        return RasterGridWriter::DataType::int16;
    case DataType::uint16:
        return RasterGridWriter::DataType::uint16;
    case DataType::int32:
        return RasterGridWriter::DataType::int32;
    // Shares the final return, which also gives any value outside the enumeration a defined
    // result.
    case DataType::float32:
        break;
    }
    return RasterGridWriter::DataType::float32;
}

RasterGridWriter::Options ResultFormat::statesOptions(const wxString& systemWkt, int threads)
{
    RasterGridWriter::Options options;
    options.compressionThreads = threads;
    options.coordinateSystem = systemWkt;
    options.dataType = RasterGridWriter::DataType::byte;
    options.noData = 255;
    return options;
}

bool ResultFormat::choose(const wxString& file, const GridFileOptions& options, const wxString& systemWkt,
                          const Warn& warn, wxString& problem)
{
    // Resets what an earlier call stored, so no option of a previous file carries over.
    path = file;
    writing = RasterGridWriter::Options();
    problem.clear();
    const bool states = options.content == GridContent::states;
    // States are never written as a Surfer grid, whatever the format or extension says.
    surfer = !states && writesSurferGrid(options, path);
    if (surfer) {
        // warn may be empty, and calling an empty std::function throws.
        if (!systemWkt.empty() && warn)
            warn(wxString::Format(_("%s: a Surfer ASCII grid cannot keep the coordinate system of the "
                                    "contours; write a GeoTIFF (.tif) to keep it."),
                                  path));
        return true;
    }
    problem = CoordinateSystem::rasterProblem(systemWkt);
    if (!problem.empty())
        return false;
    if (states)
        writing = statesOptions(systemWkt);
    else {
        writing.coordinateSystem = systemWkt;
        writing.dataType = writerType(options.dataType);
        writing.noData = options.noData;
        // Needs the cell type set just above: -9999 fits an int16 but not a uint16, which starts
        // at 0.
        if (options.noData)
            problem = RasterGridWriter::checkNoData(writing.dataType, *options.noData);
        if (!problem.empty())
            return false;
    }
    // Set after both branches, because the states branch replaces writing as a whole and would
    // discard a driver or creation options stored earlier.
    writing.driver = fromSystemPath(options.format.c_str());
    for (const std::string& option : options.creationOptions)
        writing.creationOptions.push_back(fromSystemPath(option.c_str()));
    // Comes last so that the check sees the complete options.
    problem = RasterGridWriter::checkWrite(path, writing);
    return problem.empty();
}

std::unique_ptr<GridSink> ResultFormat::makeSink(int threads) const
{
    if (surfer)
        return std::make_unique<SurferGridWriter>(path);
    // Works on a copy: the method is const, and the thread count belongs to this sink alone.
    RasterGridWriter::Options options = writing;
    options.compressionThreads = threads;
    return std::make_unique<RasterGridSink>(path, options);
}

} // namespace velmora::detail
