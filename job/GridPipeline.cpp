/*
 * Turns a raster request into a grid, block by block, and owns what the blocks share. layOut fixes
 * shape, and both run and rowsPerBlock read it, so a raster must be laid out before a run. run
 * opens the sink, readies the search context and threads, then sends each block through
 * interpolateBlock and commits at the end. The flag stopped, the running summary and the
 * diagnostics pointer carry cancellation, node counts and a failed line stream from one block to
 * the next.
 */
#include "job/GridPipeline.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <unistd.h>

#include <wx/intl.h>

#include "interp/SearchContext.h"
#include "interp/WorkerPool.h"
#include "interp/sel_attrib_points.h"
#include "job/NodeBoundary.h"

// interpolateBlock passes the interpolator's states unchanged to the states hook, so both
// constants must be the same number for a caller to recognise a node outside the boundary.
static_assert(sel_attrib_points::notSearchedState == velmora::outsideBoundaryState,
              "the interpolator's state of a node left out is the library's state of a node outside");

namespace {

double physicalMemory()
{
    // Each factor becomes a double before the multiplication, so the byte count cannot overflow an
    // integer type.
    return double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
}

wxString memoryRefusal(int64_t nodes)
{
    // An empty result means the nodes fit. With 8-byte doubles a node takes 48 bytes, so a block
    // of 1,000,000,000 nodes is reported as needing 48 GB.
    if (GridPipeline::blockFitsInMemory(nodes))
        return {};
    const double memory = physicalMemory();
    const double needed = double(nodes) * GridPipeline::bytesPerNode;
    return wxString::Format(_("not enough memory: the raster has too many grid nodes for this "
                              "machine (%lld nodes need about %.3g GB, and it has %.3g GB). Make "
                              "the raster smaller or the raster width larger."),
                            static_cast<long long>(nodes), needed / 1e9, memory / 1e9);
}

wxString diagnosticsFailure(int error)
{
    return wxString::Format(_("the diagnostic lines are incomplete: writing them failed (%s)"),
                            wxString(std::strerror(error)));
}

} // namespace

bool GridPipeline::blockFitsInMemory(int64_t nodes)
{
    const double memory = physicalMemory();
    // A memory size of zero or less is no usable measure, so then nothing is refused.
    return memory <= 0.0 || double(nodes) * bytesPerNode <= memory;
}

GridPipeline::GridPipeline(const SegmentTable& segments, double altiDistance)
    : segments(segments), altiDistance(altiDistance)
{}

// Defined here, where WorkerPool and NodeBoundary are complete types; the unique_ptr members could
// not delete them from the header's forward declarations.
GridPipeline::~GridPipeline() = default;

bool GridPipeline::setSearch(const Search& limits, wxString& refusal)
{
    // Written as a negation so that NaN is refused along with zero and negative values, while
    // infinity passes. A refusal leaves the former limits in force. The result is read from
    // refusal, so it must come in empty.
    if (!(limits.maxDistance > 0.0))
        refusal = wxString::Format(_("the largest search distance must be a positive number, not %g"),
                                   limits.maxDistance);
    else if (limits.threads < 0)
        refusal = wxString::Format(_("the number of threads must be 0 (one per core) or more, not %d"),
                                   int(limits.threads));
    else
        search = limits;
    return refusal.empty();
}

bool GridPipeline::layOut(const velmora::RasterRequest& request, wxString& refusal)
{
    // Starts from a fresh raster, so that a window set for an earlier request cannot carry over.
    raster = generateRaster();
    raster.setXLL(request.xMin);
    raster.setYLL(request.yMin);
    raster.setXUR(request.xMax);
    raster.setYUR(request.yMax);
    // A cellHeight of 0 is the cell size; any other that is not positive
    // is refused with the cell size's reason.
    raster.setDist(request.cellSize, request.cellHeight != 0.0 ? request.cellHeight : request.cellSize);
    if (!request.window.wholeRaster())
        raster.setWindow(request.window.column, request.window.row, request.window.columns,
                         request.window.rows);
    shape = GridSink::Shape();
    raster.setDimensions(shape.cellSize);
    // Square cells keep a cellHeight of 0, as every shape made before the
    // cells could differ has it.
    shape.cellHeight = raster.getCellHeight() == shape.cellSize ? 0.0 : raster.getCellHeight();
    refusal = raster.getRefusal();
    tooManyNodes = raster.refusedForSize();
    if (refusal.empty()) {
        shape.columns = raster.getNumberColumns();
        shape.rows = raster.getNumberRows();
        // Measures one block, not the whole raster, so smaller blocks let a larger raster through.
        // rowsPerBlock reads the columns and rows, which is why they are set first.
        refusal = memoryRefusal(int64_t(rowsPerBlock()) * shape.columns);
        tooManyNodes = !refusal.empty();
    }
    if (!refusal.empty()) {
        shape = GridSink::Shape();
        return false;
    }
    raster.getNode(0, 0, shape.xFirst, shape.yFirst);
    raster.getNode(shape.columns - 1, shape.rows - 1, shape.xLast, shape.yLast);
    return true;
}

