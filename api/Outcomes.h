// Translations from the job's own values into the library's outcomes,
// shared by the calls of the public API.
#ifndef VELMORA_API_OUTCOMES_H
#define VELMORA_API_OUTCOMES_H

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/string.h>

#include "common/SystemPath.h"
#include "job/GridPipeline.h"
#include "sinks/GridShape.h"
#include "velmora/Raster.h"

namespace velmora::detail {

// A number in its shortest exact form with a point, as a user would type
// it: map coordinates without an exponent.
inline wxString exactNumber(double value)
{
    char text[64];
    const double size = std::fabs(value);
    const auto format =
        size == 0.0 || (size >= 1e-4 && size < 1e15) ? std::chars_format::fixed : std::chars_format::general;
    const auto result = std::to_chars(text, text + sizeof text, value, format);
    return wxString::FromAscii(text, result.ptr - text);
}

inline RasterLayout layoutOf(const GridPipeline& pipeline, const wxString& refusal)
{
    RasterLayout layout;
    if (!refusal.empty()) {
        layout.message = systemText(refusal);
        layout.tooManyNodes = pipeline.refusedForSize();
        return layout;
    }
    const GridSink::Shape& shape = pipeline.getShape();
    layout.status = Status::ok;
    layout.columns = shape.columns;
    layout.rows = shape.rows;
    layout.xFirst = shape.xFirst;
    layout.yFirst = shape.yFirst;
    layout.cellSize = shape.cellSize;
    layout.cellHeight = shape.ySpacing();
    return layout;
}

// The shape of a laid-out raster's nodes, the last node placed as the
// raster places its nodes: in extended precision, rounded once.
inline GridShape shapeOf(const RasterLayout& layout)
{
    GridShape shape;
    shape.columns = layout.columns;
    shape.rows = layout.rows;
    shape.xFirst = layout.xFirst;
    shape.yFirst = layout.yFirst;
    const long double cellWidth = layout.cellSize;
    const long double cellHeight = layout.ySpacing();
    shape.xLast = static_cast<double>(layout.xFirst + (layout.columns - 1) * cellWidth);
    shape.yLast = static_cast<double>(layout.yFirst + (layout.rows - 1) * cellHeight);
    shape.cellSize = layout.cellSize;
    shape.cellHeight = layout.ySpacing() == layout.cellSize ? 0.0 : layout.ySpacing();
    return shape;
}

inline GridCounts countsOf(const GridPipeline::Summary& summary)
{
    GridCounts counts;
    counts.nodes = summary.nodes;
    counts.withHeight = summary.heights.withHeight;
    counts.completed = summary.completed;
    counts.outside = summary.outside;
    counts.lowest = summary.heights.lowest;
    counts.highest = summary.heights.highest;
    return counts;
}

// Why polygons given in memory cannot be a boundary (a ring whose x and y
// differ in length, a vertex that is not finite); empty when they can.
std::string boundaryProblem(const std::vector<Polygon>& polygons);

inline std::string outOfMemory(int64_t nodes, int32_t segments)
{
    // The format needs arguments of exactly the types it names; int64_t is plain long on some
    // platforms, hence the cast for %lld.
    return systemText(wxString::Format(_("not enough memory for this job (%lld grid nodes, %d segments)"),
                                       static_cast<long long>(nodes), int(segments)));
}

} // namespace velmora::detail

#endif
