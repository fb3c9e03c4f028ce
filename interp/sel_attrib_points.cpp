#include "interp/sel_attrib_points.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <iostream>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <wx/intl.h>

#include "interp/DistanceSearch.h"
#include "interp/RingSearch.h"
#include "interp/SearchContext.h"
#include "interp/SegmentIndex.h"
#include "interp/TileRun.h"
#include "interp/WorkerPool.h"
#include "sinks/SurferGridWriter.h"

namespace {

// Nodes handled between two rounds of output: the diagnostic lines and
// the progress calls of a block follow in node order once it is done.
constexpr int32_t nodesPerBlock = 16384;
// Blocks whose squares the threads may be working on at once: enough that
// a slow square holds no thread up, few enough that the diagnostic lines
// kept for them stay small.
constexpr int32_t blocksInFlight = 8;
// Nodes are searched in squares of tileSide x tileSide nodes, which share
// the segments gathered around them; a thread takes a run of neighbouring
// squares at a time (interp/TileRun).
constexpr int32_t tileSide = 4;
static_assert(tileSide * tileSide <= NodeBatch::maxLanes, "a square's nodes fill the lanes of one batch");

constexpr double noHeight = std::numeric_limits<double>::quiet_NaN();

// Nodes along one axis between the first and the last node. The quotient is
// whole in theory but not in floating point, hence the rounding. Fails when
// the quotient is not a usable count.
bool nodesAlongAxis(double lo, double hi, double cellSize, int64_t& count)
{
    if (hi == lo) {
        count = 1;
        return true;
    }
    const double quotient = (hi - lo) / cellSize;
    if (!std::isfinite(quotient) || quotient < 0.0 || quotient >= std::numeric_limits<int32_t>::max())
        return false;
    count = std::llround(quotient) + 1;
    return true;
}

// One line per node: Px,Py,first,firstHeight,nodeState,second,
// secondHeight,nodeHeight, formatted in the classic locale whatever the
// target stream's locale; first and second are the two contours' ring
// numbers, or their distances for the distance method.
template <typename Reach>
std::string diagnosticLine(double px, double py, Reach first, double firstHeight, int32_t state, Reach second,
                           double secondHeight, double height)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << px << ',' << py << ',' << first << ',' << firstHeight << ',' << state << ',' << second << ','
         << secondHeight << ',' << height << '\n';
    return line.str();
}

std::string diagnosticLine(double px, double py, const RingSearch::Outcome& node)
{
    return diagnosticLine(px, py, node.firstRing, node.firstHeight, node.nodeState, node.secondRing,
                          node.secondHeight, node.nodeHeight);
}

std::string diagnosticLine(double px, double py, const DistanceSearch::Outcome& node)
{
    return diagnosticLine(px, py, node.firstDistance, node.firstHeight, node.nodeState, node.secondDistance,
                          node.secondHeight, node.nodeHeight);
}

// What the façade asks of each method's search: a square to gather for,
// the state to keep and whether the wider search completed the node.
void setSquare(RingSearch& search, const double* box, const double* nodeX, const double* nodeY, int32_t nodes)
{
    search.setArea(box[0], box[1], box[2], box[3], nodeX, nodeY, nodes);
}

void setSquare(DistanceSearch& search, const double* box, const double*, const double*, int32_t)
{
    search.setArea(box[0], box[1], box[2], box[3]);
}

bool completedBySearch(const RingSearch::Outcome& node)
{
    return node.completed;
}

bool completedBySearch(const DistanceSearch::Outcome&)
{
    return false;
}

void addCounts(ring::SourceCounts& counts, const RingSearch& search)
{
    counts += search.counts();
}

void addCounts(ring::SourceCounts&, const DistanceSearch&) {}

// Nodes before the first whose y differs from the first node's.
int32_t rowLengthOf(const std::vector<double>& y)
{
    const auto differs = std::find_if(y.begin(), y.end(), [&y](double v) { return !(v == y.front()); });
    return static_cast<int32_t>(std::max<std::ptrdiff_t>(1, differs - y.begin()));
}

// Nodes of a block: whole rows, and whole rows of squares where rows are
// short enough.
int32_t nodesPerBlockFor(int32_t rowLength)
{
    if (rowLength > nodesPerBlock)
        return nodesPerBlock;
    int32_t rows = nodesPerBlock / rowLength;
    if (rows >= tileSide)
        rows -= rows % tileSide;
    return rows * rowLength;
}

