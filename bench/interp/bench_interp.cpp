// Times the interpolation (select_and_set, diagnostics off) in process:
//   bench_interp CONTOURS.bna NODES [NODES...]
//   bench_interp --plain CONTOURS.bna NODES
//   bench_interp --stray CONTOURS.bna NODES [NODES...]
//   bench_interp --scale FACTOR [--plain | --stray] CONTOURS.bna NODES [NODES...]
// The nodes form a square grid over the extent of the contour lines. For
// every node count it prints the wall-clock time, the process CPU time and
// nodes per second of the fastest of three runs (one run from a million
// nodes up), and how many nodes were blank and how many the search over
// every segment completed after their 250 nearest left them open, and then
// how many nodes each source of the ring search decided (interp/ring/README.md):
// once among their 250 candidates, and once more for those the wider search
// took on. --plain
// times the node-by-node procedure of the tests instead (on a few nodes: it
// ranks the whole table with an insertion sort). --stray times the same
// nodes in turn without a stray vertex and with one at (0, 0), far from the
// lines, three times each, and prints the ratios of the fastest runs: once
// as a short line of its own there (a stray piece, which leaves every node's
// height as it was), once in the middle of a line, as a digitising slip
// leaves it (whose two long segments cross the terrain). --scale multiplies
// every coordinate of the lines (and so the nodes and the cell size) by
// FACTOR first: contours shrunk to 1e-150 or blown up to 1e150 against the
// same job at their own scale.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ReferenceInterpolator.h"
#include "interp/sel_attrib_points.h"
#include "lines/getLines.h"

namespace {
struct SegmentTable
{
    std::vector<int32_t> heightIndex;
    std::vector<double> height, x1, y1, x2, y2;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    int32_t size() const { return static_cast<int32_t>(height.size()); }
};

// The input handler's steps, as the dialog runs them.
bool readSegments(const char* path, SegmentTable& table)
{
    getLines lines;
    lines.setFile(wxString(path));
    lines.getLinesFromFile();
    if (lines.getNumberPoints_bna() <= 0)
        return false;
    lines.analyze_file_content_bna();
    lines.findBoundaries();
    table.minX = lines.getMinX();
    table.minY = lines.getMinY();
    table.maxX = lines.getMaxX();
    table.maxY = lines.getMaxY();
    lines.getNumberLines();
    lines.getAltiDistance();
    const auto n = static_cast<size_t>(lines.getNumberParts());
    lines.set_short_Lines(table.heightIndex, table.height, table.x1, table.y1, table.x2, table.y2);
    return n > 0;
}

// The table with every coordinate, and its extent, multiplied by `factor`.
void scaleTable(SegmentTable& table, double factor)
{
    for (std::vector<double>* column : {&table.x1, &table.y1, &table.x2, &table.y2})
        for (double& v : *column)
            v *= factor;
    table.minX *= factor;
    table.minY *= factor;
    table.maxX *= factor;
    table.maxY *= factor;
}

struct Grid
{
    std::vector<double> x, y;
    double cellSize = 0;
};

// About `count` nodes in a square grid over the extent.
Grid makeGrid(const SegmentTable& table, int32_t count)
{
    const auto side = std::max<int32_t>(1, static_cast<int32_t>(std::lround(std::sqrt(count))));
    Grid grid;
    grid.cellSize = std::max(table.maxX - table.minX, table.maxY - table.minY) / side;
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j) {
            grid.x.push_back(table.minX + j * grid.cellSize);
            grid.y.push_back(table.minY + i * grid.cellSize);
        }
    return grid;
}

struct Timing
{
    double wallSeconds;
    double cpuSeconds;
    int32_t blank = 0;
    int32_t completed = 0;
    ring::SourceCounts sources{};
};

