// The ring search's sources (interp/ring/README.md) switched off one at a
// time, and its hints reset at every node: each way the diagnostic lines,
// the heights and the grid file must stay byte for byte those of the plain
// procedure, on every instruction set the vector lanes run on here. The
// fixtures are small and chosen so that, between them, every source
// decides nodes; each switch must then change which sources decide (or it
// would test nothing), and a source switched off must decide none.
#include "InstructionSets.h"
#include "NodeComparison.h"
#include "ReferenceInterpolator.h"
#include "TestFiles.h"
#include "interp/NodeBatch.h"
#include "interp/RingSearch.h"
#include "interp/sel_attrib_points.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

// Each thread's search is built in place; a copy would refer to the parts
// of the original.
static_assert(!std::is_copy_constructible_v<RingSearch> && !std::is_move_constructible_v<RingSearch>);

namespace {
using ring::Source;

constexpr double pi = 3.14159265358979323846;

using nodecomparison::Segment;

struct Fixture
{
    std::string name;
    std::vector<Segment> segments;
    double xMin, yMin, cellSize;
    int32_t nx, ny;
    // Nodes of their own instead of the grid's (they form no grid file).
    std::vector<double> ownX = {}, ownY = {};
};

void addPolygon(std::vector<Segment>& out, double height, double cx, double cy, double radius, int corners,
                double turn)
{
    for (int k = 0; k < corners; ++k) {
        const double a = turn + 2 * pi * k / corners;
        const double b = turn + 2 * pi * (k + 1) / corners;
        out.push_back({height, cx + radius * std::cos(a), cy + radius * std::sin(a),
                       cx + radius * std::cos(b), cy + radius * std::sin(b)});
    }
}

// Points (never cut) scattered over a rectangle, by a fixed recurrence.
void addPoints(std::vector<Segment>& out, int count, double x0, double y0, double width, double height)
{
    for (int p = 0; p < count; ++p) {
        const double u = std::fmod(0.6180339887 * p, 1.0);
        const double v = std::fmod(0.7548776662 * p + 0.31, 1.0);
        out.push_back({5.0, x0 + width * u, y0 + height * v, x0 + width * u, y0 + height * v});
    }
}

// A hill and a hollow of contours cut into hundreds of pieces among the
// nodes: squares gather their segments, and the nodes near the crowded
// contours need their exact lists out of a wider gathering.
Fixture hillAndHollow()
{
    Fixture f{"hill and hollow", {}, 0.0, 0.0, 1.0, 16, 12};
    for (int r = 1; r <= 4; ++r) {
        addPolygon(f.segments, 100.0 + 10.0 * r, 4.0, 5.0, 5.0 - r, 90, 0.3 * r);
        addPolygon(f.segments, 100.0 - 10.0 * r, 11.5, 6.0, 1.3 * r, 40, 0.7 * r);
    }
    return f;
}

// The hill and hollow with a vertex slipped far away: its two segments,
// thousands of cells long, pass through the nodes, and the squares must
// still decide them.
Fixture hillWithASlippedVertex()
{
    Fixture f = hillAndHollow();
    f.name = "hill and hollow with a slipped vertex";
    const size_t s = 20;
    Segment onward = f.segments[s];
    onward.x1 = -4e4;
    onward.y1 = -3e4;
    f.segments[s].x2 = onward.x1;
    f.segments[s].y2 = onward.y1;
    f.segments.insert(f.segments.begin() + static_cast<std::ptrdiff_t>(s) + 1, onward);
    return f;
}

// Contours across a row of nodes and, at one end, a cluster of 2,200
// points, more than a square gathers: the squares there are searched node
// by node, nearby or over the exact 250.
Fixture crowdAtOneEnd()
{
    Fixture f{"contours with a crowd at one end", {}, 0.0, 0.0, 1.0, 24, 4};
    for (int k = 0; k < 8; ++k) {
        const double x = 2.5 + 3.0 * k;
        f.segments.push_back({10.0 * k, x, -10.0, x + 0.5, 14.0});
    }
    addPoints(f.segments, 2200, 20.0, 0.5, 3.0, 2.0);
    return f;
}

// The floor of a broad valley, its lowest contour 60 from the centre,
// under fine cells: the nodes lie side by side far beyond the candidates'
// rings from every contour, and their wider searches share one gathering.
Fixture valleyFloor()
{
    Fixture f{"valley floor", {}, 10.0, 10.0, 0.2, 8, 8};
    addPolygon(f.segments, 100.0, 0.0, 0.0, 60.0, 120, 0.1);
    addPolygon(f.segments, 110.0, 0.0, 0.0, 100.0, 200, 0.2);
    addPolygon(f.segments, 120.0, 0.0, 0.0, 140.0, 60, 0.3);
    return f;
}

// Nodes among 280 points that are all their candidates, and long contours
// whose end points lie far away passing close by: only the wider search
// finds them, within a growing radius or over every segment.
Fixture longPiecesBehindPoints()
{
    Fixture f{"long pieces behind points", {}, 0.0, 0.0, 1.0, 6, 5};
    addPoints(f.segments, 280, -1.0, -1.0, 7.0, 6.0);
    f.segments.push_back({20.0, -500.0, 1.3, 500.0, 2.1});
    f.segments.push_back({30.0, 2.2, -500.0, 3.1, 500.0});
    f.segments.push_back({40.0, -400.0, 150.0, 400.0, 151.0});
    return f;
}

// The crossing with a nearly level piece of the first height far to the
// right, which only rounding makes (see SearchGuardTest), decides whether
// the nodes around (3, -1) are extrapolated.
Fixture nearlyLevelPiece()
{
    Fixture f{"nearly level piece far away", {}, 2.0, -2.0, 1.0, 3, 3};
    for (int x = -1; x < 8; ++x)
        f.segments.push_back({10.0, double(x), -3.25, x + 1.0, -3.25});
    f.segments.push_back({20.0, -1.364, 1.828, -1.951, 2.208});
    double y = 0.5;
    for (int k = 0; k < 5; ++k)
        y = std::nextafter(y, -1.0);
    f.segments.push_back({10.0, 25.25, y, 17.375, 0.5});
    return f;
}

// Closed contours of pieces half a cell long around nodes scattered over
// them: a square of 16 such nodes spans most of the contours, too wide to
// gather for, and its nodes are searched one by one, nearby where the
// exact list before suggests it.
Fixture scatteredNodes()
{
    Fixture f{"scattered nodes", {}, 0.0, 0.0, 1.0, 0, 0};
    for (int r = 0; r < 7; ++r) {
        const double radius = 1.5 + 2.0 * r;
        addPolygon(f.segments, 200.0 - 10.0 * r, 0.0, 0.0, radius, static_cast<int>(2 * pi * radius / 0.5),
                   0.2 * r);
    }
    for (int k = 0; k < 48; ++k) {
        f.ownX.push_back(-9.0 + 18.0 * std::fmod(0.6180339887 * k + 0.1, 1.0));
        f.ownY.push_back(-9.0 + 18.0 * std::fmod(0.7548776662 * k + 0.4, 1.0));
    }
    return f;
}

// Nodes between two straight contours 250 and 350 ring steps away, at a
// scale where the step (1e-62) is too small for the bounds: beyond the
// candidates' rings, and with no list of nearly level segments to rule a
// crossing out, the wider search takes every segment.
Fixture linesAtATinyScale()
{
    const double scale = 1e-62;
    Fixture f{"lines at a tiny scale", {}, 0.0, 0.0, 2.0 * scale, 4, 3};
    for (int k = 0; k < 40; ++k) {
        const double x = -500.0 + 25.0 * k;
        f.segments.push_back({100.0, x * scale, 250.0 * scale, (x + 25.0) * scale, 250.0 * scale});
        f.segments.push_back({90.0, x * scale, -350.0 * scale, (x + 25.0) * scale, -350.0 * scale});
    }
    return f;
}

// The hill and hollow shrunk by 1e-150: the products of the cut test
// underflow for every segment and ring, and no ring cuts anything.
Fixture hillShrunkUntilNothingIsCut()
{
    const double scale = 1e-150;
    Fixture f = hillAndHollow();
    f.name = "hill and hollow shrunk by 1e-150";
    for (Segment& s : f.segments) {
        s.x1 *= scale;
        s.y1 *= scale;
        s.x2 *= scale;
        s.y2 *= scale;
    }
    f.cellSize *= scale;
    f.nx = 6;
    f.ny = 5;
    return f;
}

std::vector<Fixture> fixtures()
{
    return {hillAndHollow(),  hillWithASlippedVertex(), crowdAtOneEnd(),
            valleyFloor(),    longPiecesBehindPoints(), nearlyLevelPiece(),
            scatteredNodes(), linesAtATinyScale(),      hillShrunkUntilNothingIsCut()};
}

// The segment table as the line statistics hand it over.
using Table = nodecomparison::SegmentTable;

struct Grid
{
    std::vector<double> x, y;
    explicit Grid(const Fixture& f) : x(f.ownX), y(f.ownY)
    {
        if (!f.ownX.empty())
            return;
        for (int32_t i = 0; i < f.ny; ++i)
            for (int32_t j = 0; j < f.nx; ++j) {
                x.push_back(f.xMin + j * f.cellSize);
                y.push_back(f.yMin + i * f.cellSize);
            }
    }
    int32_t size() const { return static_cast<int32_t>(x.size()); }
};

// What a run gives: its lines, heights, grid file and source counts.
struct Outputs
{
    std::string lines;
    std::vector<double> heights;
    std::string gridFile;
    ring::SourceCounts sources;
};

std::string writtenGrid(const Fixture& f, const Grid& grid, const std::vector<double>& z)
{
    if (!f.ownX.empty())
        return "no grid";
    sel_attrib_points writer;
    writer.setRaster(grid.x.data(), grid.y.data(), grid.size());
    writer.setBuffer(f.cellSize);
    writer.setRasterZ(z.data(), static_cast<int32_t>(z.size()));
    // CTest runs the tests of this file side by side: one name per process.
    const std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / (std::to_string(::getpid()) + "-ring-sources.grd");
    writer.setOutFileName(path.string());
    if (!writer.getRaster())
        return "not written: " + writer.getWriteError().ToStdString();
    std::string text = velmora_test::readFile(path);
    std::filesystem::remove(path);
    return text;
}

Outputs runReference(const Fixture& f)
{
    const Table t(f.segments);
    const Grid grid(f);
    ReferenceInterpolator reference;
    reference.setRaster(grid.x.data(), grid.y.data(), grid.size());
    reference.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                              t.x2.data(), t.y2.data());
    reference.setBuffer(f.cellSize);
    std::ostringstream lines;
    reference.select_and_set(lines);
    return {lines.str(), reference.getRasterZ(), writtenGrid(f, grid, reference.getRasterZ()), {}};
}

