// Jobs hand the interpolator the nodes of a raster in parts: a window of
// it, or blocks of rows, each part to its own interpolator. The squares of
// nodes that share their gathered segments then start wherever a part
// starts, parts may be one row or one column wide, and nothing learnt from
// the nodes before carries over. Whatever the parts, every node must come
// out as the plain procedure gives it, also where thousands of segments lie
// around the nodes and many of them need their exact list of 250.
#include "NodeComparison.h"

#include "lines/getLines.h"
#include "raster/generateRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace nodecomparison;

namespace {

constexpr double pi = 3.14159265358979323846;

struct RasterSpan
{
    double xMin, yMin, xMax, yMax, cellSize;
};

// A part of the raster: a window of it (0 columns: the whole raster), run
// in blocks of `blockRows` rows, each block by its own interpolator.
struct Part
{
    std::string name;
    int32_t column, row, columns, rows;
    int32_t blockRows;
};

// Runs every part as a job would, block by block, and the plain procedure
// over the same nodes; compares them node by node.
void expectPartsAsPlainProcedure(const SegmentTable& table, const RasterSpan& span,
                                 const std::vector<Part>& parts)
{
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        generateRaster raster;
        raster.setXLL(span.xMin);
        raster.setYLL(span.yMin);
        raster.setXUR(span.xMax);
        raster.setYUR(span.yMax);
        raster.setDist(span.cellSize);
        if (part.columns > 0)
            raster.setWindow(part.column, part.row, part.columns, part.rows);
        double cellSize = 0.0;
        ASSERT_GT(raster.setDimensions(cellSize), 0) << raster.getRefusal().ToStdString();
        const int32_t columns = raster.getNumberColumns();
        const int32_t rows = raster.getNumberRows();
        Nodes partNodes;
        Results fast;
        for (int32_t first = 0; first < rows; first += part.blockRows) {
            const int32_t blockRows = std::min(part.blockRows, rows - first);
            Nodes block;
            block.x.resize(static_cast<size_t>(blockRows) * columns);
            block.y.resize(block.x.size());
            raster.getRasterRows(first, blockRows, block.x.data(), block.y.data());
            fast.append(runFast(table, block, cellSize));
            partNodes.append(block);
        }
        expectSameNodes(fast, runReference(table, partNodes, cellSize));
    }
}

// Closed contours around (cx, cy), `rings` of them `spacing` apart, each
// cut into pieces about `pieceLength` long; heights climb inwards (a hill)
// or fall (a hollow).
void addHill(std::vector<Segment>& out, double cx, double cy, int rings, double spacing, double pieceLength,
             double sign, double turn)
{
    for (int r = 1; r <= rings; ++r) {
        const double radius = spacing * r + 0.37 * spacing;
        const int pieces = static_cast<int>(2 * pi * radius / pieceLength) + 3;
        const double height = 500.0 + sign * 10.0 * (rings - r + 1);
        for (int k = 0; k < pieces; ++k) {
            const double a = turn * r + 2 * pi * k / pieces;
            const double b = turn * r + 2 * pi * (k + 1) / pieces;
            // A slightly wavy outline, so that no two pieces are alike.
            const double ra = radius * (1.0 + 0.06 * std::sin(3.0 * a + r));
            const double rb = radius * (1.0 + 0.06 * std::sin(3.0 * b + r));
            out.push_back({height, cx + ra * std::cos(a), cy + ra * std::sin(a), cx + rb * std::cos(b),
                           cy + rb * std::sin(b)});
        }
    }
}

// Square contours around (cx, cy), their half sizes `spacing` apart, each
// side cut into pieces `pieceLength` long; heights fall outwards.
void addSquares(std::vector<Segment>& out, double cx, double cy, int squares, double spacing,
                double pieceLength)
{
    for (int q = 1; q <= squares; ++q) {
        const double half = spacing * q;
        const int piecesPerSide = static_cast<int>(std::lround(2 * half / pieceLength));
        const double height = 300.0 - 10.0 * q;
        const double corners[4][4] = {{-1, -1, 1, 0}, {1, -1, 0, 1}, {1, 1, -1, 0}, {-1, 1, 0, -1}};
        for (const auto& [x, y, dx, dy] : corners) {
            for (int p = 0; p < piecesPerSide; ++p) {
                const double xa = cx + x * half + dx * p * pieceLength;
                const double ya = cy + y * half + dy * p * pieceLength;
                out.push_back({height, xa, ya, xa + dx * pieceLength, ya + dy * pieceLength});
            }
        }
    }
}

} // namespace