// Puts the median of the first, middle and last entries at hi, where the
// partition takes its pivot from: ordered tables then split in halves
// instead of peeling off one entry per pass.
void moveMedianToEnd(double* dist, int32_t* index, int32_t lo, int32_t hi)
{
    if (hi - lo < 3)
        return;
    const int32_t mid = lo + (hi - lo) / 2;
    const auto swapEntries = [&](int32_t a, int32_t b) {
        std::swap(dist[a], dist[b]);
        std::swap(index[a], index[b]);
    };
    if (dist[mid] < dist[lo])
        swapEntries(mid, lo);
    if (dist[hi] < dist[lo])
        swapEntries(hi, lo);
    if (dist[mid] < dist[hi])
        swapEntries(mid, hi);
}

} // namespace

// The nodes of a block of rows [first, end) in squares of the grid, one
// row of squares after the other. Nodes come row by row, a row being as
// long as the run of nodes with the first node's y; nodes in any other
// arrangement are still each taken exactly once.
class sel_attrib_points::NodeTiles
{
public:
    NodeTiles(int32_t rowLength, int32_t first, int32_t end)
        : rowLength(rowLength), first(first), end(end), firstRow(first / rowLength),
          tilesPerBand((rowLength + tileSide - 1) / tileSide)
    {
        const int32_t rows = (end - 1) / rowLength - firstRow + 1;
        bands = (rows + tileSide - 1) / tileSide;
    }

    int32_t count() const { return bands * tilesPerBand; }

    // The indexes of the nodes in square t.
    void nodesOf(int32_t t, std::vector<int32_t>& nodes) const
    {
        nodes.clear();
        const int64_t row0 = firstRow + static_cast<int64_t>(t / tilesPerBand) * tileSide;
        const int64_t column0 = static_cast<int64_t>(t % tilesPerBand) * tileSide;
        for (int64_t row = row0; row < row0 + tileSide; ++row) {
            for (int64_t column = column0; column < std::min<int64_t>(column0 + tileSide, rowLength);
                 ++column) {
                const int64_t k = row * rowLength + column;
                if (k >= first && k < end)
                    nodes.push_back(static_cast<int32_t>(k));
            }
        }
    }

private:
    int32_t rowLength;
    int32_t first;
    int32_t end;
    int32_t firstRow;
    int32_t tilesPerBand;
    int32_t bands = 0;
};

// Where the squares of one block leave what the calling thread hands on.
struct sel_attrib_points::BlockOutput
{
    int32_t firstNode;
    std::vector<std::string>* lines; // nullptr: no diagnostic lines
    std::atomic<int32_t>* completed;
};

sel_attrib_points::sel_attrib_points()
    : maxDistance(std::numeric_limits<double>::infinity()), diagnostics(&std::cout)
{}

void sel_attrib_points::setRaster(const double* x, const double* y, int32_t n)
{
    nRasterPoints = std::max(n, 0);
    rasterX.assign(x, x + nRasterPoints);
    rasterY.assign(y, y + nRasterPoints);
    rasterZ.assign(nRasterPoints, noHeight);
}

void sel_attrib_points::setSearchedNodes(std::vector<uint8_t> searched)
{
    searchedNodes = std::move(searched);
}

void sel_attrib_points::setLineSegments(int32_t n, const int32_t* heightIndex, const double* height,
                                        const double* x1, const double* y1, const double* x2,
                                        const double* y2, double altiDistanceIn)
{
    nSegments = std::max(n, 0);
    altiDistance = altiDistanceIn;
    segHeightIndex.assign(heightIndex, heightIndex + nSegments);
    segHeight.assign(height, height + nSegments);
    segX1.assign(x1, x1 + nSegments);
    segY1.assign(y1, y1 + nSegments);
    segX2.assign(x2, x2 + nSegments);
    segY2.assign(y2, y2 + nSegments);
}

void sel_attrib_points::setBuffer(double cellSize, double cellHeightIn)
{
    cellWidth = cellSize;
    cellHeight = cellHeightIn > 0.0 ? cellHeightIn : cellSize;
    buffer = SearchContext::ringStep(cellWidth, cellHeight);
}

void sel_attrib_points::setSearchContext(std::shared_ptr<const SearchContext> context)
{
    searchContext = std::move(context);
}

void sel_attrib_points::setWorkerPool(WorkerPool* pool)
{
    workerPool = pool;
}

void sel_attrib_points::setMaxDistance(double distance)
{
    maxDistance = std::isnan(distance) ? std::numeric_limits<double>::infinity() : distance;
}