Outputs runFast(const Fixture& f, const ring::Options& options, int32_t threads)
{
    const Table t(f.segments);
    const Grid grid(f);
    sel_attrib_points fast;
    fast.setRaster(grid.x.data(), grid.y.data(), grid.size());
    fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                         t.x2.data(), t.y2.data(), 10.0);
    fast.setBuffer(f.cellSize);
    fast.setThreads(threads);
    fast.setSearchOptions(options);
    std::ostringstream lines;
    fast.setDiagnosticStream(&lines);
    fast.select_and_set();
    return {lines.str(), fast.getRasterZ(), writtenGrid(f, grid, fast.getRasterZ()), fast.getSourceCounts()};
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

int64_t decidedAmongCandidates(const ring::SourceCounts& c)
{
    return c[Source::squareGathering] + c[Source::squareExactList] + c[Source::nearby] +
           c[Source::exactList] + c[Source::nothingWithinReach] + c[Source::tinyScale];
}

// One way of running the search, and the sources it must leave idle.
struct Variant
{
    std::string name;
    ring::Options options;
    std::vector<Source> idle;
};

std::vector<Variant> variants()
{
    const auto without = [](bool ring::Options::*source) {
        ring::Options options;
        options.*source = false;
        return options;
    };
    return {
        {"all sources", {}, {}},
        {"no square gathering", without(&ring::Options::squareGathering), {Source::squareGathering}},
        {"no square exact list", without(&ring::Options::squareExactList), {Source::squareExactList}},
        {"no nearby search", without(&ring::Options::nearby), {Source::nearby}},
        {"no open areas", without(&ring::Options::openAreas), {Source::nothingWithinReach, Source::openArea}},
        {"no wider radius", without(&ring::Options::widerRadius), {Source::widerRadius}},
        {"no long and nearly level segments", without(&ring::Options::longAndLevel), {}},
        {"no tiny scale", without(&ring::Options::tinyScale), {Source::tinyScale}},
        {"hints reset at every node", without(&ring::Options::keepHints), {}},
    };
}
} // namespace

