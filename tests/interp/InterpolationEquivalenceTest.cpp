// The fast interpolator (segment index, ring bands, threads) must give the
// very bytes the plain procedure gives: the same diagnostic lines, the same
// heights bit for bit and the same grid file. Hundreds of small generated
// cases, many of them built to sit on the knife's edge of a test: equal
// distances, nodes on vertices and on segments, rings through end points or
// just touching a segment, horizontal and vertical pieces, points, long
// candidate lists, more than a thousand height levels, far-apart heights,
// and nodes that their 250 nearest segments leave open, which are searched
// again with every segment as a candidate and with rings that go on past
// 200 and 300, up to a largest distance or without one. The fast one runs
// on every instruction set this processor can run its vector lanes on, and
// on the portable version, each forced in turn.
#include "InstructionSets.h"
#include "ReferenceInterpolator.h"
#include "interp/NodeBatch.h"
#include "interp/sel_attrib_points.h"

#include <gtest/gtest.h>

#include "TestFiles.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct Segment
{
    double height;
    double x1, y1, x2, y2;
    // The height's index; -1: its position among the ascending distinct
    // heights, as the line statistics give it.
    int32_t heightIndex = -1;
};

struct Case
{
    std::string name;
    double xMin = 0.0;
    double yMin = 0.0;
    int32_t nx = 1;
    int32_t ny = 1;
    double cellSize = 1.0;
    std::vector<Segment> segments;
    // Nodes in an order or places of their own instead of the grid's rows.
    std::vector<double> ownX, ownY;
    double maxDistance = std::numeric_limits<double>::infinity();

    std::vector<double> nodeX() const
    {
        if (!ownX.empty())
            return ownX;
        std::vector<double> x;
        for (int32_t i = 0; i < ny; ++i)
            for (int32_t j = 0; j < nx; ++j)
                x.push_back(xMin + j * cellSize);
        return x;
    }
    std::vector<double> nodeY() const
    {
        if (!ownY.empty())
            return ownY;
        std::vector<double> y;
        for (int32_t i = 0; i < ny; ++i)
            for (int32_t j = 0; j < nx; ++j)
                y.push_back(yMin + i * cellSize);
        return y;
    }
};

// The segment table as the line statistics hand it over: the height index
// is the position of the height among the ascending distinct heights.
struct Table
{
    std::vector<int32_t> heightIndex;
    std::vector<double> height, x1, y1, x2, y2;

    explicit Table(const std::vector<Segment>& segments)
    {
        std::vector<double> levels;
        for (const Segment& s : segments)
            levels.push_back(s.height);
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        for (const Segment& s : segments) {
            heightIndex.push_back(
                s.heightIndex >= 0
                    ? s.heightIndex
                    : static_cast<int32_t>(std::lower_bound(levels.begin(), levels.end(), s.height) -
                                           levels.begin()));
            height.push_back(s.height);
            x1.push_back(s.x1);
            y1.push_back(s.y1);
            x2.push_back(s.x2);
            y2.push_back(s.y2);
        }
    }
    int32_t size() const { return static_cast<int32_t>(height.size()); }
};

// Writes a grid file from the given heights through the real writer.
std::string gridFile(const Case& c, const std::vector<double>& z, const std::string& fileName)
{
    const std::vector<double> x = c.nodeX();
    const std::vector<double> y = c.nodeY();
    sel_attrib_points writer;
    writer.setRaster(x.data(), y.data(), static_cast<int32_t>(x.size()));
    writer.setBuffer(c.cellSize);
    writer.setRasterZ(z.data(), static_cast<int32_t>(z.size()));
    // CTest runs the tests of this file side by side: one name per process.
    const std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / (std::to_string(::getpid()) + "-" + fileName);
    writer.setOutFileName(path.string());
    if (!writer.getRaster())
        return "not written: " + writer.getWriteError().ToStdString();
    std::string text = velmora_test::readFile(path);
    std::filesystem::remove(path);
    return text;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// One node's diagnostic line, split into its eight fields.
struct NodeLine
{
    double x, y;
    int32_t firstRing;
    double firstHeight;
    int32_t state;
    int32_t secondRing;
    double secondHeight, height;
};

NodeLine parseLine(const std::string& line)
{
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::vector<std::string> fields;
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    EXPECT_EQ(fields.size(), 8u) << line;
    fields.resize(8, "nan");
    const auto number = [](const std::string& text) { return std::stod(text); };
    return {number(fields[0]),    number(fields[1]),    std::stoi(fields[2]), number(fields[3]),
            std::stoi(fields[4]), std::stoi(fields[5]), number(fields[6]),    number(fields[7])};
}

// What the plain procedure gave, for a case to check that it is set up as
// it says.
struct Compared
{
    std::string lines;
    std::vector<NodeLine> nodes;
    int32_t completed = 0; // nodes that the search over every segment completed

    int32_t count(const std::function<bool(const NodeLine&)>& which) const
    {
        return static_cast<int32_t>(std::count_if(nodes.begin(), nodes.end(), which));
    }
};

bool isOpen(const NodeLine& n)
{
    return n.state <= 1;
}
bool isBlank(const NodeLine& n)
{
    return std::isnan(n.height);
}
bool isBeyondTheCandidateRings(const NodeLine& n)
{
    return n.firstRing > 200 || n.secondRing > 300;
}

Compared expectSameAsReference(const Case& c)
{
    SCOPED_TRACE(c.name);
    const std::vector<double> x = c.nodeX();
    const std::vector<double> y = c.nodeY();
    const int32_t nodes = static_cast<int32_t>(x.size());
    const Table t(c.segments);

    ReferenceInterpolator reference;
    reference.setRaster(x.data(), y.data(), nodes);
    reference.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                              t.x2.data(), t.y2.data());
    reference.setBuffer(c.cellSize);
    reference.setMaxDistance(c.maxDistance);
    std::ostringstream expectedLines;
    reference.select_and_set(expectedLines);

    Compared compared;
    compared.lines = expectedLines.str();
    compared.completed = reference.countCompletedNodes();
    std::istringstream expected(expectedLines.str());
    for (std::string line; std::getline(expected, line);)
        compared.nodes.push_back(parseLine(line));

    for (const NodeBatch::Target& target : instructionSets()) {
        SCOPED_TRACE(target.name);
        const ForcedTarget forced(target);
        sel_attrib_points fast;
        fast.setRaster(x.data(), y.data(), nodes);
        fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                             t.x2.data(), t.y2.data(), 10.0);
        fast.setBuffer(c.cellSize);
        fast.setMaxDistance(c.maxDistance);
        std::ostringstream lines;
        fast.setDiagnosticStream(&lines);
        fast.select_and_set();

        EXPECT_EQ(lines.str(), expectedLines.str());
        if (lines.str() != expectedLines.str())
            return compared;
        EXPECT_TRUE(sameBits(fast.getRasterZ(), reference.getRasterZ()));
        // Nodes of their own form no grid to write.
        if (c.ownX.empty()) {
            EXPECT_EQ(gridFile(c, fast.getRasterZ(), "fast.grd"),
                      gridFile(c, reference.getRasterZ(), "reference.grd"));
        }
        EXPECT_EQ(fast.countCompletedNodes(), reference.countCompletedNodes());
    }
    return compared;
}

constexpr double pi = 3.14159265358979323846;

// A closed contour: a regular polygon of `corners` pieces.
void addPolygon(std::vector<Segment>& out, double height, double cx, double cy, double radius, int corners,
                double turn = 0.0)
{
    for (int k = 0; k < corners; ++k) {
        const double a = turn + 2 * pi * k / corners;
        const double b = turn + 2 * pi * (k + 1) / corners;
        out.push_back({height, cx + radius * std::cos(a), cy + radius * std::sin(a),
                       cx + radius * std::cos(b), cy + radius * std::sin(b)});
    }
}

