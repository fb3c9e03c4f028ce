#include "interp/sel_attrib_points.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <wx/intl.h>

#include "interp/ResultFile.h"
#include "interp/RingSearch.h"
#include "interp/SurferGridWriter.h"
#include "interp/SegmentIndex.h"

namespace {

// Nodes handled between two rounds of output: the diagnostic lines and
// the progress calls of a block follow in node order once it is done.
constexpr int32_t nodesPerBlock = 16384;
// Nodes a thread takes at a time from the current block.
constexpr int32_t nodesPerChunk = 64;

constexpr double noHeight = std::numeric_limits<double>::quiet_NaN();

// Nodes along one axis between the first and the last node. The quotient is
// whole in theory but not in floating point, hence the rounding. Fails when
// the quotient is not a usable count.
bool nodesAlongAxis(double lo, double hi, double spacing, int64_t& count)
{
    if (hi == lo) {
        count = 1;
        return true;
    }
    const double quotient = (hi - lo) / spacing;
    if (!std::isfinite(quotient) || quotient < 0.0 || quotient >= std::numeric_limits<int32_t>::max())
        return false;
    count = std::llround(quotient) + 1;
    return true;
}

// One line per node: Px,Py,firstRing,firstHeight,nodeState,secondRing,
// secondHeight,nodeHeight, formatted in the classic locale whatever the
// target stream's locale.
std::string diagnosticLine(double px, double py, const RingSearch::Outcome& node)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << px << ',' << py << ',' << node.firstRing << ',' << node.firstHeight << ',' << node.nodeState
         << ',' << node.secondRing << ',' << node.secondHeight << ',' << node.nodeHeight << '\n';
    return line.str();
}