void sel_attrib_points::setThreads(int32_t threads)
{
    threadLimit = std::max(threads, 0);
}

void sel_attrib_points::setMethod(InterpolationMethod m)
{
    method = m;
}

void sel_attrib_points::setSearchOptions(const ring::Options& options)
{
    searchOptions = options;
}

// Kept for the interface; the heights arrive sorted with the segment table.
void sel_attrib_points::sortHeight() {}

void sel_attrib_points::quicksort_distances(double* dist, int32_t* index, int32_t lo, int32_t hi)
{
    while (lo < hi) {
        moveMedianToEnd(dist, index, lo, hi);
        const double pivot = dist[hi];
        int32_t i = lo;
        int32_t j = hi - 1;
        for (;;) {
            // The pivot itself stops the left cursor at hi at the latest.
            while (dist[i] < pivot)
                ++i;
            while (j > i && dist[j] > pivot)
                --j;
            if (i >= j)
                break;
            std::swap(dist[i], dist[j]);
            std::swap(index[i], index[j]);
            ++i;
            --j;
        }
        std::swap(dist[i], dist[hi]);
        std::swap(index[i], index[hi]);
        // Recursing into the smaller part and looping on the larger keeps
        // the stack depth logarithmic, also for sorted input.
        if (i - lo < hi - i) {
            quicksort_distances(dist, index, lo, i - 1);
            lo = i + 1;
        } else {
            quicksort_distances(dist, index, i + 1, hi);
            hi = i - 1;
        }
    }
}

void sel_attrib_points::setRasterZ(const double* z, int32_t n)
{
    rasterZ.assign(nRasterPoints, noHeight);
    std::copy_n(z, std::clamp(n, 0, nRasterPoints), rasterZ.begin());
}

void sel_attrib_points::setOutFileName(wxString path)
{
    outFileName = std::move(path);
}

void sel_attrib_points::setNotifyHook(std::function<void()> hook)
{
    notifyHook = std::move(hook);
}

void sel_attrib_points::setProgressHook(std::function<void(int32_t)> hook)
{
    progressHook = std::move(hook);
}

void sel_attrib_points::setDiagnosticStream(std::ostream* stream)
{
    diagnostics = stream;
}

void sel_attrib_points::setStopCheck(std::function<bool()> check)
{
    stopCheck = std::move(check);
}

int32_t sel_attrib_points::countHeightNodes() const
{
    return static_cast<int32_t>(
        std::count_if(rasterZ.begin(), rasterZ.end(), [](double z) { return !std::isnan(z); }));
}

// The node count of a block split over the machine's cores (or the threads
// allowed); one thread for small grids, where starting threads would cost
// more than it saves.
int32_t sel_attrib_points::threadsFor(int32_t nodes, int32_t threadLimit)
{
    const int32_t cores = threadLimit > 0
                              ? threadLimit
                              : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    const int32_t nodesPerTile = tileSide * tileSide;
    const int32_t chunks = (std::min(nodes, nodesPerBlock) + nodesPerTile - 1) / nodesPerTile;
    return std::clamp(chunks / 4, 1, cores);
}

int32_t sel_attrib_points::workerThreads() const
{
    return threadsFor(nRasterPoints, threadLimit);
}

// Nodes are independent of one another, so the squares of the whole grid
// are handed to the threads from one counter; the diagnostic lines and the
// progress calls then follow in node order from the calling thread, block
// by block as the blocks are done, exactly as if one node after the other
// had been handled.
void sel_attrib_points::select_and_set()
{
    for (int shown = 0; shown < 3; ++shown) {
        if (notifyHook)
            notifyHook();
    }
    rasterZ.assign(nRasterPoints, noHeight);
    rasterState.assign(nRasterPoints, 0);
    diagnosticsError = 0;
    completedNodes = 0;
    sourceCounts = {};
    if (nRasterPoints == 0)
        return;

    // The segments, their index and what the searches work out from them
    // once: the job's, or made here from this object's copy of the table.
    std::shared_ptr<const SearchContext> context = searchContext;
    if (!context || !(searchOptions == ring::Options()) || !context->serves(buffer, maxDistance, method)) {
        const RingSearch::SegmentTable table{segX1.data(), segY1.data(),     segX2.data(),
                                             segY2.data(), segHeight.data(), segHeightIndex.data(),
                                             nSegments};
        context = std::make_shared<SearchContext>(table, buffer, maxDistance, searchOptions, method);
    }
    const int32_t threads = workerThreads();
    std::optional<WorkerPool> ownPool;
    WorkerPool& pool = workerPool != nullptr ? *workerPool : ownPool.emplace(threads);
    if (context->method() == InterpolationMethod::distance)
        searchNodes<DistanceSearch>(context->distanceShared(), pool, threads);
    else
        searchNodes<RingSearch>(context->shared(), pool, threads);
}

