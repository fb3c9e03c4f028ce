/*
 * Turns contour input into an extent, a contour interval and a segment table, and turns a raster
 * request into an interpolated grid written to a path. Reading goes through a local reader, whose
 * findings takeContours copies into the members, so a later run needs no file. A run first fixes
 * cellSize, nColumns and nRows in checkRaster, and the later steps rely on these values. It then
 * takes one of two ways: the whole raster at once, keeping nodes and heights in members, or block
 * by block with local arrays that are dropped after each block. Outcomes and running out of memory
 * come back as a status with a message.
 */
#include "interp/GridPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include <unistd.h>

#include <wx/intl.h>

#include "interp/ResultFile.h"
#include "interp/SurferGridWriter.h"
#include "interp/sel_attrib_points.h"
#include "lines/getLines.h"
#include "raster/generateRaster.h"

namespace
{

// What the reader made of a file that departs from the layout: the first
// departing line and why, and what was read from the whole file. The
// reader handles each departing line as its reason says and goes on.
wxString layoutWarning(const wxString& path, getLines& lines)
{
    // The counts are cast to int because %d takes an int in a variable argument list.
    return wxString::Format(_("%s, line %d: the file departs from the Atlas BNA layout here (%s). "
                              "Every line that departs from the layout was skipped or read as far "
                              "as it goes; %d records with %d contour points were read from the "
                              "whole file."),
                            path, int(lines.getLayoutErrorLine()), lines.getLayoutError(),
                            int(lines.getNumberRecords()), int(lines.getNumberPointsRead()));
}

// A file that kept to the layout and still holds no point gets the first sentence alone; otherwise
// the first departing line and its reason follow in brackets.
wxString noPointsReason(const wxString& path, getLines& lines)
{
    wxString reason =
        wxString::Format(_("%s: no contour point found, not an Atlas BNA file"), path);
    if (!lines.isLayoutValid())
        reason << wxString::Format(" (line %d: ", int(lines.getLayoutErrorLine()))
               << lines.getLayoutError() << ")";
    return reason;
}

// A grid that cannot fit into the machine's memory is refused before
// anything is allocated: on Linux a large allocation may succeed and the
// process be killed later, when the memory is touched. Physical memory is
// the measure, so that the same job is refused or accepted every time.
wxString memoryRefusal(int32_t nodes)
{
    // sysconf returns -1 for a value it cannot tell. With one of the two unknown the product is
    // negative, and the test below then lets the job go on instead of refusing it for a size
    // nobody knows.
    const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
    // Worked out in double, so a large node count cannot overflow. With 8-byte doubles
    // bytesPerNode is 48, and 100,000,000 nodes need 4.8 GB. For a run in blocks, nodes is the
    // size of one block.
    const double needed = double(nodes) * GridPipeline::bytesPerNode;
    if (memory <= 0.0 || needed <= memory)
        return {};
    return wxString::Format(_("not enough memory: the raster has too many grid nodes for this "
                              "machine (%d nodes need about %.3g GB, and it has %.3g GB). Make the "
                              "raster smaller or the raster width larger."),
                            int(nodes), needed / 1e9, memory / 1e9);
}

// Used when an allocation did fail, after the estimate of memoryRefusal had let the job through or
// while contours and nodes were still being prepared.
wxString outOfMemory(int32_t nodes, int32_t segments)
{
    return wxString::Format(_("not enough memory for this job (%d grid nodes, %d segments)"),
                            int(nodes), int(segments));
}

} // namespace

// Defined here and not in the header, where sel_attrib_points is only declared: the unique_ptr
// member needs the complete type to delete it.
GridPipeline::GridPipeline() = default;
GridPipeline::~GridPipeline() = default;