// An open contour along a wavy line, turned by `angle` about (cx, cy).
void addWavyLine(std::vector<Segment>& out, double height, double offset, double amplitude, double cx,
                 double cy, double angle, double from, double to, int pieces)
{
    const auto point = [&](int k, double& x, double& y) {
        const double u = from + (to - from) * k / pieces;
        const double v = offset + amplitude * std::sin(u * 0.37 + offset);
        x = cx + u * std::cos(angle) - v * std::sin(angle);
        y = cy + u * std::sin(angle) + v * std::cos(angle);
    };
    for (int k = 0; k < pieces; ++k) {
        Segment s{height, 0, 0, 0, 0};
        point(k, s.x1, s.y1);
        point(k + 1, s.x2, s.y2);
        out.push_back(s);
    }
}

// Hills and hollows: nested polygons around random centres.
Case nestedPolygons(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "nested polygons " + std::to_string(id);
    c.cellSize = 0.5 + 3.0 * u(rng);
    c.nx = 6 + static_cast<int32_t>(6 * u(rng));
    c.ny = 5 + static_cast<int32_t>(6 * u(rng));
    const int hills = 1 + id % 3;
    for (int h = 0; h < hills; ++h) {
        // Every third hill is centred exactly on a node.
        const double cx = h % 3 == 0 ? (id % c.nx) * c.cellSize : u(rng) * c.nx * c.cellSize;
        const double cy = h % 3 == 0 ? (id % c.ny) * c.cellSize : u(rng) * c.ny * c.cellSize;
        const double step = c.cellSize * (0.4 + 2.0 * u(rng));
        const int rings = 3 + static_cast<int>(8 * u(rng));
        const double sign = h % 2 == 0 ? 1.0 : -1.0;
        for (int r = 1; r <= rings; ++r)
            addPolygon(c.segments, 100.0 + sign * 10.0 * (rings - r), cx, cy, r * step,
                       6 + static_cast<int>(20 * u(rng)), u(rng));
    }
    return c;
}

// Parallel wavy contours, turned by a random angle or by exactly 0 or 90
// degrees (then some pieces are exactly horizontal or vertical).
Case wavyBands(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "wavy bands " + std::to_string(id);
    c.cellSize = 1.0 + 2.0 * u(rng);
    c.nx = 7;
    c.ny = 6;
    const double angle = id % 3 == 0 ? 0.0 : id % 3 == 1 ? pi / 2 : 2 * pi * u(rng);
    const double amplitude = id % 4 == 0 ? 0.0 : 3.0 * u(rng);
    const double spacing = c.cellSize * (0.5 + 3.0 * u(rng));
    for (int k = -8; k <= 8; ++k)
        addWavyLine(c.segments, 50.0 + 5.0 * k, k * spacing, amplitude, 3.0 * c.cellSize, 3.0 * c.cellSize,
                    angle, -40.0, 40.0, 8 + static_cast<int>(30 * u(rng)));
    // Now and then a few pieces far longer than all others, passing close
    // to nodes whose end points lie far away.
    for (int k = 0; id % 4 == 1 && k < 3; ++k) {
        const double y = c.cellSize * (1.0 + 4.0 * u(rng));
        c.segments.push_back({45.0 + 5.0 * k, -60.0, y, 60.0, y + u(rng)});
    }
    return c;
}

// Whole-number end points and nodes with a cell size of 2, so that ring
// radii are whole numbers too: rings pass exactly through end points, touch
// horizontal and vertical pieces, many distances are equal, and several
// segments share a height.
Case lattice(std::mt19937_64& rng, int id)
{
    std::uniform_int_distribution<int> where(-6, 14);
    std::uniform_int_distribution<int> level(0, 3);
    std::uniform_int_distribution<int> kind(0, 5);
    Case c;
    c.name = "lattice " + std::to_string(id);
    c.cellSize = 2.0;
    c.nx = 5;
    c.ny = 5;
    const int count = 20 + id % 300; // reaches past 250 candidates
    for (int s = 0; s < count; ++s) {
        const double x = where(rng);
        const double y = where(rng);
        const double h = 10.0 * level(rng);
        switch (kind(rng)) {
        case 0: // horizontal
            c.segments.push_back({h, x, y, x + where(rng) % 5 + 1, y});
            break;
        case 1: // vertical
            c.segments.push_back({h, x, y, x, y - where(rng) % 5 - 1});
            break;
        case 2: // a point
            c.segments.push_back({h, x, y, x, y});
            break;
        case 3: // the same piece again, later in the table
            if (!c.segments.empty()) {
                c.segments.push_back(c.segments[s / 2]);
                break;
            }
            [[fallthrough]];
        default:
            c.segments.push_back({h, x, y, static_cast<double>(where(rng)), static_cast<double>(where(rng))});
        }
    }
    return c;
}

// Contours threaded through the nodes: pieces start and end on nodes, and
// horizontal, vertical and diagonal pieces run across nodes.
Case throughNodes(std::mt19937_64& rng, int id)
{
    std::uniform_int_distribution<int> node(0, 6);
    std::uniform_int_distribution<int> level(0, 4);
    Case c;
    c.name = "through nodes " + std::to_string(id);
    c.cellSize = id % 2 == 0 ? 1.0 : 0.1; // 0.1: node coordinates not exact
    c.xMin = id % 3 == 0 ? 0.0 : 0.1;
    c.yMin = c.xMin;
    c.nx = 7;
    c.ny = 7;
    const auto at = [&c](int j, int i) {
        return std::pair{c.xMin + j * c.cellSize, c.yMin + i * c.cellSize};
    };
    for (int s = 0; s < 40; ++s) {
        const auto [x1, y1] = at(node(rng), node(rng));
        const auto [x2, y2] = at(node(rng), node(rng));
        c.segments.push_back({20.0 * level(rng), x1, y1, x2, y2});
    }
    return c;
}

// Short pieces, each its own height level: more than a thousand levels.
Case manyLevels(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "many levels " + std::to_string(id);
    c.cellSize = 1.0;
    c.nx = 4;
    c.ny = 3;
    const int count = 1001 + 100 * id;
    for (int s = 0; s < count; ++s) {
        // A spiral of pieces; the heights climb outwards, so the highest
        // height indexes lie nearest to the nodes' centre only by chance.
        const double a = 0.05 * s;
        const double r = 0.5 + 0.02 * s;
        const double x = 1.5 + r * std::cos(a);
        const double y = 1.0 + r * std::sin(a);
        c.segments.push_back({id % 2 == 0 ? static_cast<double>(s) : -static_cast<double>(s), x, y,
                              x + 0.3 * u(rng), y + 0.3 * u(rng)});
    }
    return c;
}

// Random pieces anywhere, with heights far apart, coordinates far from the
// origin and now and then a piece far away.
Case scattered(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "scattered " + std::to_string(id);
    c.cellSize = id % 5 == 0 ? 0.001 : 1.0 + 10.0 * u(rng);
    const double origin = id % 2 == 0 ? 0.0 : 3512346.0;
    c.xMin = origin;
    c.yMin = origin / 2;
    c.nx = 6;
    c.ny = 4;
    const double extent = 8.0 * c.cellSize;
    const double heights[] = {-1e9, -250.0, 0.0, 7.0, 120.0, 8848.0, 123456789.0, 3e15};
    for (int s = 0; s < 60 + id * 7; ++s) {
        const double x = c.xMin - extent / 2 + 2 * extent * u(rng);
        const double y = c.yMin - extent / 2 + 2 * extent * u(rng);
        const double far = s % 17 == 0 ? 1e4 * extent : 0.0;
        c.segments.push_back(
            {heights[s % 8], x + far, y, x + extent * (u(rng) - 0.5), y + extent * (u(rng) - 0.5)});
    }
    return c;
}