double GridPipeline::ringStep() const
{
    return SearchContext::ringStep(shape.cellSize, shape.ySpacing());
}

int32_t GridPipeline::rowsPerBlock() const
{
    // Guards the division below while no raster is laid out.
    if (shape.columns <= 0)
        return 0;
    if (nodesPerBlock <= 0)
        return shape.rows;
    // A block is made of whole rows and has at least one. With 3000 columns, 10000 nodes per block
    // give 3 rows; 2000 give 0, raised to 1, so a block may then exceed the requested count.
    return static_cast<int32_t>(std::clamp<int64_t>(nodesPerBlock / shape.columns, 1, shape.rows));
}

void GridPipeline::setBoundary(const std::vector<velmora::Polygon>& polygons)
{
    boundary = polygons.empty() ? nullptr : std::make_unique<const NodeBoundary>(polygons);
}

GridPipeline::RunReport GridPipeline::run(GridSink& sink, const Hooks& hooks)
{
    // The report starts as notWritten, so the early returns for a failed sink need only add the
    // message.
    RunReport report;
    summary = Summary();
    stopped = false;
    notified = false;
    diagnostics = hooks.diagnostics;
    if (!sink.open(shape)) {
        report.message = sink.error();
        return report;
    }
    if (hooks.beforeInterpolation)
        hooks.beforeInterpolation();
    // Must precede shareWork, whose function uses the pool and the thread count set here.
    prepareSearch();
    // The sink prepares its rows on the run's threads too, while the run lasts.
    sink.shareWork([this](int32_t count, const std::function<void(int32_t)>& work) {
        pool->run(count, threads, [&work](int32_t, int32_t unit) { work(unit); });
    });
    // Takes the shared function back on every way out of run, since it captures this pipeline and
    // the sink may outlive it.
    struct Unshare
    {
        GridSink& sink;
        ~Unshare() { sink.shareWork({}); }
    } unshare{sink};
    const int32_t blockRows = rowsPerBlock();
    // The last block takes what is left: 10 rows in blocks of 4 run as 4, 4 and 2.
    for (int32_t first = 0; first < shape.rows; first += blockRows) {
        if (!interpolateBlock(first, std::min(blockRows, shape.rows - first), sink, hooks, report))
            return report;
    }
    if (hooks.beforeWriting)
        hooks.beforeWriting();
    if (!sink.commit()) {
        report.message = sink.error();
        return report;
    }
    report.status = RunStatus::written;
    return report;
}

// The search context and the threads of the run: the context given (the
// contours keep one), else one made for the run; the threads started once.
void GridPipeline::prepareSearch()
{
    const double step = ringStep();
    // A context that still serves is kept for later runs; one made for another step, distance or
    // method is replaced.
    if (!context || !context->serves(step, search.maxDistance, search.method))
        context = std::make_shared<SearchContext>(segments, step, search.maxDistance, ring::Options(),
                                                  search.method);
    const int32_t blockNodes = static_cast<int32_t>(
        std::min<int64_t>(int64_t(rowsPerBlock()) * shape.columns, std::numeric_limits<int32_t>::max()));
    threads = sel_attrib_points::threadsFor(blockNodes, search.threads);
    // The pool is only ever replaced by a larger one. A run needing fewer threads keeps it and
    // passes its own limit with the work.
    if (!pool || pool->size() < threads)
        pool = std::make_unique<WorkerPool>(threads);
}

