// The fast interpolator (segment index, ring bands, threads) must give the
// very bytes the plain procedure gives: the same diagnostic lines, the same
// heights bit for bit and the same grid file. Hundreds of small generated
// cases, many of them built to sit on the knife's edge of a test: equal
// distances, nodes on vertices and on segments, rings through end points or
// just touching a segment, horizontal and vertical pieces, points, long
// candidate lists, more than a thousand height levels, far-apart heights,
// and nodes that their 250 nearest segments leave open, which are searched
// again with every segment as a candidate.
#include "ReferenceInterpolator.h"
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
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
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
            heightIndex.push_back(s.heightIndex >= 0 ? s.heightIndex
                                                     : static_cast<int32_t>(std::lower_bound(
                                                           levels.begin(), levels.end(), s.height)
                                                                            - levels.begin()));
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
    const std::filesystem::path path = std::filesystem::path(testing::TempDir())
                                       / (std::to_string(::getpid()) + "-" + fileName);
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

// `completed`, when given, receives the number of nodes that the search
// over every segment completed.
void expectSameAsReference(const Case& c, int32_t* completed = nullptr)
{
    SCOPED_TRACE(c.name);
    const std::vector<double> x = c.nodeX();
    const std::vector<double> y = c.nodeY();
    const int32_t nodes = static_cast<int32_t>(x.size());
    const Table t(c.segments);

    ReferenceInterpolator reference;
    reference.setRaster(x.data(), y.data(), nodes);
    reference.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(),
                              t.y1.data(), t.x2.data(), t.y2.data());
    reference.setBuffer(c.cellSize);
    std::ostringstream expectedLines;
    reference.select_and_set(expectedLines);

    sel_attrib_points fast;
    fast.setRaster(x.data(), y.data(), nodes);
    fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(),
                         t.y1.data(), t.x2.data(), t.y2.data(), 10.0);
    fast.setBuffer(c.cellSize);
    std::ostringstream lines;
    fast.setDiagnosticStream(&lines);
    fast.select_and_set();

    ASSERT_EQ(lines.str(), expectedLines.str());
    EXPECT_TRUE(sameBits(fast.getRasterZ(), reference.getRasterZ()));
    // Nodes of their own form no grid to write.
    if (c.ownX.empty()) {
        EXPECT_EQ(gridFile(c, fast.getRasterZ(), "fast.grd"),
                  gridFile(c, reference.getRasterZ(), "reference.grd"));
    }
    EXPECT_EQ(fast.countCompletedNodes(), reference.countCompletedNodes());
    if (completed)
        *completed = reference.countCompletedNodes();
}

constexpr double pi = 3.14159265358979323846;

// A closed contour: a regular polygon of `corners` pieces.
void addPolygon(std::vector<Segment>& out, double height, double cx, double cy, double radius,
                int corners, double turn = 0.0)
{
    for (int k = 0; k < corners; ++k) {
        const double a = turn + 2 * pi * k / corners;
        const double b = turn + 2 * pi * (k + 1) / corners;
        out.push_back({height, cx + radius * std::cos(a), cy + radius * std::sin(a),
                       cx + radius * std::cos(b), cy + radius * std::sin(b)});
    }
}