// Contours near the reach of the candidates' searches: the first search
// ends at 100 cell sizes, the second at 150, so nodes meet no contour, or
// one only, among their candidates, and the wider search meets them on the
// rings beyond. Some pieces end exactly on the last ring of a search.
Case atTheReach(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "at the reach " + std::to_string(id);
    c.cellSize = 2.0;
    c.nx = 4;
    c.ny = 3;
    const double firstReach = 200.0; // 200 rings of 1
    const double secondReach = 300.0;
    const double height = id % 2 == 0 ? 10.0 : 20.0 * (id % 3);
    c.segments.push_back({height, firstReach - 5.0 + 10.0 * u(rng), -50.0, firstReach + 2.0, 50.0});
    c.segments.push_back({height + 10.0, secondReach - 3.0 + 6.0 * u(rng), -50.0, secondReach, 50.0});
    const double left = -firstReach - 110.0 * u(rng); // within the second reach or not
    c.segments.push_back({height + 20.0, left, 1.0, left - 3.0, 1.0});
    c.segments.push_back({height, 0.0, -secondReach - 1.0 + 2.0 * u(rng), 40.0, -secondReach});
    return c;
}

// All contours of one height: no node finds a second one.
Case oneHeight(std::mt19937_64& rng, int id)
{
    Case c = lattice(rng, id);
    c.name = "one height " + std::to_string(id);
    for (Segment& s : c.segments)
        s.height = 30.0;
    return c;
}

// A row of nodes leaving a dense cluster of whole-number pieces (more than
// 250 of them, of several heights: ties, points, horizontal and vertical
// pieces, repeats) for sparse contours. Nodes near the cluster need the full
// list of 250, nodes among the sparse contours are decided by a few pieces
// nearby, and the row switches between the two, both ways, several times.
Case denseThenSparse(std::mt19937_64& rng, int id)
{
    Case c = lattice(rng, 231 + id * 7 % 69); // 251 to 319 pieces
    c.name = "dense then sparse " + std::to_string(id);
    c.cellSize = 1.0;
    c.xMin = -4.0;
    c.yMin = 2.0 + id % 3;
    c.nx = 60;
    c.ny = 2;
    std::uniform_int_distribution<int> gap(2, 9);
    std::uniform_int_distribution<int> level(0, 5);
    double x = 22.0;
    for (int k = 0; x < 56.0; ++k, x += gap(rng)) {
        const double h = 10.0 * level(rng);
        if (k % 3 == 0) // vertical, through a column of nodes
            c.segments.push_back({h, x, -20.0, x, 30.0});
        else if (k % 3 == 1) // slanted, in two pieces meeting on a node's row
            c.segments.insert(c.segments.end(),
                              {{h, x - 2.0, -20.0, x, c.yMin}, {h, x, c.yMin, x + 2.5, 30.0}});
        else // a short horizontal piece just above the nodes
            c.segments.push_back({h, x - 1.0, c.yMin + 0.5, x + 1.0, c.yMin + 0.5});
        if (id % 4 == 0 && k % 5 == 4) // and now and then a second dense patch
            for (int p = 0; p < 260; ++p)
                c.segments.push_back(
                    {10.0 * (p % 4), x + (p % 7), 6.0 + p / 7 % 5, x + (p % 7) + p % 3, 6.0 + p / 7 % 5});
    }
    return c;
}

// A closed contour of several hundred pieces among the nodes, so that the
// 250 nearest segments of many nodes all belong to it, and the next contour
// farther away: outside it (nodes inside get the mirrored height, since
// the line to the outer contour crosses the ring; nodes outside it are
// interpolated), inside it (a small hill or hollow), or now and then beyond
// the reach of the candidates' rings, where only the wider search's rings
// reach it.
Case manyPiecedRing(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "many-pieced ring " + std::to_string(id);
    c.cellSize = 0.5 + 2.0 * u(rng);
    c.xMin = id % 2 == 0 ? 0.0 : 3512346.0;
    c.yMin = id % 2 == 0 ? 0.0 : 4045123.0;
    c.nx = 8;
    c.ny = 7;
    // Every fourth ring is centred exactly on a node.
    const double cx = c.xMin + (id % 4 == 0 ? 3.0 : 3.0 + u(rng)) * c.cellSize;
    const double cy = c.yMin + (id % 4 == 0 ? 3.0 : 2.5 + u(rng)) * c.cellSize;
    const double radius = c.cellSize * (1.5 + 2.0 * u(rng));
    const int corners = 260 + id * 37 % 400;
    addPolygon(c.segments, 100.0, cx, cy, radius, corners, u(rng));
    const double gap = c.cellSize * (id % 8 == 5 ? 160.0 : 2.0 + 40.0 * u(rng));
    switch (id % 4) {
    case 0:
        addPolygon(c.segments, 90.0, cx, cy, radius + gap, 24 + id % 50, u(rng));
        break;
    case 1:
        addPolygon(c.segments, 110.0, cx + 0.3 * gap, cy, radius + 1.5 * gap, 40 + id % 300, u(rng));
        break;
    case 2: // a small hill inside the ring
        addPolygon(c.segments, 110.0, cx + 0.2 * radius, cy, 0.3 * radius, 8, u(rng));
        addPolygon(c.segments, 90.0, cx, cy, radius + gap, 30, u(rng));
        break;
    default: // an open contour along one side
        addWavyLine(c.segments, 90.0, radius + gap, 0.5 * c.cellSize, cx, cy, 2 * pi * u(rng),
                    -30.0 * c.cellSize, 30.0 * c.cellSize, 20 + id % 40);
    }
    return c;
}

// Nodes among more than 250 points (segments of length zero, never cut),
// with a few long pieces whose end points lie far away passing close by:
// no candidate is cut, and the pieces are found only when every segment is
// a candidate. One piece gives a first contour but no height; two or more
// of different heights give a height. Some pieces share a height index
// while their heights differ, so that equal rings and indexes are decided
// by rank; some pieces pass beyond the reach of the candidates' rings.
Case longPiecesBehindPoints(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "long pieces behind points " + std::to_string(id);
    c.cellSize = id % 7 == 3 ? 0.01 : 1.0 + 2.0 * u(rng);
    c.nx = 6;
    c.ny = 5;
    const double w = c.cellSize;
    for (int p = 0; p < 250 + id % 60; ++p) {
        const double x = (-1.0 + 7.0 * u(rng)) * w;
        const double y = (-1.0 + 6.0 * u(rng)) * w;
        c.segments.push_back({10.0 * (p % 2), x, y, x, y});
    }
    const int pieces = 1 + id % 4;
    const double far = id % 6 == 5 ? 140.0 * w : 0.0; // beyond the 100 cells of the first search
    for (int k = 0; k < pieces; ++k) {
        const double angle = k == 0 && id % 3 == 0 ? 0.0 : k == 1 && id % 3 == 1 ? pi / 2 : pi * u(rng);
        const double mx = (5.0 * u(rng)) * w + far;
        const double my = (4.0 * u(rng)) * w;
        const double half = 500.0 * w;
        Segment piece{20.0 + 10.0 * k, mx - half * std::cos(angle), my - half * std::sin(angle),
                      mx + half * std::cos(angle), my + half * std::sin(angle)};
        if (id % 5 == 2)
            piece.heightIndex = 1 + k / 2; // pairs of heights under one index
        c.segments.push_back(piece);
        if (id % 4 == 1) // the same piece again with the end points swapped
            c.segments.push_back(
                {piece.height + 5.0, piece.x2, piece.y2, piece.x1, piece.y1, piece.heightIndex});
    }
    return c;
}