// Replaces the kept contours whatever the outcome. The reader lives only inside the try block, so
// what is needed later has to be copied out by takeContours before it ends.
GridPipeline::InputReport GridPipeline::readContours(const wxString& path)
{
    InputReport report;
    try
    {
        getLines lines;
        lines.setFile(path);
        lines.getLinesFromFile();
        if (lines.getReadStatus() == getLines::ReadStatus::unreadable)
        {
            // This return comes before takeContours, so the contours of the previous file must be
            // dropped here; otherwise a failed read would leave them in use.
            forgetContours();
            report.status = InputStatus::unreadable;
            report.message = lines.getReadError();
            return report;
        }
        const int32_t nPoints = lines.getNumberPoints_bna();
        lines.analyze_file_content_bna();
        takeContours(lines);

        // The order of the tests decides the report. A missing path is told apart before the point
        // count is looked at, and a file with layout errors and no points counts as noPoints, with
        // the layout error added to that message.
        if (lines.getReadStatus() == getLines::ReadStatus::noFile)
            report.status = InputStatus::noFile;
        else if (nPoints == 0)
        {
            report.status = InputStatus::noPoints;
            report.message = noPointsReason(path, lines);
        }
        else if (!lines.isLayoutValid())
        {
            report.status = InputStatus::readWithWarning;
            report.message = layoutWarning(path, lines);
        }
        else
            report.status = InputStatus::read;
    }
    catch (const std::bad_alloc&)
    {
        // The exception may come from the middle of takeContours, with a new extent already set
        // and the segment table half filled. Clearing everything keeps extent, interval and table
        // in step.
        forgetContours();
        report.status = InputStatus::unreadable;
        report.message = wxString::Format(_("%s: not enough memory to read the file"), path);
    }
    return report;
}

// Enters the same derivation as a file does, without the reading and the layout checks. There is
// no catch here, so a failed allocation reaches the caller.
void GridPipeline::useContourPoints(ContourPoints points)
{
    getLines lines;
    lines.setPoints(std::move(points));
    takeContours(lines);
}

// The line statistics, in the order each step relies on the one before.
void GridPipeline::takeContours(getLines& lines)
{
    lines.findBoundaries();
    maxX = lines.getMaxX();
    maxY = lines.getMaxY();
    minX = lines.getMinX();
    minY = lines.getMinY();
    // The returned count is not used, nor is that of getNumberLines's companion getNumberParts
    // below; the calls stand here for the steps that follow them.
    lines.getNumberLines();
    altiDistance = lines.getAltiDistance();
    lines.getNumberParts();
    lines.set_short_Lines(segments.segHeightIndex, segments.segHeight, segments.segX1,
                          segments.segY1, segments.segX2, segments.segY2);
}

// Clears the input side only. The nodes, the summary and the interpolator of the last run stay as
// they are.
void GridPipeline::forgetContours()
{
    minX = minY = maxX = maxY = 0.0;
    altiDistance = 0.0;
    segments.clear();
}

namespace
{

// Checking, node making, blocks and single nodes are all laid out through this function. The
// corners and the width stay those of the whole raster, and a window only selects from it, which
// is why a node gets the same place in each case. With columns at 0 no window is set and the whole
// raster is meant.
void setUp(generateRaster& raster, const GridPipeline::RasterRequest& request, int32_t column,
           int32_t row, int32_t columns, int32_t rows)
{
    raster.setXLL(request.xLL);
    raster.setYLL(request.yLL);
    raster.setXUR(request.xUR);
    raster.setYUR(request.yUR);
    raster.setDist(request.width);
    if (columns > 0)
        raster.setWindow(column, row, columns, rows);
}

// The node at column, row of the raster (a window of one node).
void nodeAt(const GridPipeline::RasterRequest& request, int32_t column, int32_t row, double& x,
            double& y)
{
    generateRaster raster;
    setUp(raster, request, column, row, 1, 1);
    double spacing = 0.0;
    // The dimensions have to be set before points are asked for. The spacing goes into a local
    // that is dropped, so cellSize is not touched.
    raster.setDimensions(spacing);
    raster.getRasterPoints(&x, &y, 1);
}

wxString diagnosticsFailure(int error)
{
    return wxString::Format(_("the diagnostic lines are incomplete: writing them failed (%s)"),
                            wxString(std::strerror(error)));
}

} // namespace