// An open contour along a wavy line, turned by `angle` about (cx, cy).
void addWavyLine(std::vector<Segment>& out, double height, double offset, double amplitude,
                 double cx, double cy, double angle, double from, double to, int pieces)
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
        addWavyLine(c.segments, 50.0 + 5.0 * k, k * spacing, amplitude, 3.0 * c.cellSize,
                    3.0 * c.cellSize, angle, -40.0, 40.0, 8 + static_cast<int>(30 * u(rng)));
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
    const int count = 20 + id % 300;  // reaches past 250 candidates
    for (int s = 0; s < count; ++s) {
        const double x = where(rng);
        const double y = where(rng);
        const double h = 10.0 * level(rng);
        switch (kind(rng)) {
        case 0:  // horizontal
            c.segments.push_back({h, x, y, x + where(rng) % 5 + 1, y});
            break;
        case 1:  // vertical
            c.segments.push_back({h, x, y, x, y - where(rng) % 5 - 1});
            break;
        case 2:  // a point
            c.segments.push_back({h, x, y, x, y});
            break;
        case 3:  // the same piece again, later in the table
            if (!c.segments.empty()) {
                c.segments.push_back(c.segments[s / 2]);
                break;
            }
            [[fallthrough]];
        default:
            c.segments.push_back({h, x, y, static_cast<double>(where(rng)),
                                  static_cast<double>(where(rng))});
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
    c.cellSize = id % 2 == 0 ? 1.0 : 0.1;  // 0.1: node coordinates not exact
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
        c.segments.push_back({id % 2 == 0 ? static_cast<double>(s) : -static_cast<double>(s), x,
                              y, x + 0.3 * u(rng), y + 0.3 * u(rng)});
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
        c.segments.push_back({heights[s % 8], x + far, y, x + extent * (u(rng) - 0.5),
                              y + extent * (u(rng) - 0.5)});
    }
    return c;
}

// Contours near the reach of the searches: the first search ends at 100
// cell sizes, the second at 150, so nodes meet no contour, or one only.
// Some pieces end exactly on the last ring of a search.
Case atTheReach(std::mt19937_64& rng, int id)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c;
    c.name = "at the reach " + std::to_string(id);
    c.cellSize = 2.0;
    c.nx = 4;
    c.ny = 3;
    const double firstReach = 200.0;  // 200 rings of 1
    const double secondReach = 300.0;
    const double height = id % 2 == 0 ? 10.0 : 20.0 * (id % 3);
    c.segments.push_back({height, firstReach - 5.0 + 10.0 * u(rng), -50.0, firstReach + 2.0, 50.0});
    c.segments.push_back({height + 10.0, secondReach - 3.0 + 6.0 * u(rng), -50.0, secondReach, 50.0});
    const double left = -firstReach - 110.0 * u(rng);  // within the second reach or not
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
    Case c = lattice(rng, 231 + id * 7 % 69);  // 251 to 319 pieces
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
        if (k % 3 == 0)  // vertical, through a column of nodes
            c.segments.push_back({h, x, -20.0, x, 30.0});
        else if (k % 3 == 1)  // slanted, in two pieces meeting on a node's row
            c.segments.insert(c.segments.end(), {{h, x - 2.0, -20.0, x, c.yMin},
                                                 {h, x, c.yMin, x + 2.5, 30.0}});
        else  // a short horizontal piece just above the nodes
            c.segments.push_back({h, x - 1.0, c.yMin + 0.5, x + 1.0, c.yMin + 0.5});
        if (id % 4 == 0 && k % 5 == 4)  // and now and then a second dense patch
            for (int p = 0; p < 260; ++p)
                c.segments.push_back({10.0 * (p % 4), x + (p % 7), 6.0 + p / 7 % 5,
                                      x + (p % 7) + p % 3, 6.0 + p / 7 % 5});
    }
    return c;
}