TEST(RingSources, EachSourceOffKeepsEveryByte)
{
    const std::vector<Fixture> cases = fixtures();
    std::vector<Outputs> references;
    for (const Fixture& f : cases)
        references.push_back(runReference(f));
    const std::vector<Variant> table = variants();
    // Forcing a target changes what availableTargets() lists: taken once.
    const std::vector<NodeBatch::Target> targets = NodeBatch::availableTargets();
    // The counts of each variant over all fixtures, on one thread so that
    // which source decides a node does not depend on the threads' turns.
    std::vector<ring::SourceCounts> counted(table.size());
    for (size_t v = 0; v < table.size(); ++v) {
        SCOPED_TRACE(table[v].name);
        for (size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(cases[k].name);
            for (const NodeBatch::Target& target : targets) {
                SCOPED_TRACE(target.name);
                const ForcedTarget forced(target);
                const Outputs fast = runFast(cases[k], table[v].options, 1);
                EXPECT_EQ(fast.lines, references[k].lines);
                EXPECT_TRUE(sameBits(fast.heights, references[k].heights));
                EXPECT_EQ(fast.gridFile, references[k].gridFile);
                EXPECT_EQ(decidedAmongCandidates(fast.sources), Grid(cases[k]).size());
                for (const Source idle : table[v].idle)
                    EXPECT_EQ(fast.sources[idle], 0) << ring::sourceName(idle);
                if (target.id == targets.front().id)
                    counted[v] += fast.sources;
            }
        }
    }
    // With every source on, each decides nodes of some fixture; each
    // variant decides them otherwise.
    for (int32_t s = 0; s < ring::sourceCount; ++s)
        EXPECT_GT(counted[0][static_cast<Source>(s)], 0) << ring::sourceName(static_cast<Source>(s));
    for (size_t v = 1; v < table.size(); ++v)
        EXPECT_NE(counted[v].nodes, counted[0].nodes) << table[v].name << " changes nothing";
}

// Every node is counted once for the source that decided its candidates'
// searches, whichever thread searched it, and the nodes that the wider
// search completed once more for the source that decided that.
TEST(RingSources, CountsSumOverThreads)
{
    const Fixture f = hillAndHollow();
    const Fixture open = longPiecesBehindPoints();
    for (const int32_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(decidedAmongCandidates(runFast(f, {}, threads).sources), Grid(f).size());
        const Outputs wider = runFast(open, {}, threads);
        const int64_t widerCount = wider.sources[Source::openArea] + wider.sources[Source::widerRadius] +
                                   wider.sources[Source::everySegment];
        const auto completed = std::count_if(wider.heights.begin(), wider.heights.end(),
                                             [](double z) { return !std::isnan(z); });
        EXPECT_GE(widerCount, completed);
        EXPECT_GT(completed, 0);
    }
}
