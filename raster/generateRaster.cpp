#include "raster/generateRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Whole nodes that fit between lo and hi at the given spacing. The
// difference and the quotient are formed in extended precision and
// truncated without being rounded to double first: an extent of 10 with
// spacing 0.1 gives 99, because 0.1 is stored a little above a tenth.
long double nodeQuotient(double lo, double hi, double spacing)
{
    const long double extent = static_cast<long double>(hi) - static_cast<long double>(lo);
    return extent / static_cast<long double>(spacing);
}

} // namespace

void generateRaster::setXLL(double value) { xLL = value; }
void generateRaster::setYLL(double value) { yLL = value; }
void generateRaster::setXUR(double value) { xUR = value; }
void generateRaster::setYUR(double value) { yUR = value; }
void generateRaster::setDist(double value) { cellSize = value; }

int32_t generateRaster::setDimensions(double& cellSizeOut)
{
    if (xUR > xLL) {
        xMin = xLL;
        xMax = xUR;
    } else {
        xMin = xUR;
        xMax = xLL;
    }
    if (yUR > yLL) {
        yMin = yLL;
        yMax = yUR;
    } else {
        yMin = yUR;
        yMax = yLL;
    }
    cellSizeOut = cellSize;
    nx = 0;
    ny = 0;
    refusal.clear();

    if (!std::isfinite(cellSize) || cellSize <= 0.0) {
        refusal = "The raster width must be a positive number.";
        return 0;
    }
    if (!std::isfinite(xMin) || !std::isfinite(xMax) || !std::isfinite(yMin) || !std::isfinite(yMax)) {
        refusal = "The raster corners must be finite numbers.";
        return 0;
    }

    const long double columns = std::trunc(nodeQuotient(xMin, xMax, cellSize));
    const long double rows = std::trunc(nodeQuotient(yMin, yMax, cellSize));
    constexpr long double maxCount = std::numeric_limits<int32_t>::max();
    if (columns == 0 || rows == 0) {
        refusal = "The raster gives no grid node: it must be at least one raster width "
                  "wide and high.";
        return 0;
    }
    if (columns > maxCount || rows > maxCount || columns * rows > maxCount) {
        refusal = "The raster has too many grid nodes: make it smaller or the raster "
                  "width larger.";
        return 0;
    }
    nx = static_cast<int32_t>(columns);
    ny = static_cast<int32_t>(rows);
    return nx * ny;
}

void generateRaster::getRasterPoints(double* x, double* y, int32_t n)
{
    if (!isUsable() || nx <= 0 || ny <= 0 || n <= 0)
        return;
    const int64_t count = std::min<int64_t>(n, static_cast<int64_t>(nx) * ny);
    const long double spacing = cellSize;
    int64_t k = 0;
    for (int32_t i = 0; i < ny && k < count; ++i) {
        const double rowY = static_cast<double>(yMin + i * spacing);
        for (int32_t j = 0; j < nx && k < count; ++j, ++k) {
            x[k] = static_cast<double>(xMin + j * spacing);
            y[k] = rowY;
        }
    }
}