// A closed contour of several hundred pieces among the nodes, so that the
// 250 nearest segments of many nodes all belong to it, and the next contour
// farther away: outside it (nodes inside get the mirrored height, since
// the line to the outer contour crosses the ring; nodes outside it are
// interpolated), inside it (a small hill or hollow), or now and then beyond
// the reach of the rings, where the nodes stay blank.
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
    case 2:  // a small hill inside the ring
        addPolygon(c.segments, 110.0, cx + 0.2 * radius, cy, 0.3 * radius, 8, u(rng));
        addPolygon(c.segments, 90.0, cx, cy, radius + gap, 30, u(rng));
        break;
    default:  // an open contour along one side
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
// by rank; some pieces pass beyond the reach of the rings.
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
    const double far = id % 6 == 5 ? 140.0 * w : 0.0;  // beyond the 100 cells of the first search
    for (int k = 0; k < pieces; ++k) {
        const double angle = k == 0 && id % 3 == 0 ? 0.0 : k == 1 && id % 3 == 1 ? pi / 2 : pi * u(rng);
        const double mx = (5.0 * u(rng)) * w + far;
        const double my = (4.0 * u(rng)) * w;
        const double half = 500.0 * w;
        Segment piece{20.0 + 10.0 * k, mx - half * std::cos(angle), my - half * std::sin(angle),
                      mx + half * std::cos(angle), my + half * std::sin(angle)};
        if (id % 5 == 2)
            piece.heightIndex = 1 + k / 2;  // pairs of heights under one index
        c.segments.push_back(piece);
        if (id % 4 == 1)  // the same piece again with the end points swapped
            c.segments.push_back({piece.height + 5.0, piece.x2, piece.y2, piece.x1, piece.y1,
                                  piece.heightIndex});
    }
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
        for (const auto [x0, y0, dx, dy] : {std::array<double, 4>{-1, -1, 1, 0}, {1, -1, 0, 1},
                                           {1, 1, -1, 0}, {-1, 1, 0, -1}})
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
        const int direction = (k + id) % 3;  // horizontal, vertical, diagonal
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
        int32_t completed = 0;
        expectSameAsReference(make(rng, id), &completed);
        if (testing::Test::HasFatalFailure())
            break;
        completedNodes += completed;
    }
    return completedNodes;
}
}  // namespace

TEST(InterpolationEquivalence, NestedClosedContours) { runCases(nestedPolygons, 60, 1); }

TEST(InterpolationEquivalence, WavyBandsIncludingHorizontalAndVerticalPieces)
{
    runCases(wavyBands, 60, 2);
}

TEST(InterpolationEquivalence, WholeNumberLatticeWithTiesTouchesAndEndPointCuts)
{
    runCases(lattice, 120, 3);
}

TEST(InterpolationEquivalence, ContoursThroughNodes) { runCases(throughNodes, 40, 4); }

TEST(InterpolationEquivalence, MoreThanAThousandHeightLevels) { runCases(manyLevels, 4, 5); }

TEST(InterpolationEquivalence, ScatteredPiecesWithFarApartHeights) { runCases(scattered, 40, 6); }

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
    for (int k = 0; k < 245; ++k)  // short pieces of a contour across the nodes
        c.segments.push_back({10.0, -8.0 + 0.1 * k, 2.5 + 0.3 * u(rng), -7.9 + 0.1 * k, 2.5 + 0.3 * u(rng)});
    for (int p = 0; p < 6000; ++p) {  // the patch, from 12 units beyond the last node on
        const double x = 20.0 + 3.0 * u(rng);
        const double y = -7.0 + 20.0 * u(rng);
        c.segments.push_back({10.0 * (2 + p % 3), x, y, x + 0.2 * u(rng), y + 0.2 * u(rng)});
    }
    expectSameAsReference(c);
}

TEST(InterpolationEquivalence, HandMadeNodes)
{
    // The straight piece from the node to the second contour (ring 12)
    // crosses a long piece of the first height whose end points lie well
    // beyond the contours met first: extrapolated, state 3.
    Case crossing;
    crossing.name = "crossing piece far from the node";
    crossing.cellSize = 2.0;
    crossing.segments = {{10.0, -3.0, 0.5, 3.0, 0.5},       // first contour, ring 1
                         {20.0, 11.0, 0.0, 15.0, 0.0},      // second contour, ring 12
                         {10.0, 10.5, -4.9, 10.5, 4.9},     // crossed on the way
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
            southward.ownX.insert(southward.ownX.end(), x.begin() + i * grid.nx, x.begin() + (i + 1) * grid.nx);
            southward.ownY.insert(southward.ownY.end(), y.begin() + i * grid.nx, y.begin() + (i + 1) * grid.nx);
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
    fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(),
                         t.y1.data(), t.x2.data(), t.y2.data(), 10.0);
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