// Calls work(thread, first, end) for chunks [first, end) of [0, count),
// spread over `threads` threads (the calling one among them), and returns
// when all are done. Rethrows the first exception a thread met.
template <class Work>
void runInParallel(int32_t count, int32_t threads, const Work& work)
{
    std::atomic<int32_t> nextChunk{0};
    std::vector<std::exception_ptr> failures(threads);
    const auto worker = [&](int32_t thread) {
        try {
            for (;;) {
                const int32_t first = nextChunk.fetch_add(nodesPerChunk);
                if (first >= count)
                    break;
                work(thread, first, std::min(count, first + nodesPerChunk));
            }
        } catch (...) {
            failures[thread] = std::current_exception();
            nextChunk = count;  // let the others stop early
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (int32_t t = 1; t < threads; ++t) {
            // A thread the system cannot start leaves its share to the
            // others: the calling thread works through whatever is left.
            try {
                helpers.emplace_back(worker, t);
            } catch (const std::system_error&) {
                break;
            }
        }
        worker(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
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

struct sel_attrib_points::GridShape
{
    double xlo = 0.0;
    double xhi = 0.0;
    double ylo = 0.0;
    double yhi = 0.0;
    double zlo = 0.0;
    double zhi = 0.0;
    int32_t nx = 0;
    int32_t ny = 0;
};

sel_attrib_points::sel_attrib_points() : diagnostics(&std::cout) {}

void sel_attrib_points::setRaster(const double* x, const double* y, int32_t n)
{
    nRasterPoints = std::max(n, 0);
    rasterX.assign(x, x + nRasterPoints);
    rasterY.assign(y, y + nRasterPoints);
    rasterZ.assign(nRasterPoints, noHeight);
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

void sel_attrib_points::setBuffer(double cellSize) { buffer = cellSize * 0.5; }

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

void sel_attrib_points::setOutFileName(wxString path) { outFileName = std::move(path); }

void sel_attrib_points::setNotifyHook(std::function<void()> hook) { notifyHook = std::move(hook); }

void sel_attrib_points::setProgressHook(std::function<void(int32_t)> hook)
{
    progressHook = std::move(hook);
}

void sel_attrib_points::setDiagnosticStream(std::ostream* stream) { diagnostics = stream; }

int32_t sel_attrib_points::countHeightNodes() const
{
    return static_cast<int32_t>(
        std::count_if(rasterZ.begin(), rasterZ.end(), [](double z) { return !std::isnan(z); }));
}

// The node count of a block split over the machine's cores; one thread for
// small grids, where starting threads would cost more than it saves.
int32_t sel_attrib_points::workerThreads() const
{
    const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    const int32_t chunks = (std::min(nRasterPoints, nodesPerBlock) + nodesPerChunk - 1) / nodesPerChunk;
    return std::clamp(chunks / 4, 1, cores);
}

// Nodes are independent of one another, so blocks of them are interpolated
// in parallel; the diagnostic lines and the progress calls then follow in
// node order from the calling thread, exactly as if one node after the
// other had been handled.
void sel_attrib_points::select_and_set()
{
    for (int shown = 0; shown < 3; ++shown) {
        if (notifyHook)
            notifyHook();
    }
    rasterZ.assign(nRasterPoints, noHeight);
    diagnosticsError = 0;
    completedNodes = 0;
    if (nRasterPoints == 0)
        return;

    const SegmentIndex index(segX1.data(), segY1.data(), segX2.data(), segY2.data(), nSegments);
    const RingSearch::SegmentTable table{segX1.data(),     segY1.data(),          segX2.data(),
                                         segY2.data(),     segHeight.data(),      segHeightIndex.data(),
                                         nSegments};
    const int32_t threads = workerThreads();
    std::vector<RingSearch> searches(threads, RingSearch(table, index, buffer));
    std::vector<RingSearch::Outcome> outcomes(std::min(nRasterPoints, nodesPerBlock));
    std::vector<std::string> lines(diagnostics ? outcomes.size() : 0);

    for (int32_t blockStart = 0; blockStart < nRasterPoints; blockStart += nodesPerBlock) {
        const int32_t blockSize = std::min(nodesPerBlock, nRasterPoints - blockStart);
        runInParallel(blockSize, threads, [&](int32_t thread, int32_t first, int32_t end) {
            for (int32_t i = first; i < end; ++i) {
                const int32_t k = blockStart + i;
                outcomes[i] = searches[thread].interpolate(rasterX[k], rasterY[k]);
                if (!lines.empty())
                    lines[i] = diagnosticLine(rasterX[k], rasterY[k], outcomes[i]);
            }
        });
        for (int32_t i = 0; i < blockSize; ++i) {
            if (diagnostics)
                writeDiagnosticLine(lines[i]);
            rasterZ[blockStart + i] = outcomes[i].nodeHeight;
            if (outcomes[i].completed)
                ++completedNodes;
            if (progressHook)
                progressHook(blockStart + i + 1);
        }
    }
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

// Header values and grid dimensions, taken from the first and the last node
// and the spacing. Refuses node arrays that do not form one full grid, so
// that no row is shifted and no node beyond the arrays is read.
bool sel_attrib_points::findGridShape(GridShape& shape)
{
    if (nRasterPoints == 0) {
        writeError = wxString::Format(_("The grid has no nodes, so \"%s\" was not written."), outFileName);
        return false;
    }
    shape.xlo = rasterX[0];
    shape.ylo = rasterY[0];
    shape.xhi = rasterX[nRasterPoints - 1];
    shape.yhi = rasterY[nRasterPoints - 1];

    const double spacing = buffer * 2;
    int64_t columns = 0;
    int64_t rows = 0;
    if (!nodesAlongAxis(shape.xlo, shape.xhi, spacing, columns) ||
        !nodesAlongAxis(shape.ylo, shape.yhi, spacing, rows) || columns * rows != nRasterPoints) {
        writeError = wxString::Format(
            _("The grid nodes do not form a full grid with the spacing %g, so \"%s\" was not written."),
            spacing, outFileName);
        return false;
    }
    shape.nx = static_cast<int32_t>(columns);
    shape.ny = static_cast<int32_t>(rows);

    // The range of the nodes that have a height; 0 to 0 when none has.
    bool anyHeight = false;
    for (const double z : rasterZ) {
        if (std::isnan(z))
            continue;
        if (!anyHeight || z < shape.zlo)
            shape.zlo = z;
        if (!anyHeight || z > shape.zhi)
            shape.zhi = z;
        anyHeight = true;
    }
    return true;
}

bool sel_attrib_points::writeGridFile(const GridShape& shape)
{
    ResultFile file(outFileName);
    const auto failure = [this, &file] {
        writeError = file.error();
        return false;
    };
    const auto writeFailure = [this](int error) {
        writeError = wxString::Format(_("Cannot write the grid file \"%s\""), outFileName) + ": "
                     + wxString(std::strerror(error));
        return false;
    };
    if (!file.open())
        return failure();

    const std::string header = SurferGridWriter::header(shape.nx, shape.ny, shape.xlo, shape.xhi,
                                                        shape.ylo, shape.yhi, shape.zlo, shape.zhi);
    std::FILE* const stream = file.stream();
    errno = 0;
    if (std::fwrite(header.data(), 1, header.size(), stream) != header.size())
        return writeFailure(errno);

    std::string row;
    for (int32_t r = 0; r < shape.ny; ++r) {
        row.clear();
        SurferGridWriter::appendRow(row, rasterZ.data() + static_cast<size_t>(r) * shape.nx, shape.nx);
        if (std::fwrite(row.data(), 1, row.size(), stream) != row.size())
            return writeFailure(errno);
    }
    if (!file.commit())
        return failure();
    return true;
}

bool sel_attrib_points::getRaster()
{
    writeError.clear();
    if (outFileName.empty()) {
        writeError = _("No grid file name was given.");
        return false;
    }
    GridShape shape;
    if (!findGridShape(shape))
        return false;
    return writeGridFile(shape);
}