// Wavy contours of several hundred pieces, one vertex of a middle line
// slipped far away as a digitising slip leaves it: the two long segments to
// and from it cross the nodes' surroundings while their end points lie far
// beyond every candidate ring. Some terrains lie far from the origin and
// slip to (0, 0).
Case slippedVertex(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "slipped vertex " + std::to_string(id);
    c.cellSize = 1.0 + 2.0 * u(rng);
    c.nx = 24;
    c.ny = 20;
    const double origin = id % 3 == 0 ? 5e5 : 0.0;
    c.xMin = origin;
    c.yMin = origin;
    const double angle = 2 * pi * u(rng);
    const double spacing = c.cellSize * (0.5 + 2.0 * u(rng));
    const double middle = 12.0 * c.cellSize;
    for (int k = -8; k <= 8; ++k)
        addWavyLine(c.segments, 50.0 + 5.0 * k, k * spacing, 3.0 * u(rng), origin + middle, origin + middle,
                    angle, -80.0, 80.0, 30 + static_cast<int>(20 * u(rng)));
    const auto s = static_cast<size_t>(c.segments.size() / 2 + id % 7);
    const double direction = 2 * pi * u(rng);
    const double far = c.cellSize * (id % 2 == 0 ? 1e3 : 1e5) * (1.0 + u(rng));
    const double strayX = origin != 0.0 ? 0.0 : far * std::cos(direction);
    const double strayY = origin != 0.0 ? 0.0 : far * std::sin(direction);
    Segment onward = c.segments[s];
    onward.x1 = strayX;
    onward.y1 = strayY;
    c.segments[s].x2 = strayX;
    c.segments[s].y2 = strayY;
    c.segments.insert(c.segments.begin() + static_cast<std::ptrdiff_t>(s) + 1, onward);
    return c;
}

// Square contours centred on a node, every side cut into many pieces with
// whole-number end points, so that pieces mirrored about the node's axes
// lie at exactly equal distances. The outer square's pieces take turns
// between two heights under one height index: which of them the second
// search meets first is decided by the lower segment index alone.
Case tiedSquares(std::mt19937_64& rng, int id)
{
    Case c;
    c.name = "tied squares " + std::to_string(id);
    c.cellSize = 1.0;
    c.xMin = -4.0;
    c.yMin = -4.0;
    c.nx = 9;
    c.ny = 9;
    const auto addSquare = [&c](int half, int piecesPerSide, auto&& heightOf) {
        const double step = 2.0 * half / piecesPerSide;
        int k = 0;
        for (const auto [x0, y0, dx, dy] :
             {std::array<double, 4>{-1, -1, 1, 0}, {1, -1, 0, 1}, {1, 1, -1, 0}, {-1, 1, 0, -1}})
            for (int p = 0; p < piecesPerSide; ++p, ++k) {
                const double x = x0 * half + dx * p * step;
                const double y = y0 * half + dy * p * step;
                const auto [height, index] = heightOf(k);
                c.segments.push_back({height, x, y, x + dx * step, y + dy * step, index});
            }
    };
    const int inner = 6 + id % 3;
    addSquare(inner, 64 + 8 * (id % 4), [](int) { return std::pair{50.0, 1}; });
    const int outer = inner + 2 + id % 5;
    const double low = id % 2 == 0 ? 40.0 : 60.0;
    addSquare(outer, 4 * outer, [low](int k) { return std::pair{k % 2 == 0 ? low : 100.0 - low, 0}; });
    // Shuffled, the ties are settled by another table order.
    if (id % 3 == 2)
        std::shuffle(c.segments.begin(), c.segments.end(), rng);
    return c;
}

// A case shrunk to cells of a few hundred thousandths and moved far from
// the origin, where the last bits of the coordinates hold all the detail:
// for such nodes the crossing test's rounding no longer bounds where a
// crossing lies, and segments far from the piece to the second contour
// must be tested as well.
Case shrunkFarFromTheOrigin(std::mt19937_64& rng, int id)
{
    Case c = id % 2 == 0 ? manyPiecedRing(rng, id) : nestedPolygons(rng, id);
    c.name = "shrunk far from the origin: " + c.name;
    const double scale = 1e-5;
    const double x0 = 12345678.0;
    const double y0 = 3456789.0;
    for (Segment& s : c.segments) {
        s.x1 = x0 + (s.x1 - c.xMin) * scale;
        s.y1 = y0 + (s.y1 - c.yMin) * scale;
        s.x2 = x0 + (s.x2 - c.xMin) * scale;
        s.y2 = y0 + (s.y2 - c.yMin) * scale;
    }
    c.xMin = x0;
    c.yMin = y0;
    c.cellSize *= scale;
    return c;
}

// Runs the cases and returns how many nodes the wider search completed.
// Straight contours cut into whole-number pieces, horizontal, vertical and
// diagonal, some pieces running backwards: the rings of the whole-number
// nodes touch the lines exactly, so the bound from the line through a piece
// is as tight as it gets and whole rings sit right on it; the pieces of one
// line lie along the straight piece from a node to the next contour, or
// end on it, from either side.
Case straightPieces(std::mt19937_64& rng, int id)
{
    std::uniform_int_distribution<int> pieceLength(1, 6);
    std::uniform_int_distribution<int> offset(-12, 12);
    std::uniform_int_distribution<int> coin(0, 1);
    Case c;
    c.name = "straight pieces " + std::to_string(id);
    c.cellSize = 2.0;
    c.xMin = -6.0;
    c.yMin = -4.0;
    c.nx = 7;
    c.ny = 5;
    const int lines = 3 + id % 4;
    for (int k = 0; k < lines; ++k) {
        const double height = 10.0 * (k % 3) + (id % 2 == 0 ? 0.0 : 10.0 * (k % 2));
        const double at = offset(rng);
        const int direction = (k + id) % 3; // horizontal, vertical, diagonal
        for (int from = -30; from < 30;) {
            const int to = std::min(30, from + pieceLength(rng));
            double x1 = from, y1 = at, x2 = to, y2 = at;
            if (direction == 1) {
                std::swap(x1, y1);
                std::swap(x2, y2);
            } else if (direction == 2) {
                y1 = at + from;
                y2 = at + to;
            }
            if (coin(rng) == 1) {
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            c.segments.push_back({height, x1, y1, x2, y2});
            from = to;
        }
    }
    return c;
}

int64_t runCases(const std::function<Case(std::mt19937_64&, int)>& make, int count, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    int64_t completedNodes = 0;
    for (int id = 0; id < count; ++id) {
        const Compared compared = expectSameAsReference(make(rng, id));
        if (testing::Test::HasFailure())
            break;
        completedNodes += compared.completed;
    }
    return completedNodes;
}
} // namespace

TEST(InterpolationEquivalence, NestedClosedContours)
{
    runCases(nestedPolygons, 60, 1);
}

TEST(InterpolationEquivalence, WavyBandsIncludingHorizontalAndVerticalPieces)
{
    runCases(wavyBands, 60, 2);
}

TEST(InterpolationEquivalence, WholeNumberLatticeWithTiesTouchesAndEndPointCuts)
{
    runCases(lattice, 120, 3);
}

TEST(InterpolationEquivalence, ContoursThroughNodes)
{
    runCases(throughNodes, 40, 4);
}

TEST(InterpolationEquivalence, MoreThanAThousandHeightLevels)
{
    runCases(manyLevels, 4, 5);
}

TEST(InterpolationEquivalence, ScatteredPiecesWithFarApartHeights)
{
    runCases(scattered, 40, 6);
}

TEST(InterpolationEquivalence, ContoursAtTheReachOfTheSearches)
{
    runCases(atTheReach, 20, 7);
    runCases(oneHeight, 10, 8);
}

TEST(InterpolationEquivalence, RingsTouchingStraightContoursCutIntoPieces)
{
    runCases(straightPieces, 60, 14);
}