// Checks come before the long work: first the raster and the memory, then the result path. Only
// std::bad_alloc is turned into a report; any other exception, such as one thrown by a hook,
// passes to the caller.
GridPipeline::RunReport GridPipeline::run(const RasterRequest& request, const wxString& resultPath,
                                          const RunHooks& hooks)
{
    RunReport report;
    try
    {
        // What the previous run left is released first, so that it does
        // not count against the new one.
        interpolation.reset();
        forgetNodes();
        summary = RunSummary();
        // checkRaster has already filled in the status and the message.
        if (!checkRaster(request, report))
            return report;
        const wxString pathProblem = ResultFile::checkPath(resultPath);
        if (!pathProblem.empty())
        {
            report.status = RunStatus::resultRefused;
            report.message = pathProblem;
            return report;
        }
        if (nodesPerBlock > 0)
            interpolateInBlocks(request, resultPath, hooks, report);
        else
        {
            makeNodes(request);
            interpolateAndWrite(resultPath, hooks, report);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Copied first because forgetNodes sets nRasterPoints to 0, and the message would then
        // speak of 0 nodes.
        const int32_t nodes = nRasterPoints;
        interpolation.reset();
        forgetNodes();
        report.status = RunStatus::rasterRefused;
        report.message = outOfMemory(nodes, segments.nSegments());
    }
    return report;
}

// The raster's size, and whether the nodes held at a time fit the memory.
bool GridPipeline::checkRaster(const RasterRequest& request, RunReport& report)
{
    generateRaster raster;
    setUp(raster, request, request.windowColumn, request.windowRow, request.windowColumns,
          request.windowRows);
    // Sets cellSize as well as returning the node count. The columns and rows are read next
    // because rowsPerBlock, used for the memory check, depends on both.
    const int32_t nodes = raster.setDimensions(cellSize);
    nColumns = raster.getNumberColumns();
    nRows = raster.getNumberRows();
    wxString refusal = raster.getRefusal();
    // The memory is measured only for a raster that was not refused, and the raster's own reason
    // takes precedence. rowsPerBlock never exceeds nRows here, so the product is no larger than
    // the whole raster.
    if (refusal.empty())
        refusal = memoryRefusal(nodesPerBlock > 0 ? rowsPerBlock() * nColumns : nodes);
    if (!refusal.empty())
    {
        // The column and row counts were set above; without this the getters would describe a
        // raster that was refused.
        forgetNodes();
        report.status = RunStatus::rasterRefused;
        report.message = refusal;
        return false;
    }
    // Counts the whole raster or window even for a run in blocks, where rasterX and rasterY stay
    // empty.
    nRasterPoints = nodes;
    return true;
}

// Whole rows only, at least one and at most nRows. With 10,000 nodes per block and 300 columns
// this gives 33 rows, or 9,900 nodes; with 100 nodes per block the division gives 0 and the clamp
// makes it 1, so a block then holds 300 nodes, more than asked for.
int32_t GridPipeline::rowsPerBlock() const
{
    if (nColumns <= 0)
        return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(nodesPerBlock / nColumns, 1, nRows));
}

// Repeats the layout of checkRaster from the same request, so nRasterPoints, set there, is the
// right size for both arrays.
void GridPipeline::makeNodes(const RasterRequest& request)
{
    generateRaster raster;
    setUp(raster, request, request.windowColumn, request.windowRow, request.windowColumns,
          request.windowRows);
    raster.setDimensions(cellSize);
    rasterX.resize(nRasterPoints);
    rasterY.resize(nRasterPoints);
    raster.getRasterPoints(rasterX.data(), rasterY.data(), nRasterPoints);
}