// The nodes in squares, in blocks of rows, on the pool's threads, with one
// search of the method per thread.
template <typename Search>
void sel_attrib_points::searchNodes(const typename Search::Shared& shared, WorkerPool& pool, int32_t threads)
{
    // Each thread's search is built in place (it is neither copied nor
    // moved) over what they all share.
    std::deque<Search> searches;
    for (int32_t t = 0; t < threads; ++t)
        searches.emplace_back(shared);
    searchAllNodes(searches, pool, threads);
    for (const Search& search : searches)
        addCounts(sourceCounts, search);
}

// Takes the nodes that are not to be searched out of a square, with their
// state and an empty diagnostic line.
void sel_attrib_points::leaveOut(std::vector<int32_t>& nodes, const BlockOutput& output)
{
    const auto left = std::remove_if(nodes.begin(), nodes.end(), [&](int32_t k) {
        if (size_t(k) < searchedNodes.size() && searchedNodes[size_t(k)] != 0)
            return false;
        rasterState[size_t(k)] = notSearchedState;
        if (output.lines != nullptr)
            (*output.lines)[size_t(k - output.firstNode)].clear();
        return true;
    });
    nodes.erase(left, nodes.end());
}

// Searches square `tile` of `tiles` with the thread's search object, of
// either method.
template <class Search>
void sel_attrib_points::searchSquare(Search& search, std::vector<int32_t>& nodes, const NodeTiles& tiles,
                                     int32_t tile, BlockOutput& output)
{
    tiles.nodesOf(tile, nodes);
    if (!searchedNodes.empty())
        leaveOut(nodes, output);
    if (nodes.empty())
        return;
    const auto [xLow, xHigh] = std::minmax_element(
        nodes.begin(), nodes.end(), [this](int32_t a, int32_t b) { return rasterX[a] < rasterX[b]; });
    const auto [yLow, yHigh] = std::minmax_element(
        nodes.begin(), nodes.end(), [this](int32_t a, int32_t b) { return rasterY[a] < rasterY[b]; });
    // The square's nodes are worked out side by side, in vector lanes.
    double nodeX[tileSide * tileSide];
    double nodeY[tileSide * tileSide];
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodeX[i] = rasterX[nodes[i]];
        nodeY[i] = rasterY[nodes[i]];
    }
    const double box[4] = {rasterX[*xLow], rasterY[*yLow], rasterX[*xHigh], rasterY[*yHigh]};
    setSquare(search, box, nodeX, nodeY, static_cast<int32_t>(nodes.size()));
    int32_t completed = 0;
    for (const int32_t k : nodes) {
        const typename Search::Outcome outcome = search.interpolate(rasterX[k], rasterY[k]);
        const bool completedNode = completedBySearch(outcome);
        rasterZ[k] = outcome.nodeHeight;
        rasterState[k] = static_cast<int8_t>(completedNode ? outcome.nodeState + 4 : outcome.nodeState);
        if (completedNode)
            ++completed;
        if (output.lines != nullptr)
            (*output.lines)[k - output.firstNode] = diagnosticLine(rasterX[k], rasterY[k], outcome);
    }
    if (completed != 0)
        output.completed->fetch_add(completed, std::memory_order_relaxed);
}