// Over a raster of 44 x 36 nodes of 2.5 m, far from the origin as map
// coordinates are: hills and hollows of closed contours cut into pieces of
// a few tenths of a cell, and square contours around a node cut into
// pieces half a cell long, whose ends are whole multiples of 1.25 m: some
// 2,600 segments. The 250 nearest segments of a node lie within a few
// cells, so that many nodes need their exact lists out of the segments
// gathered around their square (a few are left open by them), and pieces
// mirrored about the squares' centre lie at equal distances.
TEST(SplitRunEquivalence, WindowsAndBlocksAmongThousandsOfSegments)
{
    const double cell = 2.5;
    const double x0 = 512340.0;
    const double y0 = 4101870.0;
    std::vector<Segment> segments;
    addHill(segments, x0 + 9 * cell, y0 + 9 * cell, 3, 3.0 * cell, 0.15 * cell, 1.0, 0.1);
    addSquares(segments, x0 + 25 * cell, y0 + 10 * cell, 4, 2 * cell, 0.5 * cell);
    addHill(segments, x0 + 29 * cell, y0 + 26 * cell, 5, 1.9 * cell, 0.3 * cell, -1.0, 0.7);
    addHill(segments, x0 + 11 * cell, y0 + 28 * cell, 4, 2.0 * cell, 0.2 * cell, -1.0, 2.1);
    const SegmentTable table(segments);
    ASSERT_GT(table.size(), 2500);

    const RasterSpan span{x0, y0, x0 + 44 * cell, y0 + 36 * cell, cell};
    const std::vector<Part> parts = {
        {"a window in blocks of three rows", 3, 5, 18, 8, 3},
        {"a window around the squares' centre", 21, 8, 7, 5, 5},
        {"one column", 30, 0, 1, 13, 13},
        {"one row", 0, 30, 11, 1, 1},
        {"one node", 37, 28, 1, 1, 1},
        {"the last rows of the raster in blocks of two", 0, 33, 44, 3, 2},
    };
    expectPartsAsPlainProcedure(table, span, parts);
}

namespace {

// The segment table of a contour file, through the line store's steps in
// the order a job takes them; `span` receives the extent of the lines.
SegmentTable readContours(const std::string& path, RasterSpan& span)
{
    getLines lines;
    lines.setFile(wxString::FromUTF8(path));
    lines.getLinesFromFile();
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    lines.findBoundaries();
    span.xMin = lines.getMinX();
    span.yMin = lines.getMinY();
    span.xMax = lines.getMaxX();
    span.yMax = lines.getMaxY();
    lines.getNumberLines();
    lines.getAltiDistance();
    lines.getNumberParts();
    SegmentTable table;
    lines.set_short_Lines(table.heightIndex, table.height, table.x1, table.y1, table.x2, table.y2);
    return table;
}

} // namespace

// The bundled sample (some 5,000 segments) at its 50 m raster over the
// extent of its lines, 120 x 120 nodes: a few windows of it, among them the
// raster's north-east corner at the edge of the lines.
TEST(SplitRunEquivalence, BundledSampleWindows)
{
    RasterSpan span{};
    const SegmentTable table = readContours(VELMORA_SAMPLE_BNA, span);
    ASSERT_GT(table.size(), 5000);
    span.cellSize = 50.0;
    const std::vector<Part> parts = {
        {"a window in blocks of four rows", 37, 52, 13, 6, 4},
        {"one column", 90, 10, 1, 20, 20},
        {"one row", 5, 100, 30, 1, 1},
        {"the north-east corner", 112, 113, 8, 7, 7},
    };
    expectPartsAsPlainProcedure(table, span, parts);
}