// The number of nodes is taken from x alone, so y must be as long. The arrays go in as bare
// pointers, and both callers keep the vectors alive while the interpolator works.
std::unique_ptr<sel_attrib_points> GridPipeline::makeInterpolator(const std::vector<double>& x,
                                                                  const std::vector<double>& y) const
{
    auto interpolator = std::make_unique<sel_attrib_points>();
    interpolator->setRaster(x.data(), y.data(), static_cast<int32_t>(x.size()));
    interpolator->setLineSegments(segments.nSegments(), segments.segHeightIndex.data(),
                                  segments.segHeight.data(), segments.segX1.data(),
                                  segments.segY1.data(), segments.segX2.data(),
                                  segments.segY2.data(), altiDistance);
    // The cellSize found by checkRaster is used for each block too, so the search does not depend
    // on how the raster is split.
    interpolator->setBuffer(cellSize);
    return interpolator;
}

// Adds to what is there: run clears the summary, and then this is called once for the whole raster
// or once per block, after select_and_set.
void GridPipeline::addToSummary(const sel_attrib_points& interpolator)
{
    summary.nodes += interpolator.getNumberRasterPoints();
    summary.completed += interpolator.countCompletedNodes();
    for (const double z : interpolator.getRasterZ())
    {
        // A blank node has no height. If NaN became the first value, std::min and std::max would
        // keep it, since comparisons with NaN are false.
        if (std::isnan(z))
            continue;
        // The first height replaces the initial 0.0, which would otherwise stay the lowest of a
        // grid that lies wholly above zero. For NaN, 12, 7 the result is lowest 7, highest 12 and
        // withHeight 2.
        summary.lowest = summary.anyHeight ? std::min(summary.lowest, z) : z;
        summary.highest = summary.anyHeight ? std::max(summary.highest, z) : z;
        summary.anyHeight = true;
        ++summary.withHeight;
    }
}

void GridPipeline::interpolateAndWrite(const wxString& resultPath, const RunHooks& hooks,
                                       RunReport& report)
{
    // Held in the member, so the heights can still be read through getInterpolation when writing
    // fails.
    interpolation = makeInterpolator(rasterX, rasterY);
    sel_attrib_points& interpolator = *interpolation;
    interpolator.setNotifyHook(hooks.notify);
    interpolator.setProgressHook(hooks.progress);
    interpolator.setDiagnosticStream(hooks.diagnostics);

    if (hooks.beforeInterpolation)
        hooks.beforeInterpolation();
    interpolator.select_and_set();
    addToSummary(interpolator);
    // Recorded apart from the status: the grid is still written, and the run can end as written
    // with this problem set.
    if (const int error = interpolator.getDiagnosticsError(); error != 0)
        report.diagnosticsProblem = diagnosticsFailure(error);
    if (hooks.beforeWriting)
        hooks.beforeWriting();

    wxString writeError;
    bool written = false;
    // Without a makeSink hook the interpolator writes its heights itself, and the error text comes
    // from it instead of from a sink.
    if (hooks.makeSink)
        written = writeThroughSink(resultPath, hooks, writeError);
    else
    {
        interpolator.setOutFileName(resultPath);
        written = interpolator.getRaster();
        writeError = interpolator.getWriteError();
    }
    report.status = written ? RunStatus::written : RunStatus::notWritten;
    if (!written)
        report.message = writeError;
}

// Needs a finished interpolation and at least one node, because the first and last nodes give the
// corners of the shape. makeSink must return a sink; the pointer is used without a test.
bool GridPipeline::writeThroughSink(const wxString& resultPath, const RunHooks& hooks,
                                    wxString& error)
{
    const std::unique_ptr<GridSink> sink = hooks.makeSink(resultPath);
    const GridSink::Shape shape{nColumns,        nRows,          rasterX.front(), rasterY.front(),
                                rasterX.back(), rasterY.back(), cellSize};
    // The chain stops at the first failure, so commit is reached only after the sink has taken the
    // rows. The error is read while the sink still exists.
    const bool written = sink->open(shape)
                         && sink->writeRows(0, nRows, interpolation->getRasterZ().data())
                         && sink->commit();
    if (!written)
        error = sink->error();
    return written;
}

