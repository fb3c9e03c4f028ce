#include <cmath>
#include <cstdint>

#include <wx/intl.h>

#include "api/Outcomes.h"
#include "common/SystemPath.h"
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
    double cell = pixels.resolution;
    int64_t columns = pixels.columns;
    int64_t rows = pixels.rows;
    if (cell > 0.0 && columns > 0)
        return refused(_("the pixel size and the number of pixels cannot both be given"));
    if (pixels.alignToResolution && !(cell > 0.0))
        return refused(_("aligning the edges needs the pixel size"));
    if (cell > 0.0) {
        if (pixels.alignToResolution)
            edges = {std::floor(edges.xMin / cell) * cell, std::floor(edges.yMin / cell) * cell,
                     std::ceil(edges.xMax / cell) * cell, std::ceil(edges.yMax / cell) * cell};
        columns = std::llround((edges.xMax - edges.xMin) / cell);
        rows = std::llround((edges.yMax - edges.yMin) / cell);
    } else if (columns > 0 && rows > 0) {
        cell = (edges.xMax - edges.xMin) / double(columns);
        const double cellY = (edges.yMax - edges.yMin) / double(rows);
        if (!(std::fabs(cell - cellY) <= 1e-9 * std::fabs(cell)))
            return refused(wxString::Format(_("the pixels are not square: %s wide and %s high; "
                                              "Velmora makes square cells only"),
                                            detail::exactNumber(cell), detail::exactNumber(cellY)));
    } else
        return refused(_("the pixels need a pixel size or a number of pixels"));
    // The lower-left node at the centre of its pixel; the far corner half a
    // pixel beyond the last node's pixel, so that the node count is the
    // pixel count however the quotient rounds.
    PixelRaster placed;
    placed.status = Status::ok;
    RasterRequest& request = placed.request;
    request.xMin = edges.xMin + 0.5 * cell;
    request.yMin = edges.yMin + 0.5 * cell;
    request.xMax = request.xMin + (double(columns) + 0.5) * cell;
    request.yMax = request.yMin + (double(rows) + 0.5) * cell;
    request.cellSize = cell;
    return placed;
}

} // namespace velmora
