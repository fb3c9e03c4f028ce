// SPDX-License-Identifier: MIT
//
// velmora::runGridJob: the whole job of the dialog and the batch tool in
// one call. It reads the contours (or takes them from memory), lays out
// the raster, checks everything that can be checked before the long work
// (the raster, the result path, the format, the coordinate system),
// interpolates the nodes a block of rows at a time and writes each block
// as it is done, then replaces the result file with the complete grid and
// writes the preview picture, if one is asked for.
//
//     velmora::GridSettings settings;
//     settings.input = "contours.gpkg";
//     settings.output = "dem.tif";
//     settings.cellSize = 10;
//     velmora::GridOutcome outcome = velmora::runGridJob(settings);
//     if (outcome.status != velmora::Status::ok)
//         std::cerr << outcome.message << '\n';
//
// The library prints nothing and never ends the process: warnings reach
// the message callback, and the outcome says how the job ended. An
// existing result file is replaced only by a complete grid.
#ifndef VELMORA_JOB_H
#define VELMORA_JOB_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velmora/Contours.h"
#include "velmora/Raster.h"
#include "velmora/Status.h"

namespace velmora {

// The cell type of a result written through GDAL. The integer types take
// the heights rounded to the nearest whole number (half away from zero);
// a height that does not fit fails the job, and the result stays as it was.
enum class DataType
{
    float32,
    float64,
    int16,
    uint16,
    int32
};

// The raster given as GDAL's tools take it: by the edges of its pixels,
// with a node at the centre of each pixel.
struct PixelGrid
{
    // The outer edges of the pixels; empty: the contours' extent.
    std::optional<Extent> edges;
    // The pixel size along x; 0: the edges divided by the size below.
    double resolution = 0.0;
    // The pixel size along y, for pixels that are not square; 0: resolution.
    double resolutionY = 0.0;
    // Pixels along x and y; 0: the edges divided by the resolution,
    // rounded to the nearest whole number.
    int32_t columns = 0;
    int32_t rows = 0;
    // Moves the edges outwards to the nearest multiples of the resolution,
    // so that rasters of one resolution share their pixel grid.
    bool alignToResolution = false;
};

// For lines in longitude and latitude (a geographic coordinate system, WKT
// or a code), whose degrees a grid would take for map units: the WGS 84 /
// UTM zone of the extent's centre to reproject them into, as "EPSG:32633".
// Empty for any other system, or an extent that is not in degrees.
std::string utmZoneOf(const std::string& coordinateSystem, const Extent& extent);

// The node corners and cell size of a raster given by its pixels: the
// lower-left node at the centre of the lower-left pixel, as many nodes as
// pixels. `contourExtent` stands for edges left out. Refused (settingsRefused)
// with the reason for a pixel size given with a number of pixels, for
// neither, for a pixel size or number that is not positive and for
// alignment without a pixel size. Pixels that are not square give a
// request with its cellHeight.
struct PixelRaster
{
    Status status = Status::settingsRefused;
    std::string message;
    RasterRequest request;
};
PixelRaster rasterOfPixels(const PixelGrid& pixels, const Extent& contourExtent);

// The pixels of a raster file GDAL opens, north up (a DEM to match): its
// pixel edges and pixel size, its size in pixels and its coordinate system
// (WKT; empty when it has none). Refused (settingsRefused) with the reason,
// naming the file, for one that GDAL cannot open as a raster, that has no
// geotransform or that is rotated.
struct RasterPixels
{
    Status status = Status::settingsRefused;
    std::string message;
    PixelGrid pixels;
    int32_t columns = 0;
    int32_t rows = 0;
    std::string coordinateSystem;
};
RasterPixels pixelsOfRaster(const std::string& path);

struct GridSettings
{
    // The contours: these when set, else the file `input` (read with
    // `read`, as readContours does).
    std::optional<Contours> contours;
    std::string input;
    ReadOptions read;

    // The raster. Each corner left out is the contours' extent on that
    // side; corners may come in either order.
    std::optional<double> xMin;
    std::optional<double> yMin;
    std::optional<double> xMax;
    std::optional<double> yMax;
    double cellSize = 0.0;
    // The spacing along y for cells that are not square; 0: cellSize.
    double cellHeight = 0.0;
    // When set, the raster's pixels instead of the corners and cellSize
    // above: the lower-left node lies half a pixel inside the lower-left
    // edges, and the nodes follow from it as from the corners.
    std::optional<PixelGrid> pixels;
    // When set, a raster file (a DEM) whose pixels the grid's nodes lie
    // on, in place of the corners, cellSize and pixels: its edges, pixel
    // size and so its size and geotransform. Where neither coordinateSystem
    // nor targetCoordinateSystem is given, its coordinate system becomes the
    // grid's: the contours are reprojected into it when they are in another
    // one (as targetCoordinateSystem), and it is assigned when they have
    // none (as coordinateSystem).
    std::string pixelsLike;
    Window window;