TEST(InterpolationEquivalence, NodesSwitchingBetweenNearbyPiecesAndTheFullList)
{
    runCases(denseThenSparse, 16, 9);
}

// The nodes that their 250 nearest segments leave open, searched again
// with every segment as a candidate. Each generator must complete nodes,
// or the cases would not test what they are for.
TEST(InterpolationEquivalence, ClosedContourOfManyPiecesAroundTheNodes)
{
    EXPECT_GT(runCases(manyPiecedRing, 40, 10), 500);
}

TEST(InterpolationEquivalence, LongPiecesFoundOnlyAmongAllSegments)
{
    EXPECT_GT(runCases(longPiecesBehindPoints, 40, 11), 200);
}

TEST(InterpolationEquivalence, LongSegmentsToASlippedVertex)
{
    runCases(slippedVertex, 12, 23);
}

// Wavy contours and one piece of another height far out or with huge end
// points: a vertex typed far off, an overflowing squared length, nodes
// beside the contours that the wider search takes on next to end points at
// the edge of the bounds' range.
TEST(InterpolationEquivalence, FarOrHugePieceBesideTheContours)
{
    struct Row
    {
        std::string name;
        Segment piece;
        double nodesFrom; // cells from the contours' middle to the first node column
    };
    const std::vector<Row> rows = {
        {"piece at 5e17", {99.0, 5e17, 5e17, 5e17, 5.00000001e17}, 0.0},
        {"piece across the plane", {99.0, -1e200, -1e200, 1e200, 1e200}, 0.0},
        {"piece at 1e150, nodes beside", {99.0, 1e150, 1e150, 1e150, 1.00000001e150}, 400.0},
        {"piece at 5e17, nodes beside", {99.0, 5e17, 5e17, 5e17, 5.00000001e17}, 400.0},
        {"piece across the plane, nodes beside", {99.0, -1e200, -1e200, 1e200, 1e200}, 400.0},
    };
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const Row& row : rows) {
        Case c;
        c.name = row.name;
        c.cellSize = 1.5;
        c.nx = 12;
        c.ny = 10;
        c.xMin = row.nodesFrom * c.cellSize;
        c.yMin = -7.0 * c.cellSize;
        for (int k = -8; k <= 8; ++k)
            addWavyLine(c.segments, 50.0 + 5.0 * k, 2.0 * k * c.cellSize, 3.0 * u(rng), 0.0, 0.0, 0.3, -80.0,
                        80.0, 30 + static_cast<int>(20 * u(rng)));
        c.segments.push_back(row.piece);
        const Compared compared = expectSameAsReference(c);
        if (row.nodesFrom > 0.0) {
            EXPECT_GT(compared.count(isBeyondTheCandidateRings), 0) << row.name;
        }
    }
}

// Contours and cells shrunk by 1e-150: the products of the cut test
// underflow, and no ring cuts anything.
TEST(InterpolationEquivalence, ContoursShrunkUntilTheCutTestUnderflows)
{
    const double scale = 1e-150;
    std::mt19937_64 rng(32);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "shrunk by 1e-150";
    c.cellSize = 1.5 * scale;
    c.nx = 8;
    c.ny = 6;
    c.xMin = -4.0 * c.cellSize;
    c.yMin = -3.0 * c.cellSize;
    for (int k = -8; k <= 8; ++k)
        addWavyLine(c.segments, 50.0 + 5.0 * k, 2.0 * k * c.cellSize, 3.0 * u(rng) * scale, 0.0, 0.0, 0.3,
                    -80.0 * scale, 80.0 * scale, 30 + static_cast<int>(20 * u(rng)));
    const Compared compared = expectSameAsReference(c);
    EXPECT_EQ(compared.count(isBlank), c.nx * c.ny);
}

TEST(InterpolationEquivalence, EqualDistancesBeyondTheCandidates)
{
    EXPECT_GT(runCases(tiedSquares, 12, 12), 100);
}

TEST(InterpolationEquivalence, TinyCellsFarFromTheOrigin)
{
    EXPECT_GT(runCases(shrunkFarFromTheOrigin, 16, 13), 100);
}

// One contour among the nodes and, farther away, a dense patch of
// thousands of short pieces of other heights at the edge of every node's
// 250 nearest, where the second contour lies: too many for the nodes to
// share one gathering.
TEST(InterpolationEquivalence, DensePatchAtTheEdgeOfTheCandidates)
{
    std::mt19937_64 rng(16);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "dense patch";
    c.cellSize = 1.0;
    c.nx = 9;
    c.ny = 7;
    for (int k = 0; k < 245; ++k) // short pieces of a contour across the nodes
        c.segments.push_back({10.0, -8.0 + 0.1 * k, 2.5 + 0.3 * u(rng), -7.9 + 0.1 * k, 2.5 + 0.3 * u(rng)});
    for (int p = 0; p < 6000; ++p) { // the patch, from 12 units beyond the last node on
        const double x = 20.0 + 3.0 * u(rng);
        const double y = -7.0 + 20.0 * u(rng);
        c.segments.push_back({10.0 * (2 + p % 3), x, y, x + 0.2 * u(rng), y + 0.2 * u(rng)});
    }
    expectSameAsReference(c);
}

// The cases here compare every instruction set of instructionSets(): the
// list must hold the processor's best, which runs when none is forced, and
// the portable version, which runs on every processor.
TEST(InterpolationEquivalence, VectorLanesRunOnTheBestInstructionSetAndThePortableOne)
{
    const std::vector<NodeBatch::Target>& targets = instructionSets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(NodeBatch::targetName(), targets.front().name);
    // Highway's portable version: EMU128, or SCALAR where the compiler
    // cannot build that.
    EXPECT_TRUE(targets.back().name == "EMU128" || targets.back().name == "SCALAR") << targets.back().name;
    for (const NodeBatch::Target& target : targets) {
        const ForcedTarget forced(target);
    }
    EXPECT_EQ(NodeBatch::targetName(), targets.front().name);
}

TEST(InterpolationEquivalence, HandMadeNodes)
{
    // The straight piece from the node to the second contour (ring 12)
    // crosses a long piece of the first height whose end points lie well
    // beyond the contours met first: extrapolated, state 3.
    Case crossing;
    crossing.name = "crossing piece far from the node";
    crossing.cellSize = 2.0;
    crossing.segments = {{10.0, -3.0, 0.5, 3.0, 0.5},   // first contour, ring 1
                         {20.0, 11.0, 0.0, 15.0, 0.0},  // second contour, ring 12
                         {10.0, 10.5, -4.9, 10.5, 4.9}, // crossed on the way
                         {30.0, 100.0, 100.0, 110.0, 100.0}};
    expectSameAsReference(crossing);

    Case empty;
    empty.name = "no segments";
    empty.nx = 3;
    empty.ny = 2;
    expectSameAsReference(empty);

    Case single;
    single.name = "one node inside one ring";
    addPolygon(single.segments, 10.0, 0.3, 0.2, 2.0, 12);
    expectSameAsReference(single);
}

