/*
 * Converts between pixel grids, described by their outer edges, and node grids, whose heights sit
 * at pixel centres. rasterOfPixels derives the missing one of pixel size and pixel count, then
 * moves the corner inwards by half a pixel to make a request. pixelsOfRaster reads an existing
 * raster's georeference into a PixelGrid with edges and size, the form rasterOfPixels takes. Both
 * set the status to ok only on success and otherwise explain themselves in the message.
 */
#include <array>
#include <cmath>
#include <cstdint>

#include <wx/intl.h>

#include "api/Outcomes.h"
#include "common/SystemPath.h"
#include "gis/RasterGeoreference.h"
#include "velmora/Job.h"

namespace velmora {

namespace {

PixelRaster refused(const wxString& reason)
{
    PixelRaster placed;
    placed.message = systemText(reason);
    return placed;
}

} // namespace

PixelRaster rasterOfPixels(const PixelGrid& pixels, const Extent& contourExtent)
{
    Extent edges = pixels.edges.value_or(contourExtent);
    double cellX = pixels.resolution;
    // A pixel height of zero means square pixels; a negative or non-finite one also lands here as
    // cellX, but is refused below before it is used.
    double cellY = pixels.resolutionY > 0.0 ? pixels.resolutionY : cellX;
    int64_t columns = pixels.columns;
    int64_t rows = pixels.rows;
    if (cellX > 0.0 && columns > 0)
        return refused(_("the pixel size and the number of pixels cannot both be given"));
    if (pixels.alignToResolution && !(cellX > 0.0))
        return refused(_("aligning the edges needs the pixel size"));
    if (pixels.resolutionY < 0.0 || !std::isfinite(pixels.resolutionY))
        return refused(wxString::Format(_("the pixel height %s is not a positive number"),
                                        detail::exactNumber(pixels.resolutionY)));
    if (cellX > 0.0) {
        // Minima round down and maxima up, so the edges only grow: with a pixel size of 10, 3 to
        // 47 becomes 0 to 50.
        if (pixels.alignToResolution)
            edges = {std::floor(edges.xMin / cellX) * cellX, std::floor(edges.yMin / cellY) * cellY,
                     std::ceil(edges.xMax / cellX) * cellX, std::ceil(edges.yMax / cellY) * cellY};
        // Unaligned edges need not hold whole pixels: 0 to 47 at size 10 gives 4.7, so 5 columns.
        // The lower-left corner stays and the far edge moves, here to 50.
        columns = std::llround((edges.xMax - edges.xMin) / cellX);
        rows = std::llround((edges.yMax - edges.yMin) / cellY);
    } else if (columns > 0 && rows > 0) {
        cellX = (edges.xMax - edges.xMin) / double(columns);
        cellY = (edges.yMax - edges.yMin) / double(rows);
        // Pixels square but for the rounding of the two quotients stay
        // square, one size along both axes, as they always were.
        if (std::fabs(cellX - cellY) <= 1e-9 * std::fabs(cellX))
            cellY = cellX;
    } else
        return refused(_("the pixels need a pixel size or a number of pixels"));
    // The lower-left node at the centre of its pixel; the far corner half a
    // pixel beyond the last node's pixel, so that the node count is the
    // pixel count however the quotient rounds.
    PixelRaster placed;
    placed.status = Status::ok;
    RasterRequest& request = placed.request;
    // Edges 0 to 100 at size 10 give xMin 5 and xMax 110: a quotient of 10.5, well away from a
    // whole number, for 10 columns.
    request.xMin = edges.xMin + 0.5 * cellX;
    request.yMin = edges.yMin + 0.5 * cellY;
    request.xMax = request.xMin + (double(columns) + 0.5) * cellX;
    request.yMax = request.yMin + (double(rows) + 0.5) * cellY;
    request.cellSize = cellX;
    request.cellHeight = cellY == cellX ? 0.0 : cellY;
    return placed;
}

RasterPixels pixelsOfRaster(const std::string& path)
{
    RasterPixels result;
    gis::RasterGeoreference raster;
    wxString reason;
    if (!gis::readRasterGeoreference(fromSystemPath(path.c_str()), raster, reason)) {
        result.message = systemText(reason);
        return result;
    }
    // GDAL's order: t[0] and t[3] are the upper-left corner, t[1] the pixel width, t[5] the row
    // step, negative for north-up rasters. A top of 100 with 10 rows of -10 gives yMin 0.
    const std::array<double, 6>& t = raster.transform;
    result.status = Status::ok;
    result.pixels.edges =
        Extent{t[0], t[3] + double(raster.rows) * t[5], t[0] + double(raster.columns) * t[1], t[3]};
    result.pixels.resolution = t[1];
    result.pixels.resolutionY = -t[5] == t[1] ? 0.0 : -t[5];
    // The counts stay outside result.pixels because rasterOfPixels refuses a grid that has both a
    // pixel size and a column count.
    result.columns = raster.columns;
    result.rows = raster.rows;
    result.coordinateSystem = systemText(raster.coordinateSystem);
    return result;
}

} // namespace velmora