template <class Run> Timing timeOnce(const Run& run)
{
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return {wall.count(), static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

Timing timeFast(const SegmentTable& table, const Grid& grid)
{
    sel_attrib_points interp;
    interp.setRaster(grid.x.data(), grid.y.data(), static_cast<int32_t>(grid.x.size()));
    interp.setLineSegments(table.size(), table.heightIndex.data(), table.height.data(), table.x1.data(),
                           table.y1.data(), table.x2.data(), table.y2.data(), 0.0);
    interp.setBuffer(grid.cellSize);
    interp.setDiagnosticStream(nullptr);
    Timing t = timeOnce([&] { interp.select_and_set(); });
    t.blank = interp.getNumberRasterPoints() - interp.countHeightNodes();
    t.completed = interp.countCompletedNodes();
    t.sources = interp.getSourceCounts();
    return t;
}

Timing timePlain(const SegmentTable& table, const Grid& grid)
{
    ReferenceInterpolator interp;
    interp.setRaster(grid.x.data(), grid.y.data(), static_cast<int32_t>(grid.x.size()));
    interp.setLineSegments(table.size(), table.heightIndex.data(), table.height.data(), table.x1.data(),
                           table.y1.data(), table.x2.data(), table.y2.data());
    interp.setBuffer(grid.cellSize);
    std::ostringstream discard;
    Timing t = timeOnce([&] { interp.select_and_set(discard); });
    t.blank = static_cast<int32_t>(std::count_if(interp.getRasterZ().begin(), interp.getRasterZ().end(),
                                                 [](double z) { return std::isnan(z); }));
    t.completed = interp.countCompletedNodes();
    return t;
}

// The table with a short line of its own at (0, 0), of the first height.
SegmentTable withStrayPiece(SegmentTable table)
{
    table.heightIndex.push_back(table.heightIndex.front());
    table.height.push_back(table.height.front());
    table.x1.push_back(0.0);
    table.y1.push_back(0.0);
    table.x2.push_back(1.0);
    table.y2.push_back(1.0);
    return table;
}

// The table with one vertex of the middle segment's line moved to (0, 0):
// that segment now runs to it, and a new one runs on from it to where the
// segment ended. The extent of the lines as the dialog shows it, and so
// the nodes, stay as they were (minima ignore coordinates of 0.1 or less).
SegmentTable withStrayVertex(SegmentTable table)
{
    const auto s = static_cast<size_t>(table.size() / 2);
    const auto after = static_cast<std::ptrdiff_t>(s + 1);
    table.heightIndex.insert(table.heightIndex.begin() + after, table.heightIndex[s]);
    table.height.insert(table.height.begin() + after, table.height[s]);
    table.x1.insert(table.x1.begin() + after, 0.0);
    table.y1.insert(table.y1.begin() + after, 0.0);
    table.x2.insert(table.x2.begin() + after, table.x2[s]);
    table.y2.insert(table.y2.begin() + after, table.y2[s]);
    table.x2[s] = 0.0;
    table.y2[s] = 0.0;
    return table;
}

void printRow(const char* what, int32_t segments, size_t nodes, const Timing& t)
{
    std::cout << std::setw(6) << what << std::setw(10) << segments << std::setw(10) << nodes << std::fixed
              << std::setprecision(3) << std::setw(10) << t.wallSeconds << std::setw(10) << t.cpuSeconds
              << std::setprecision(0) << std::setw(14) << nodes / t.wallSeconds << std::setw(14)
              << nodes / t.cpuSeconds << std::setw(8) << t.blank << std::setw(10) << t.completed << '\n';
}

// The nodes each source decided, one source a line.
void printSources(const ring::SourceCounts& counts)
{
    for (int32_t k = 0; k < ring::sourceCount; ++k) {
        const auto source = static_cast<ring::Source>(k);
        std::cout << "        " << std::left << std::setw(22) << ring::sourceName(source) << std::right
                  << std::setw(10) << counts[source] << '\n';
    }
}
} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    double factor = 1.0;
    if (argc > 2 && std::string(argv[1]) == "--scale") {
        factor = std::strtod(argv[2], nullptr);
        first = 3;
    }
    const bool plain = argc > first && std::string(argv[first]) == "--plain";
    const bool stray = argc > first && std::string(argv[first]) == "--stray";
    if (plain || stray)
        ++first;
    if (argc < first + 2 || !(factor > 0.0 && std::isfinite(factor))) {
        std::cerr
            << "usage: bench_interp [--scale FACTOR] [--plain | --stray] CONTOURS.bna NODES [NODES...]\n";
        return 2;
    }
    SegmentTable table;
    if (!readSegments(argv[first], table)) {
        std::cerr << "bench_interp: no segments in " << argv[first] << '\n';
        return 1;
    }
    if (factor != 1.0)
        scaleTable(table, factor);
    std::cout << "  kind  segments     nodes    wall s     cpu s   nodes/wall-s   nodes/cpu-s   blank "
                 "completed\n";
    const std::vector<std::pair<const char*, SegmentTable>> variants =
        stray ? std::vector<std::pair<const char*, SegmentTable>>{{"fast", table},
                                                                  {"piece", withStrayPiece(table)},
                                                                  {"slip", withStrayVertex(table)}}
              : std::vector<std::pair<const char*, SegmentTable>>{};
    for (int a = first + 1; stray && a < argc; ++a) {
        const Grid grid = makeGrid(table, std::atoi(argv[a]));
        std::vector<Timing> best(variants.size(), Timing{1e300, 1e300});
        for (int r = 0; r < 3; ++r)
            for (size_t v = 0; v < variants.size(); ++v) {
                const Timing t = timeFast(variants[v].second, grid);
                if (t.wallSeconds < best[v].wallSeconds)
                    best[v] = t;
            }
        for (size_t v = 0; v < variants.size(); ++v)
            printRow(variants[v].first, variants[v].second.size(), grid.x.size(), best[v]);
        for (size_t v = 1; v < variants.size(); ++v)
            std::cout << std::setprecision(2) << "  " << variants[v].first << " / without: wall "
                      << best[v].wallSeconds / best[0].wallSeconds << ", cpu "
                      << best[v].cpuSeconds / best[0].cpuSeconds << '\n';
        std::cout << std::flush;
    }
    for (int a = first + 1; !stray && a < argc; ++a) {
        const Grid grid = makeGrid(table, std::atoi(argv[a]));
        const int repeats = plain || grid.x.size() >= 1000000 ? 1 : 3;
        Timing best{1e300, 1e300};
        for (int r = 0; r < repeats; ++r) {
            const Timing t = plain ? timePlain(table, grid) : timeFast(table, grid);
            if (t.wallSeconds < best.wallSeconds)
                best = t;
        }
        printRow(plain ? "plain" : "fast", table.size(), grid.x.size(), best);
        if (!plain)
            printSources(best.sources);
    }
    return 0;
}
