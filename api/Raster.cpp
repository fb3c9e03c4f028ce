/*
 * Lays out rasters and fills them with heights interpolated from contours. Each call builds its
 * own GridPipeline, so no state passes from one call to the next, and the layout functions place
 * nodes by the same layOut as the full run. interpolate needs its steps in order: layout, search
 * settings, search context, boundary, then the run, which writes into the caller's arrays through
 * a sink and hooks. Refusals come back as a status and message, as does running out of memory
 * during interpolate.
 */
#include "velmora/Raster.h"

#include <algorithm>
#include <new>

#include <wx/intl.h>

#include "api/ContourData.h"
#include "api/Outcomes.h"
#include "common/SystemPath.h"
#include "job/GridPipeline.h"
#include "sinks/GridShape.h"
#include "sinks/HeightArraySink.h"

namespace velmora {

// Placing the nodes needs no contours, so the pipeline gets an empty segment table and an altitude
// distance of zero.
RasterLayout layoutRaster(const RasterRequest& request)
{
    const SegmentTable noSegments;
    GridPipeline pipeline(noSegments, 0.0);
    wxString refusal;
    pipeline.layOut(request, refusal);
    return detail::layoutOf(pipeline, refusal);
}

std::array<double, 6> geoTransform(const RasterLayout& layout)
{
    return nodeCentredTransform(detail::shapeOf(layout));
}

// Both vectors are emptied first, so a refused request leaves them empty rather than holding an
// earlier raster's coordinates.
RasterLayout nodeCoordinates(const RasterRequest& request, std::vector<double>& x, std::vector<double>& y)
{
    x.clear();
    y.clear();
    const SegmentTable noSegments;
    GridPipeline pipeline(noSegments, 0.0);
    wxString refusal;
    const bool laidOut = pipeline.layOut(request, refusal);
    const RasterLayout layout = detail::layoutOf(pipeline, refusal);
    if (!laidOut)
        return layout;
    x.resize(size_t(layout.columns));
    y.resize(size_t(layout.rows));
    double ignored = 0.0;
    // The grid is parallel to the axes: row 0 supplies every x and column 0 every y, so columns +
    // rows calls suffice instead of one per node.
    for (int32_t column = 0; column < layout.columns; ++column)
        pipeline.nodeAt(column, 0, x[size_t(column)], ignored);
    for (int32_t row = 0; row < layout.rows; ++row)
        pipeline.nodeAt(0, row, ignored, y[size_t(row)]);
    return layout;
}

Interpolation interpolate(const Contours& contours, const RasterRequest& request, std::span<double> heights,
                          const InterpolationOptions& options)
{
    // Declared outside the try block so that the handler can still read the layout and name the
    // number of nodes.
    Interpolation result;
    const detail::ContourData& data = contours.data();
    try {
        GridPipeline pipeline(data.segments, data.altiDistance);
        wxString refusal;
        const bool laidOut = pipeline.layOut(request, refusal);
        result.layout = detail::layoutOf(pipeline, refusal);
        if (!laidOut) {
            result.message = result.layout.message;
            return result;
        }
        if (!pipeline.setSearch({options.maxDistance, options.threads, detail::methodOf(options.method)},
                                refusal)) {
            result.status = Status::settingsRefused;
            result.message = systemText(refusal);
            return result;
        }
        // Comes after layOut and setSearch because the context is fetched for the pipeline's ring
        // step, as well as for the distance and method.
        pipeline.setSearchContext(
            data.searchFor(pipeline.ringStep(), options.maxDistance, detail::methodOf(options.method)));
        if (const std::string problem = detail::boundaryProblem(options.boundary); !problem.empty()) {
            result.status = Status::settingsRefused;
            result.message = problem;
            return result;
        }
        pipeline.setBoundary(options.boundary);
        // States are optional, but when given they need room for as many entries as heights, since
        // the hook below copies into them without a check of its own.
        if (!options.states.empty() && options.states.size() < heights.size()) {
            result.message = systemText(_("the array of node states is shorter than the array of heights"));
            return result;
        }
        HeightArraySink sink(heights.data(), heights.size());
        GridPipeline::Hooks hooks;
        hooks.diagnostics = options.diagnostics;
        if (!options.states.empty())
            hooks.states = [&options, columns = size_t(result.layout.columns)](int32_t firstRow, int32_t rows,
                                                                               const int8_t* states) {
                // Blocks land at their row offset: with 100 columns, a block of 30 rows from row
                // 20 fills entries 2000 to 2999 + 2000. The captured columns is a size_t, which
                // keeps the product out of 32-bit arithmetic on large grids.
                std::copy_n(states, size_t(rows) * columns, options.states.begin() + firstRow * columns);
            };
        // The total is taken once, after the layout is known; the caller's return value goes back
        // to the pipeline unchanged.
        if (options.progress)
            hooks.progress = [&options, total = pipeline.getNumberNodes()](int64_t done) {
                return options.progress(done, total);
            };
        const GridPipeline::RunReport report = pipeline.run(sink, hooks);
        // Read before the status is examined, so cancelled and failed runs carry their counts and
        // any diagnostics problem too.
        result.counts = detail::countsOf(pipeline.getSummary());
        result.diagnosticsProblem = systemText(report.diagnosticsProblem);
        switch (report.status) {
        case GridPipeline::RunStatus::written:
            result.status = Status::ok;
            break;
        case GridPipeline::RunStatus::cancelled:
            result.status = Status::cancelled;
            result.message = systemText(_("the interpolation was cancelled"));
            break;
        case GridPipeline::RunStatus::notWritten:
            result.status = Status::rasterRefused;
            result.message = systemText(report.message);
            break;
        }
    } catch (const std::bad_alloc&) {
        result.status = Status::rasterRefused;
        result.message = detail::outOfMemory(result.layout.nodes(), data.segments.nSegments());
    }
    return result;
}

const char* methodName(Method method)
{
    return method == Method::distance ? "distance" : "rings";
}

// Compares with methodName, so each spelling is kept in one place; a new method must join this
// list to be recognised. Case matters, and method is untouched when the name is unknown.
bool parseMethod(const std::string& name, Method& method)
{
    for (const Method m : {Method::rings, Method::distance}) {
        if (name == methodName(m)) {
            method = m;
            return true;
        }
    }
    return false;
}

} // namespace velmora