// The searches take the nodes of a grid in small squares; nodes handed over
// in any other order or in no grid at all come out the same: column after
// column, rows from north to south, and scattered over the grid's extent.
TEST(InterpolationEquivalence, NodesInOtherArrangements)
{
    std::mt19937_64 rng(15);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int id = 0; id < 12; ++id) {
        Case grid = id % 2 == 0 ? manyPiecedRing(rng, id) : nestedPolygons(rng, id);
        grid.nx = 13;
        grid.ny = 11;
        const std::vector<double> x = grid.nodeX();
        const std::vector<double> y = grid.nodeY();

        Case columns = grid;
        columns.name += ", column after column";
        Case southward = grid;
        southward.name += ", rows from north to south";
        for (int32_t j = 0; j < grid.nx; ++j) {
            for (int32_t i = 0; i < grid.ny; ++i) {
                columns.ownX.push_back(x[i * grid.nx + j]);
                columns.ownY.push_back(y[i * grid.nx + j]);
            }
        }
        for (int32_t i = grid.ny - 1; i >= 0; --i) {
            southward.ownX.insert(southward.ownX.end(), x.begin() + i * grid.nx,
                                  x.begin() + (i + 1) * grid.nx);
            southward.ownY.insert(southward.ownY.end(), y.begin() + i * grid.nx,
                                  y.begin() + (i + 1) * grid.nx);
        }
        Case scattered = grid;
        scattered.name += ", scattered";
        for (size_t k = 0; k < x.size(); ++k) {
            scattered.ownX.push_back(grid.xMin + u(rng) * grid.nx * grid.cellSize);
            scattered.ownY.push_back(grid.yMin + u(rng) * grid.ny * grid.cellSize);
        }
        for (const Case& c : {columns, southward, scattered})
            expectSameAsReference(c);
    }
}

// Enough nodes for the work to be spread over threads, and to be handed
// out in two rounds of rows: the lines, the heights and the progress calls
// must still come in node order.
TEST(InterpolationEquivalence, LargeGridKeepsNodeOrder)
{
    Case c;
    c.name = "large grid";
    c.cellSize = 1.0;
    c.nx = 141;
    c.ny = 119;
    for (int r = 1; r <= 12; ++r)
        addPolygon(c.segments, 200.0 - 10.0 * r, 70.0, 60.0, 6.0 * r, 24);
    expectSameAsReference(c);

    const std::vector<double> x = c.nodeX();
    const std::vector<double> y = c.nodeY();
    const Table t(c.segments);
    sel_attrib_points fast;
    fast.setRaster(x.data(), y.data(), static_cast<int32_t>(x.size()));
    fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                         t.x2.data(), t.y2.data(), 10.0);
    fast.setBuffer(c.cellSize);
    std::ostringstream lines;
    fast.setDiagnosticStream(&lines);
    // Bytes written when each progress call came: exactly the first k lines.
    std::vector<std::streamoff> writtenAtCall;
    fast.setProgressHook([&](int32_t done) {
        writtenAtCall.push_back(lines.tellp());
        EXPECT_EQ(done, static_cast<int32_t>(writtenAtCall.size()));
    });
    fast.select_and_set();
    const std::string text = lines.str();
    ASSERT_EQ(writtenAtCall.size(), x.size());
    size_t lineEnd = 0;
    for (size_t k = 0; k < writtenAtCall.size(); ++k) {
        lineEnd = text.find('\n', lineEnd) + 1;
        ASSERT_EQ(writtenAtCall[k], static_cast<std::streamoff>(lineEnd)) << "node " << k;
    }
}

// Rings beyond the 200 and 300 of the candidates' searches: a node that
// they leave open is searched over every segment with rings that go on as
// far as a segment lies, or as a largest distance allows.
namespace {
constexpr double noLimit = std::numeric_limits<double>::infinity();

// A broad valley floor: the lowest contour (100) closes around it 60 from
// its centre, the 110 and 120 contours 100 and 140 from it. The 250
// segments nearest to any node hold pieces of the 100 and of the 110
// contour, so a node is left open only where the candidates' rings stop
// short of them. The nodes: 4 x 4 from (10, 10), whatever the cell size.
Case valleyFloor(double cellSize, double maxDistance = noLimit)
{
    Case c;
    c.name = "valley floor, cell size " + std::to_string(cellSize) + ", largest distance " +
             std::to_string(maxDistance);
    c.cellSize = cellSize;
    c.xMin = 10.0;
    c.yMin = 10.0;
    c.nx = 4;
    c.ny = 4;
    c.maxDistance = maxDistance;
    addPolygon(c.segments, 100.0, 0.0, 0.0, 60.0, 120, 0.1);
    addPolygon(c.segments, 110.0, 0.0, 0.0, 100.0, 200, 0.2);
    addPolygon(c.segments, 120.0, 0.0, 0.0, 140.0, 60, 0.3);
    return c;
}

// The node (0, 0) with rings of 0.5 between two straight contours of 200
// pieces each: 100 at y = 2.25, first cut by ring 5, and 90 at
// y = secondY.
Case betweenTwoLines(double secondY, double maxDistance, double cellSize = 1.0)
{
    Case c;
    c.name = "second contour at y = " + std::to_string(secondY) + ", largest distance " +
             std::to_string(maxDistance);
    c.cellSize = cellSize;
    c.maxDistance = maxDistance;
    const double scale = cellSize; // the first contour keeps its ring
    for (int k = 0; k < 200; ++k) {
        const double x = -50.0 + 0.5 * k;
        c.segments.push_back({100.0, x * scale, 2.25 * scale, (x + 0.5) * scale, 2.25 * scale});
        c.segments.push_back({90.0, x, secondY, x + 0.5, secondY});
    }
    return c;
}

// Knife-edge cases seen from 400 away (rings of 1): the rings that touch
// the vertical pieces, or pass through end points, are whole rings beyond
// the candidates' 200 and 300, reached by the wider search only.
Case fromAfar(Case c)
{
    c.name += ", seen from afar";
    c.xMin -= 400.0;
    c.nx = 4;
    c.ny = 3;
    return c;
}

// Nested closed contours around the origin, 110 outside, 130 innermost.
void addHill(Case& c, int piecesPerContour, double scale = 1.0)
{
    for (int k = 0; k < 3; ++k)
        addPolygon(c.segments, 110.0 + 10.0 * k, 0.0, 0.0, scale * (50.0 - 15.0 * k), piecesPerContour,
                   0.1 * k);
}
} // namespace

// The same contours gridded ever finer: the coarse grids are decided by the
// candidates alone; on the fine ones the contours lie beyond ring 200 or
// 300, and the wider rings still give every node its height.
TEST(InterpolationBeyondTheCandidateRings, SameContoursAtSeveralCellSizes)
{
    struct Resolution
    {
        double cellSize;
        bool open;           // whether nodes are left open by their candidates
        bool firstBeyond200; // whether first contours lie beyond ring 200
    };
    for (const Resolution r :
         {Resolution{40.0, false, false}, Resolution{8.0, false, false}, Resolution{2.0, false, false},
          Resolution{0.5, true, false}, Resolution{0.2, true, true}}) {
        const Compared compared = expectSameAsReference(valleyFloor(r.cellSize));
        SCOPED_TRACE(r.cellSize);
        EXPECT_EQ(compared.count(isOpen) > 0, r.open);
        EXPECT_EQ(compared.count(isBeyondTheCandidateRings) > 0, r.open);
        EXPECT_EQ(compared.count([](const NodeLine& n) { return n.firstRing > 200; }) > 0, r.firstBeyond200);
        EXPECT_EQ(compared.count(isBlank), 0);
        EXPECT_EQ(compared.completed, compared.count(isOpen));
    }
}

// Hand-checked lines: (90 * 5 + 1201 * 100) / 1206 gives 99.9585.
TEST(InterpolationBeyondTheCandidateRings, SecondContourPastRing1000)
{
    const Compared compared = expectSameAsReference(betweenTwoLines(-600.25, noLimit));
    EXPECT_EQ(compared.lines, "0,0,5,100,1,1201,90,99.9585\n");
    EXPECT_EQ(compared.completed, 1);
}