// Rows of nodes are made, interpolated and written a block at a time, with
// every node placed as in the whole raster, so that the file and the
// diagnostic lines are those of a run over the whole raster at once.
void GridPipeline::interpolateInBlocks(const RasterRequest& request, const wxString& resultPath,
                                       const RunHooks& hooks, RunReport& report)
{
    // Place of the grid's first node in the whole raster. windowRow counts only when a window is
    // set, so it is ignored along with the column when windowColumns is 0.
    const int32_t column = request.windowColumns > 0 ? request.windowColumn : 0;
    const int32_t row = request.windowColumns > 0 ? request.windowRow : 0;
    GridSink::Shape shape{nColumns, nRows, 0.0, 0.0, 0.0, 0.0, cellSize};
    // No node array covers the whole grid here, so its two corner nodes are worked out one by one.
    nodeAt(request, column, row, shape.xFirst, shape.yFirst);
    nodeAt(request, column + nColumns - 1, row + nRows - 1, shape.xLast, shape.yLast);
    const std::unique_ptr<GridSink> sink =
        hooks.makeSink ? hooks.makeSink(resultPath) : std::make_unique<SurferGridWriter>(resultPath);
    // Holds for each early return below; the status becomes written only after commit.
    report.status = RunStatus::notWritten;
    // Opened before the interpolation, so a sink that cannot open ends the run before the long
    // work.
    if (!sink->open(shape))
    {
        report.message = sink->error();
        return;
    }

    if (hooks.beforeInterpolation)
        hooks.beforeInterpolation();
    // A local copy that can be set to nullptr after a failure, so later blocks write no lines and
    // the first failure remains the one reported.
    std::ostream* diagnostics = hooks.diagnostics;
    const int32_t blockRows = rowsPerBlock();
    // With 100 rows in blocks of 33, first takes the values 0, 33, 66 and 99, and the last block
    // has one row.
    for (int32_t first = 0; first < nRows; first += blockRows)
    {
        const int32_t rows = std::min(blockRows, nRows - first);
        generateRaster raster;
        setUp(raster, request, column, row + first, nColumns, rows);
        double spacing = 0.0;
        const int32_t nodes = raster.setDimensions(spacing);
        std::vector<double> x(nodes);
        std::vector<double> y(nodes);
        raster.getRasterPoints(x.data(), y.data(), nodes);

        const std::unique_ptr<sel_attrib_points> interpolator = makeInterpolator(x, y);
        // notify marks the start of the interpolation, so it is tied to the first block and not
        // repeated for the others.
        if (first == 0)
            interpolator->setNotifyHook(hooks.notify);
        // Nodes of the earlier blocks, read before addToSummary counts this one. If two blocks of
        // 9,900 nodes are done, 50 nodes of the third are reported as 19,850. The hook refers to
        // this local, which outlives select_and_set.
        const int64_t done = summary.nodes;
        if (hooks.progress)
            interpolator->setProgressHook(
                [&](int32_t nodesDone) { hooks.progress(static_cast<int32_t>(done + nodesDone)); });
        interpolator->setDiagnosticStream(diagnostics);
        interpolator->select_and_set();
        addToSummary(*interpolator);
        if (const int error = interpolator->getDiagnosticsError(); error != 0)
        {
            report.diagnosticsProblem = diagnosticsFailure(error);
            diagnostics = nullptr;
        }
        // Rows are numbered within the grid, not the raster: with windowRow 10, the block at first
        // 33 lies at raster row 43 but is written as row 33.
        if (!sink->writeRows(first, rows, interpolator->getRasterZ().data()))
        {
            report.message = sink->error();
            return;
        }
    }
    // The rows have already gone to the sink by now; what remains is the commit.
    if (hooks.beforeWriting)
        hooks.beforeWriting();
    if (!sink->commit())
    {
        report.message = sink->error();
        return;
    }
    report.status = RunStatus::written;
}

// Leaves cellSize, the summary and the interpolator alone; run resets the last two itself.
void GridPipeline::forgetNodes()
{
    nRasterPoints = nColumns = nRows = 0;
    rasterX = {};
    rasterY = {};
}