    // The result file. format: a GDAL raster driver's short name, or
    // "DSAA" for a Surfer ASCII grid; empty: by the file's extension, a
    // Surfer grid for .grd and for any extension no GDAL driver claims,
    // GeoTIFF for .tif and .tiff.
    std::string output;
    std::string format;
    // False: only .tif and .tiff choose a GDAL driver by extension, every
    // other result is a Surfer ASCII grid (as the dialog has it).
    bool rasterFormatByExtension = true;
    DataType dataType = DataType::float32;
    // The value of blank nodes in a result written through GDAL; empty:
    // -3.4028235e+38 for the floating-point types, the lowest value of
    // Int16 and Int32, the highest of UInt16.
    std::optional<double> noData;
    // NAME=VALUE options for the GDAL driver; for GeoTIFF they replace the
    // defaults (tiled, DEFLATE, floating-point predictor, and NUM_THREADS:
    // the tiles compressed on the job's threads) of the same name.
    std::vector<std::string> creationOptions;
    // A coordinate system (EPSG:2193, WKT, PROJ) that the grid gets in
    // place of the contours'; empty: the contours'.
    std::string coordinateSystem;
    // A coordinate system to reproject the contours into, vertex by vertex,
    // before they are gridded: the corners, the pixels and the cell size
    // are then in it, and the grid carries it. A vertex that has no image
    // there is left out of its line, and a warning counts them. Cannot go
    // with coordinateSystem. Empty: the contours stay as they are.
    std::string targetCoordinateSystem;
    // The coordinate system the contours are in, in place of the one they
    // came with (a BNA file has none); empty: theirs.
    std::string sourceCoordinateSystem;
    // The polygons the grid is cut to (as gdal_grid -clipsrc): nodes
    // outside them are not searched and stay blank, with their own state.
    // The boundary is in the contours' coordinate system as they were
    // read (or named by sourceCoordinateSystem) and is reprojected with
    // them; a file with a coordinate system of its own is moved from it
    // into the grid's. The hull is that of the contours as gridded. A
    // boundary that cannot be read refuses the job (settingsRefused).
    // Empty: no boundary.
    BoundarySource clip;
    // A PNG shaded-relief picture of the grid to write as well; empty:
    // none. It keeps the whole grid's heights in memory (8 bytes a node).
    std::string preview;
    // A Byte raster of the node states to write as well (any GDAL raster
    // format, by its extension; the grid's georeferencing): 0 to 3 as in
    // the diagnostic lines, 4 and 5 for nodes in state 0 or 1 that the
    // wider search completed, 6 outside the boundary (clip), 255 as
    // nodata. Empty: none.
    std::string states;
    // GDAL configuration options (KEY, VALUE) set for the process before
    // the job, as GDAL's --config does.
    std::vector<std::pair<std::string, std::string>> gdalConfig;

    // Nodes made, interpolated and written at a time, which bounds the
    // memory of a job whatever the raster's size; 0: all of them at once.
    int64_t nodesPerBlock = 4'000'000;
    // As in InterpolationOptions: the largest search distance (infinity:
    // no limit) and the most threads (0: one per core).
    double maxDistance = std::numeric_limits<double>::infinity();
    int threads = 0;
    Method method = Method::rings;
    // One diagnostic line per node; nullptr for none. Not owned.
    std::ostream* diagnostics = nullptr;
};

// The steps a job announces, for front ends that show them.
enum class JobStep
{
    interpolating, // the raster and the result are accepted; the nodes follow
    searchNotice,  // announced three times as the ring search starts
    writing        // every node is done; the file is being completed
};

struct JobCallbacks
{
    // Nodes done of the nodes in all, from the calling thread, in node
    // order; return false to cancel the job (the result file stays as it
    // was).
    std::function<bool(int64_t done, int64_t total)> progress;
    // A warning, as soon as it is known (a file read with departures, a
    // coordinate system a Surfer grid cannot keep); the outcome lists them
    // as well.
    std::function<void(const std::string& warning)> message;
    std::function<void(JobStep step)> step;
};

struct GridOutcome
{
    Status status = Status::noInput;
    // Why the job failed, naming the file, field or value at fault.
    std::string message;
    std::vector<std::string> warnings;
    // Set when the diagnostic stream failed: its lines stop there, and the
    // grid is still complete.
    std::string diagnosticsProblem;
    // Set when the grid was written (status ok) but the preview picture or
    // the states raster could not be: why, naming the file. Their paths
    // are checked before the work, so only a failure while writing (a full
    // disk, say) gets here.
    std::string extrasProblem;

    // The file written (the result path as given), empty when none was.
    std::string writtenFile;
    // The raster as laid out, the contours it was made from, the
    // coordinate system the grid carries (WKT; empty for none) and what
    // its nodes got.
    RasterRequest raster;
    RasterLayout layout;
    Extent contourExtent;
    int32_t segments = 0;
    // The contour lines that gave the segments.
    int32_t contourLines = 0;
    std::string coordinateSystem;
    // Its name ("WGS 84 / UTM zone 33N"); empty when the grid has none.
    std::string coordinateSystemName;
    GridCounts counts;
};

GridOutcome runGridJob(const GridSettings& settings, const JobCallbacks& callbacks = {});

// Why no file can be written at path, as far as can be known before the
// work, or an empty text: the check runGridJob makes of its result, preview
// and states paths (a missing folder, a folder, device, pipe or socket, a
// file the user may not write; a file of a megabyte is written into the
// folder and removed, so that a full or read-only file system is found
// too). For programs that write further files of a job, such as the
// diagnostic lines.
std::string checkFilePath(const std::string& path);

// Makes SIGINT, SIGTERM and SIGHUP remove the unfinished result of a job
// that is being written (its temporary file or folder) before they end the
// process as they would have without a handler. For programs; a library
// that embeds Velmora leaves the signals to its host.
void removeUnfinishedResultsOnSignals();

} // namespace velmora

#endif