// Nodes 450 to 500 away from the contours (rings of 1): the candidates'
// rings meet nothing, the wider ones meet both contours. With more than 250
// segments and with fewer, where every segment is a candidate already, and
// shrunk to a ring step too small for the bands to be trusted, where only
// the rings far inside the gap to a segment are left out.
TEST(InterpolationBeyondTheCandidateRings, RasterWhollyOutsideTheContours)
{
    for (const auto& [pieces, scale] : {std::pair{100, 1.0}, std::pair{20, 1.0}, std::pair{100, 1e-62}}) {
        Case c;
        c.name = "raster outside " + std::to_string(pieces) + " pieces a contour, scaled by " +
                 std::to_string(scale);
        c.cellSize = 2.0 * scale;
        c.xMin = 400.0 * scale;
        c.yMin = -300.0 * scale;
        c.nx = 4;
        c.ny = 3;
        addHill(c, pieces, scale);
        const Compared compared = expectSameAsReference(c);
        EXPECT_EQ(compared.count([](const NodeLine& n) { return n.state == 0 && n.firstRing > 200; }), 12);
        EXPECT_EQ(compared.count(isBlank), 0);
        EXPECT_EQ(compared.completed, 12);
    }
}

// Contours through the nodes where 250 points (never cut) lie on one node,
// first in the table, so that they are all of its candidates: its wider
// search meets the pieces that start, end and cross on it.
Case throughABlockedNode(std::mt19937_64& rng, int id)
{
    const Case pieces = throughNodes(rng, id);
    Case c = pieces;
    c.name += ", one node blocked by points";
    c.segments.clear();
    const double x = pieces.xMin + (id % 7) * pieces.cellSize;
    const double y = pieces.yMin + (id / 7 % 7) * pieces.cellSize;
    for (int p = 0; p < 250; ++p)
        c.segments.push_back({5.0 * (p % 3), x, y, x, y});
    c.segments.insert(c.segments.end(), pieces.segments.begin(), pieces.segments.end());
    return c;
}

// A row of 12 nodes among 260 points (never cut), which are all of their
// candidates: every node is left open, and the wider searches of the row
// follow one another. Contours of several heights at distances from 104 to
// 150, beyond the first search's 200 rings, cross the row's surroundings,
// so that the first contour changes height along it; pieces shorter than
// a ring step lie here and there, cut by the rings of some nodes and
// slipping between those of their neighbours; and a long contour farther
// away, 160 to 200, is what the nodes that miss them reach for.
Case rowAmongPoints(std::mt19937_64& rng, const std::string& name)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = name;
    c.cellSize = 1.0;
    c.nx = 12;
    c.ny = 1;
    for (int p = 0; p < 260; ++p) {
        const double x = -3.0 + 17.0 * u(rng);
        const double y = -4.0 + 8.0 * u(rng);
        c.segments.push_back({5.0, x, y, x, y});
    }
    return c;
}

Case openRow(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c = rowAmongPoints(rng, "open row " + std::to_string(id));
    const double heights[] = {10.0, 20.0, 30.0};
    for (int k = 0; k < 2 + id % 3; ++k) {
        const double angle = 2 * pi * u(rng);
        const double offset = 104.0 + 46.0 * u(rng);
        addWavyLine(c.segments, heights[(k + id) % 3], offset, 0.3 * u(rng), 5.5, 0.0, angle, -150.0, 150.0,
                    30 + static_cast<int>(30 * u(rng)));
    }
    for (int k = 0; k < 3 + id % 5; ++k) {
        const double angle = 2 * pi * u(rng);
        const double distance = 104.0 + 40.0 * u(rng);
        const double x = 5.5 + distance * std::cos(angle);
        const double y = distance * std::sin(angle);
        const double length = 0.05 + 0.3 * u(rng);
        const double turn = 3 * angle;
        c.segments.push_back(
            {heights[k % 3], x, y, x + length * std::cos(turn), y + length * std::sin(turn)});
    }
    const double far = 160.0 + 40.0 * u(rng);
    c.segments.push_back({40.0, -400.0, far, 400.0, far + u(rng)});
    return c;
}

TEST(InterpolationBeyondTheCandidateRings, OpenNodesOneAfterAnother)
{
    EXPECT_GT(runCases(openRow, 24, 21), 200);

    // The first contour changes height along the row: 10 at x = -100 for
    // the western nodes, 20 at x = 111 for the eastern ones, and for the
    // middle ones each is the other's second contour, ahead of 30 at y = 108.
    std::mt19937_64 rng(22);
    Case c = rowAmongPoints(rng, "open row, first contour changing height");
    for (int k = 0; k < 40; ++k) {
        const double y = -200.0 + 10.0 * k;
        c.segments.push_back({10.0, -100.0, y, -100.0, y + 10.0});
        c.segments.push_back({20.0, 111.0, y, 111.0, y + 10.0});
        c.segments.push_back({30.0, y + 5.5, 108.0, y + 15.5, 108.0});
    }
    const Compared compared = expectSameAsReference(c);
    const auto bracketedBy = [&compared](double first, double second) {
        return compared.count(
            [=](const NodeLine& n) { return n.firstHeight == first && n.secondHeight == second; });
    };
    EXPECT_GT(bracketedBy(10.0, 20.0), 0);
    EXPECT_GT(bracketedBy(20.0, 10.0), 0);
}

TEST(InterpolationBeyondTheCandidateRings, RingsTouchingPiecesFarAway)
{
    const auto straight = [](std::mt19937_64& rng, int id) { return fromAfar(straightPieces(rng, id)); };
    const auto lattices = [](std::mt19937_64& rng, int id) { return fromAfar(lattice(rng, 231 + id)); };
    EXPECT_GT(runCases(straight, 20, 18), 100);
    EXPECT_GT(runCases(lattices, 6, 19), 30);
}

TEST(InterpolationBeyondTheCandidateRings, WiderSearchThroughANode)
{
    EXPECT_GT(runCases(throughABlockedNode, 40, 20), 20);
}

// One contour only: whatever the rings, no second contour is there.
TEST(InterpolationBeyondTheCandidateRings, SingleContourLeavesEveryNodeBlank)
{
    for (const int pieces : {300, 40}) {
        Case c;
        c.name = "single contour of " + std::to_string(pieces) + " pieces";
        c.cellSize = 5.0;
        c.xMin = -60.0;
        c.yMin = -20.0;
        c.nx = 6;
        c.ny = 3;
        addPolygon(c.segments, 50.0, 0.0, 0.0, 30.0, pieces, 0.2);
        Case far = c;
        far.name += ", nodes 400 away";
        far.xMin = 400.0;
        for (const Case& which : {c, far}) {
            const Compared compared = expectSameAsReference(which);
            EXPECT_EQ(compared.count([](const NodeLine& n) { return n.state == 1; }), 18);
            EXPECT_EQ(compared.count(isBlank), 18);
            EXPECT_EQ(compared.completed, 0);
        }
    }
}

// A first contour farther than the largest distance, or a second farther
// than 1.5 times it, gives no height; the line keeps the rings. The first
// contour lies 2.5 away, the second 3, 7.5 or 600.5 (rings of 0.5).
TEST(InterpolationBeyondTheCandidateRings, LargestDistanceOnBothSides)
{
    struct LimitCase
    {
        double secondY;
        double maxDistance;
        const char* line;
    };
    const LimitCase cases[] = {
        {-2.75, noLimit, "0,0,5,100,2,6,90,95.4545\n"},
        {-2.75, 2.5, "0,0,5,100,2,6,90,95.4545\n"}, // first contour at the distance
        {-2.75, 2.4, "0,0,5,100,2,6,90,nan\n"},     // first contour beyond it
        {-7.25, 5.0, "0,0,5,100,2,15,90,97.5\n"},   // second at 1.5 times it
        {-7.25, 4.99, "0,0,5,100,2,15,90,nan\n"},   // second beyond
        {-600.25, 401.0, "0,0,5,100,1,1201,90,99.9585\n"},
        // The wider search goes as far as the ring that passes 1.5 times the
        // distance, 1201 here, and no farther.
        {-600.25, 400.25, "0,0,5,100,1,1201,90,nan\n"},
        {-600.25, 399.0, "0,0,5,100,1,0,nan,nan\n"},
    };
    for (const LimitCase& l : cases) {
        const Compared compared = expectSameAsReference(betweenTwoLines(l.secondY, l.maxDistance));
        EXPECT_EQ(compared.lines, l.line) << "largest distance " << l.maxDistance;
        const bool completedBeyond = l.secondY < -300.0 && compared.count(isBlank) == 0;
        EXPECT_EQ(compared.completed, completedBeyond ? 1 : 0);
    }
}

