// GridGeometry: where the nodes of a finished grid lie. Node (row, column)
// lies at (xFirst + column * cellSize, yFirst + row * cellSize); row 0 is the
// southern row, as in the node arrays of the raster subsystem. Heights that
// go with a grid are row-major in the same order (south first, x fastest),
// NaN for a node without a height.
#ifndef VELMORA_GIS_GRIDGEOMETRY_H
#define VELMORA_GIS_GRIDGEOMETRY_H

#include <array>
#include <cstdint>

struct GridGeometry
{
    int32_t columns = 0;
    int32_t rows = 0;
    double xFirst = 0.0; // the south-west node
    double yFirst = 0.0;
    double cellSize = 0.0;
};

namespace gis {

// GDAL's six-number geotransform: the origin half a cell west of the
// western nodes and half a cell north of the northern ones, so that each
// node lies at the centre of its pixel; north up.
inline std::array<double, 6> nodeCentredTransform(const GridGeometry& grid)
{
    const double half = grid.cellSize / 2.0;
    const double yLast = grid.yFirst + static_cast<double>(grid.rows - 1) * grid.cellSize;
    return {grid.xFirst - half, grid.cellSize, 0.0, yLast + half, 0.0, -grid.cellSize};
}

} // namespace gis

#endif