// Every square of the grid, with one search object per thread. The blocks
// in flight keep their diagnostic lines until the calling thread writes
// them; a stop after a block leaves the nodes after it blank, whatever the
// threads had worked out beyond it.
template <class Search>
void sel_attrib_points::searchAllNodes(std::deque<Search>& searches, WorkerPool& pool, int32_t threads)
{
    const int32_t rowLength = rowLengthOf(rasterY);
    const int64_t blockNodes = nodesPerBlockFor(rowLength);
    std::vector<NodeTiles> blockTiles;
    std::vector<int32_t> tilesPerBlock;
    for (int64_t first = 0; first < nRasterPoints; first += blockNodes) {
        blockTiles.emplace_back(rowLength, static_cast<int32_t>(first),
                                static_cast<int32_t>(std::min<int64_t>(first + blockNodes, nRasterPoints)));
        tilesPerBlock.push_back(blockTiles.back().count());
    }
    TileRun run(std::move(tilesPerBlock), blocksInFlight);
    const int32_t window = run.window();
    // Lines for the blocks in flight, never more than the grid has.
    const size_t lineSlots = diagnostics ? std::min<size_t>(window, blockTiles.size()) : 0;
    std::vector<std::vector<std::string>> lines(
        lineSlots, std::vector<std::string>(std::min<int64_t>(nRasterPoints, blockNodes)));
    std::unique_ptr<std::atomic<int32_t>[]> completed(new std::atomic<int32_t>[window]);
    for (int32_t slot = 0; slot < window; ++slot)
        completed[slot] = 0;
    std::vector<std::vector<int32_t>> tileNodes(threads);
    const auto firstNodeOf = [blockNodes](int32_t block) { return static_cast<int32_t>(block * blockNodes); };

    const auto work = [&](int32_t worker, int32_t block, int32_t tile, int32_t slot) {
        BlockOutput output{firstNodeOf(block), diagnostics ? &lines[slot] : nullptr, &completed[slot]};
        searchSquare(searches[worker], tileNodes[worker], blockTiles[block], tile, output);
    };
    const auto finish = [&](int32_t block, int32_t slot) {
        const int32_t first = firstNodeOf(block);
        const int32_t size = static_cast<int32_t>(std::min<int64_t>(blockNodes, nRasterPoints - first));
        for (int32_t i = 0; i < size && (diagnostics || progressHook); ++i) {
            if (diagnostics && !lines[slot][i].empty())
                writeDiagnosticLine(lines[slot][i]);
            if (progressHook)
                progressHook(first + i + 1);
        }
        completedNodes += completed[slot].exchange(0);
        return !(stopCheck && stopCheck());
    };
    const int32_t handedOn = run.run(pool, threads, work, finish);
    const int64_t reached = std::min<int64_t>(handedOn * blockNodes, nRasterPoints);
    std::fill(rasterZ.begin() + reached, rasterZ.end(), noHeight);
    std::fill(rasterState.begin() + reached, rasterState.end(), 0);
}

// Flushed line by line so that a follower sees every node. A stream that
// fails (a closed pipe, a full disk) gets no further lines: the grid is
// still made, and the caller learns that the lines are incomplete.
void sel_attrib_points::writeDiagnosticLine(const std::string& line)
{
    if (diagnosticsError != 0)
        return;
    errno = 0;
    diagnostics->write(line.data(), static_cast<std::streamsize>(line.size()));
    diagnostics->flush();
    if (!*diagnostics)
        diagnosticsError = errno != 0 ? errno : EIO;
}

// The grid's dimensions, taken from the first and the last node and the
// cell size. Refuses node arrays that do not form one full grid, so that
// no row is shifted and no node beyond the arrays is read.
bool sel_attrib_points::findGridShape(GridSink::Shape& shape)
{
    if (nRasterPoints == 0) {
        writeError = wxString::Format(_("The grid has no nodes, so \"%s\" was not written."), outFileName);
        return false;
    }
    shape.xFirst = rasterX[0];
    shape.yFirst = rasterY[0];
    shape.xLast = rasterX[nRasterPoints - 1];
    shape.yLast = rasterY[nRasterPoints - 1];
    shape.cellSize = cellWidth;
    shape.cellHeight = cellHeight == cellWidth ? 0.0 : cellHeight;
    int64_t columns = 0;
    int64_t rows = 0;
    if (!nodesAlongAxis(shape.xFirst, shape.xLast, shape.cellSize, columns) ||
        !nodesAlongAxis(shape.yFirst, shape.yLast, shape.ySpacing(), rows) ||
        columns * rows != nRasterPoints) {
        writeError = wxString::Format(
            _("The grid nodes do not form a full grid with the spacing %g, so \"%s\" was not written."),
            shape.cellSize, outFileName);
        return false;
    }
    shape.columns = static_cast<int32_t>(columns);
    shape.rows = static_cast<int32_t>(rows);
    return true;
}

// The heights go the way of every grid: through the Surfer grid sink,
// which replaces an existing file only with a complete one.
bool sel_attrib_points::getRaster()
{
    writeError.clear();
    if (outFileName.empty()) {
        writeError = _("No grid file name was given.");
        return false;
    }
    GridSink::Shape shape;
    if (!findGridShape(shape))
        return false;
    SurferGridWriter writer(outFileName);
    if (writer.open(shape) && writer.writeRows(0, shape.rows, rasterZ.data()) && writer.commit())
        return true;
    writeError = writer.error();
    return false;
}
