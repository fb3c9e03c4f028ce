// GridShape: where the nodes of a grid lie: columns x rows nodes cellSize
// apart along x and ySpacing() apart along y, row 0 the southern one, node
// (column, row) at (xFirst + column * cellSize, yFirst + row * ySpacing()). Heights that go with a grid are
// row-major in the same order (south first, x fastest), NaN for a node
// without a height. The one shape of a grid inside the library; the public
// API has velmora::RasterLayout.
#ifndef VELMORA_SINKS_GRIDSHAPE_H
#define VELMORA_SINKS_GRIDSHAPE_H

#include <array>
#include <cstdint>

struct GridShape
{
    int32_t columns = 0;
    int32_t rows = 0;
    double xFirst = 0.0; // the south-west node
    double yFirst = 0.0;
    double cellSize = 0.0; // the spacing along x
    // The spacing along y for cells that are not square; 0: cellSize.
    double cellHeight = 0.0;
    // The north-east node as the raster placed it: from the raster's own
    // corner in extended precision, which a window's first node plus a
    // multiple of the cell size can miss by a rounding. The Surfer grid's
    // header holds it; the GDAL rasters need only the first node.
    double xLast = 0.0;
    double yLast = 0.0;

    double ySpacing() const { return cellHeight > 0.0 ? cellHeight : cellSize; }
};

// GDAL's six-number geotransform: the origin half a cell west of the
// western nodes and half a cell north of the northern ones, so that each
// node lies at the centre of its pixel; north up.
inline std::array<double, 6> nodeCentredTransform(const GridShape& grid)
{
    const double cellHeight = grid.ySpacing();
    const double yLast = grid.yFirst + static_cast<double>(grid.rows - 1) * cellHeight;
    return {grid.xFirst - grid.cellSize / 2.0, grid.cellSize, 0.0,
            yLast + cellHeight / 2.0,          0.0,           -cellHeight};
}

#endif