// Marks the nodes of the block inside the boundary and returns how many
// there are.
int32_t GridPipeline::markInside(const std::vector<double>& x, const std::vector<double>& y,
                                 std::vector<uint8_t>& inside) const
{
    const auto columns = size_t(shape.columns);
    inside.resize(x.size());
    // The nodes of a row share one y, so each row is marked with the y of its first node.
    for (size_t first = 0; first < x.size(); first += columns)
        boundary->markRow(x.data() + first, int32_t(columns), y[first], inside.data() + first);
    return static_cast<int32_t>(std::count(inside.begin(), inside.end(), uint8_t(1)));
}

// The run's search, threads and hooks for the interpolator of a block; the
// notice goes with the first block that is searched.
void GridPipeline::setUp(sel_attrib_points& interpolator, const Hooks& hooks)
{
    interpolator.setBuffer(shape.cellSize, shape.ySpacing());
    interpolator.setMaxDistance(search.maxDistance);
    interpolator.setMethod(search.method);
    interpolator.setThreads(search.threads);
    // The search reads the job's context, so the table is not copied.
    interpolator.setSearchContext(context);
    interpolator.setWorkerPool(pool.get());
    if (!notified)
        interpolator.setNotifyHook(hooks.notify);
    notified = true;
    if (hooks.progress) {
        // Copied before this block is added to the summary, so the hook sees a total for the run:
        // with 20000 nodes done earlier, the block's 50th reports 20050.
        const int64_t done = summary.nodes;
        interpolator.setProgressHook([this, &hooks, done](int32_t nodesDone) {
            // Once the hook has asked to stop it is not called again, and stopCheck then ends the
            // search at its next round.
            if (!stopped && !hooks.progress(done + nodesDone))
                stopped = true;
        });
        interpolator.setStopCheck([this] { return stopped; });
    }
    interpolator.setDiagnosticStream(diagnostics);
}

// Makes, interpolates and writes one block of rows; false when the run
// ends there (the reason is in the report).
bool GridPipeline::interpolateBlock(int32_t firstRow, int32_t rows, GridSink& sink, const Hooks& hooks,
                                    RunReport& report)
{
    const int32_t nodes = rows * shape.columns;
    std::vector<double> x(nodes);
    std::vector<double> y(nodes);
    raster.getRasterRows(firstRow, rows, x.data(), y.data());
    std::vector<uint8_t> inside;
    // Counted before the marks are moved into the interpolator below.
    const int32_t searched = boundary ? markInside(x, y, inside) : nodes;

    sel_attrib_points interpolator;
    // A block wholly outside the boundary needs no search at all.
    interpolator.setRaster(x.data(), y.data(), searched > 0 ? nodes : 0);
    if (searched > 0) {
        if (boundary)
            interpolator.setSearchedNodes(std::move(inside));
        setUp(interpolator, hooks);
        interpolator.select_and_set();
    } else if (hooks.progress && !hooks.progress(summary.nodes + nodes)) {
        stopped = true;
    }
    // Leaves before the summary and the sink are touched, so a cancelled block adds nothing to
    // either.
    if (stopped) {
        report.status = RunStatus::cancelled;
        return false;
    }
    summary.nodes += nodes;
    summary.outside += nodes - searched;
    summary.completed += interpolator.countCompletedNodes();
    if (const int error = interpolator.getDiagnosticsError(); error != 0) {
        report.diagnosticsProblem = diagnosticsFailure(error);
        // Later blocks get no stream, so the lines end at the failure and the problem is reported
        // once while the heights go on.
        diagnostics = nullptr;
    }
    std::vector<double> blank;
    std::vector<int8_t> outside;
    const double* heights = interpolator.getRasterZ().data();
    const int8_t* states = interpolator.getRasterStates().data();
    // No search ran for this block, so its NaN heights and states are filled in here; the sink and
    // the states hook still receive every row.
    if (searched == 0) {
        blank.assign(size_t(nodes), std::numeric_limits<double>::quiet_NaN());
        outside.assign(size_t(nodes), sel_attrib_points::notSearchedState);
        heights = blank.data();
        states = outside.data();
    }
    summary.heights.add(heights, nodes);
    if (hooks.states)
        hooks.states(firstRow, rows, states);
    if (!sink.writeRows(firstRow, rows, heights)) {
        report.message = sink.error();
        return false;
    }
    return true;
}