// Largest distances that leave some nodes their heights and take them from
// others, on grids whose contours lie within the candidates' rings and
// beyond them.
TEST(InterpolationBeyondTheCandidateRings, LargestDistanceOverGrids)
{
    int32_t blank = 0;
    int32_t withHeight = 0;
    const auto tally = [&](const Compared& compared) {
        blank += compared.count(isBlank);
        withHeight += compared.count([](const NodeLine& n) { return !isBlank(n); });
    };
    for (const double limit : {30.0, 50.0, 57.0, 90.0})
        tally(expectSameAsReference(valleyFloor(0.5, limit)));
    tally(expectSameAsReference(valleyFloor(0.2, 57.0)));
    std::mt19937_64 rng(17);
    for (int id = 0; id < 12; ++id) {
        Case c = id % 2 == 0 ? nestedPolygons(rng, id) : manyPiecedRing(rng, id);
        c.maxDistance = c.cellSize * (0.5 + id % 5);
        c.name += ", largest distance " + std::to_string(c.maxDistance);
        tally(expectSameAsReference(c));
    }
    EXPECT_GT(blank, 100);
    EXPECT_GT(withHeight, 100);
}

// Ring numbers near the largest a 32-bit sum of two of them holds (steps of
// 5e-7, a second contour 500 away): far too many rings for the plain
// procedure, so the lines are checked by hand. Beyond that ring count the
// node stays without a second contour.
TEST(InterpolationBeyondTheCandidateRings, RingNumbersNearTheLargest)
{
    struct HugeCase
    {
        double secondY;
        const char* line;
    };
    // 500.0001 / 5e-7 = 1000000200 rings, half a ring short of the line.
    for (const HugeCase& h : {HugeCase{-500.00010025, "0,0,5,100,1,1000000201,90,100\n"},
                              HugeCase{-600.0, "0,0,5,100,1,0,nan,nan\n"}}) {
        const Case c = betweenTwoLines(h.secondY, noLimit, 1e-6);
        const Table t(c.segments);
        const double x = 0.0;
        const double y = 0.0;
        sel_attrib_points fast;
        fast.setRaster(&x, &y, 1);
        fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                             t.x2.data(), t.y2.data(), 10.0);
        fast.setBuffer(c.cellSize);
        std::ostringstream lines;
        fast.setDiagnosticStream(&lines);
        fast.select_and_set();
        EXPECT_EQ(lines.str(), h.line);
    }
}

// Many blocks of nodes in flight at once on several threads, and a stop in
// the middle: the lines, the progress calls, the heights, the states and
// the count of completed nodes are those of one thread, node for node, and
// the nodes after the block where the run stopped stay blank, however far
// the threads had got beyond it.
namespace {
struct BlockRun
{
    std::string lines;
    std::vector<int32_t> progress;
    std::vector<double> heights;
    std::vector<int8_t> states;
    int32_t completed = 0;
};

BlockRun runInBlocks(const Case& c, int32_t threads, int32_t stopAt,
                     InterpolationMethod method = InterpolationMethod::rings)
{
    const std::vector<double> x = c.nodeX();
    const std::vector<double> y = c.nodeY();
    const Table t(c.segments);
    sel_attrib_points fast;
    fast.setRaster(x.data(), y.data(), static_cast<int32_t>(x.size()));
    fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                         t.x2.data(), t.y2.data(), 10.0);
    fast.setBuffer(c.cellSize);
    fast.setThreads(threads);
    fast.setMethod(method);
    std::ostringstream lines;
    fast.setDiagnosticStream(&lines);
    BlockRun run;
    fast.setProgressHook([&](int32_t done) { run.progress.push_back(done); });
    fast.setStopCheck([&] { return stopAt > 0 && !run.progress.empty() && run.progress.back() >= stopAt; });
    fast.select_and_set();
    run.lines = lines.str();
    run.heights = fast.getRasterZ();
    run.states = fast.getRasterStates();
    run.completed = fast.countCompletedNodes();
    return run;
}
} // namespace

TEST(InterpolationEquivalence, ThreadsGiveOneThreadsRunAlsoWhenStoppedMidway)
{
    // 128 nodes a row, 1,250 rows: nine blocks of rows and a little one.
    Case c;
    c.name = "many blocks";
    c.cellSize = 1.0;
    c.nx = 128;
    c.ny = 1250;
    for (int r = 1; r <= 9; ++r)
        addPolygon(c.segments, 100.0 + 10.0 * r, 64.0, 625.0, 70.0 * r, 40);
    // A small valley floor of many pieces inside the first contour: the
    // nodes around its centre are completed by the search over every
    // segment.
    addPolygon(c.segments, 90.0, 64.0, 625.0, 20.0, 300);
    const int32_t nodes = c.nx * c.ny;
    const BlockRun whole = runInBlocks(c, 1, 0);
    ASSERT_EQ(whole.progress.size(), static_cast<size_t>(nodes));
    ASSERT_GT(whole.completed, 0);
    const int32_t stopAt = 70000; // the valley's nodes straddle the end of its block
    const BlockRun stopped = runInBlocks(c, 1, stopAt);
    // A stop ends the run after the block of rows holding the node.
    const int32_t reached = static_cast<int32_t>(stopped.progress.size());
    ASSERT_GE(reached, stopAt);
    ASSERT_LT(reached, nodes);
    for (int32_t k = 0; k < nodes; ++k) {
        if (k < reached) {
            ASSERT_TRUE(sameBits({stopped.heights[k]}, {whole.heights[k]})) << "node " << k;
            ASSERT_EQ(stopped.states[k], whole.states[k]) << "node " << k;
        } else {
            ASSERT_TRUE(std::isnan(stopped.heights[k])) << "node " << k;
            ASSERT_EQ(stopped.states[k], 0) << "node " << k;
        }
    }
    EXPECT_EQ(stopped.lines, whole.lines.substr(0, stopped.lines.size()));
    EXPECT_GT(stopped.completed, 0);
    EXPECT_LT(stopped.completed, whole.completed);
    // Six threads, the blocks after the stop's in flight as it comes.
    const BlockRun many = runInBlocks(c, 6, stopAt);
    EXPECT_EQ(many.progress, stopped.progress);
    EXPECT_EQ(many.lines, stopped.lines);
    EXPECT_TRUE(sameBits(many.heights, stopped.heights));
    EXPECT_EQ(many.states, stopped.states);
    EXPECT_EQ(many.completed, stopped.completed);

    // The distance method goes through the same squares and blocks.
    const BlockRun oneByDistance = runInBlocks(c, 1, stopAt, InterpolationMethod::distance);
    const BlockRun manyByDistance = runInBlocks(c, 6, stopAt, InterpolationMethod::distance);
    EXPECT_EQ(oneByDistance.progress, stopped.progress);
    EXPECT_NE(oneByDistance.lines, stopped.lines);
    EXPECT_EQ(manyByDistance.progress, oneByDistance.progress);
    EXPECT_EQ(manyByDistance.lines, oneByDistance.lines);
    EXPECT_TRUE(sameBits(manyByDistance.heights, oneByDistance.heights));
    EXPECT_EQ(manyByDistance.states, oneByDistance.states);
}
