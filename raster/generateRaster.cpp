#include "raster/generateRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Whole nodes that fit between lo and hi at the given cell size. The
// difference and the quotient are formed in extended precision and
// truncated without being rounded to double first: an extent of 10 with
// cell size 0.1 gives 99, because 0.1 is stored a little above a tenth.
long double nodeQuotient(double lo, double hi, double cellSize)
{
    const long double extent = static_cast<long double>(hi) - static_cast<long double>(lo);
    return extent / static_cast<long double>(cellSize);
}

// Coordinate of node `index` along an axis that starts at lo: formed in
// extended precision and rounded to double once, when it is stored.
double nodeCoordinate(double lo, int32_t index, long double cellSize)
{
    return static_cast<double>(lo + index * cellSize);
}

// The gap between a double of the given magnitude and the next larger one.
double unitInTheLastPlace(double magnitude)
{
    magnitude = std::fabs(magnitude);
    if (magnitude < std::numeric_limits<double>::min())
        return std::numeric_limits<double>::denorm_min();
    return std::ldexp(1.0, std::ilogb(magnitude) - (std::numeric_limits<double>::digits - 1));
}

// A node may stray from its ideal place (the first node plus its index
// times the cell size, in extended precision) by rounding to a double. The
// raster is refused only where that stray exceeds a millionth (2^-20) of
// the cell size, or where neighbouring nodes coincide or do not increase:
// there a double cannot place the nodes. Rounding moves a node by at most
// half a unit in the last place of the largest coordinate, so a cell size
// of at least 2^19 such units passes without looking at the nodes one by
// one; a finer one passes where the nodes happen to fall on doubles, as
// whole numbers at 1e12 do with a cell size of 10.
constexpr long double largestStray = 1.0L / 1048576.0L;

bool placesNodes(double lo, int32_t count, double cellSize)
{
    const double largest = std::max(std::fabs(lo), std::fabs(nodeCoordinate(lo, count - 1, cellSize)));
    if (0.5 * unitInTheLastPlace(largest) <= largestStray * cellSize)
        return true;
    double previous = lo;
    for (int32_t index = 0; index < count; ++index) {
        const long double ideal = lo + index * static_cast<long double>(cellSize);
        const double node = nodeCoordinate(lo, index, cellSize);
        if ((index > 0 && !(node > previous)) || std::fabs(node - ideal) > largestStray * cellSize)
            return false;
        previous = node;
    }
    return true;
}

wxString tooFineRefusal(double cellSize, double lo, double hi)
{
    return wxString::Format("The raster width %g is too small for coordinates as large as %g: a "
                            "double number cannot place the grid nodes that finely. Make the "
                            "raster width larger.",
                            cellSize, std::max(std::fabs(lo), std::fabs(hi)));
}

} // namespace

void generateRaster::setXLL(double value)
{
    xLL = value;
}
void generateRaster::setYLL(double value)
{
    yLL = value;
}
void generateRaster::setXUR(double value)
{
    xUR = value;
}
void generateRaster::setYUR(double value)
{
    yUR = value;
}
void generateRaster::setDist(double value)
{
    setDist(value, value);
}
void generateRaster::setDist(double width, double height)
{
    cellSize = width;
    cellHeight = height;
}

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
    if (!windowed)
        windowColumns = windowRows = 0;
    refusal.clear();
    tooManyNodes = false;

    if (!std::isfinite(cellSize) || cellSize <= 0.0 || !std::isfinite(cellHeight) || cellHeight <= 0.0) {
        refusal = "The raster width must be a positive number.";
        return 0;
    }
    if (!std::isfinite(xMin) || !std::isfinite(xMax) || !std::isfinite(yMin) || !std::isfinite(yMax)) {
        refusal = "The raster corners must be finite numbers.";
        return 0;
    }
    if (!std::isfinite(xMax - xMin) || !std::isfinite(yMax - yMin)) {
        refusal = "The raster corners are too large for the extent between them to be a finite "
                  "number. Enter corners nearer to each other.";
        return 0;
    }

    const long double columns = std::trunc(nodeQuotient(xMin, xMax, cellSize));
    const long double rows = std::trunc(nodeQuotient(yMin, yMax, cellHeight));
    constexpr long double maxCount = std::numeric_limits<int32_t>::max();
    if (columns == 0 || rows == 0) {
        refusal = "The raster gives no grid node: it must be at least one raster width "
                  "wide and high.";
        return 0;
    }
    if (columns > maxCount || rows > maxCount || columns * rows > maxCount) {
        refusal = "The raster has too many grid nodes: make it smaller or the raster "
                  "width larger.";
        tooManyNodes = true;
        return 0;
    }
    const auto lastColumn = static_cast<int32_t>(columns) - 1;
    const auto lastRow = static_cast<int32_t>(rows) - 1;
    if (!placesNodes(xMin, lastColumn + 1, cellSize)) {
        refusal = tooFineRefusal(cellSize, xMin, xMax);
        return 0;
    }
    if (!placesNodes(yMin, lastRow + 1, cellHeight)) {
        refusal = tooFineRefusal(cellHeight, yMin, yMax);
        return 0;
    }
    nx = lastColumn + 1;
    ny = lastRow + 1;
    if (!windowed) {
        windowColumn = windowRow = 0;
        windowColumns = nx;
        windowRows = ny;
    } else if (windowColumn < 0 || windowRow < 0 || windowColumns <= 0 || windowRows <= 0 ||
               int64_t(windowColumn) + windowColumns > nx || int64_t(windowRow) + windowRows > ny) {
        refusal = wxString::Format("The window of %d x %d nodes from column %d, row %d does not "
                                   "lie inside the raster of %d x %d nodes.",
                                   int(windowColumns), int(windowRows), int(windowColumn), int(windowRow),
                                   int(nx), int(ny));
        nx = ny = 0;
        windowColumns = windowRows = 0;
        return 0;
    }
    return windowColumns * windowRows;
}

void generateRaster::setWindow(int32_t column, int32_t row, int32_t columns, int32_t rows)
{
    windowed = true;
    windowColumn = column;
    windowRow = row;
    windowColumns = columns;
    windowRows = rows;
}

void generateRaster::getRasterPoints(double* x, double* y, int32_t n)
{
    if (!isUsable() || nx <= 0 || ny <= 0 || n <= 0)
        return;
    const int64_t count = std::min<int64_t>(n, static_cast<int64_t>(windowColumns) * windowRows);
    int64_t k = 0;
    for (int32_t i = windowRow; i < windowRow + windowRows && k < count; ++i) {
        const double rowY = nodeCoordinate(yMin, i, cellHeight);
        for (int32_t j = windowColumn; j < windowColumn + windowColumns && k < count; ++j, ++k) {
            x[k] = nodeCoordinate(xMin, j, cellSize);
            y[k] = rowY;
        }
    }
}

void generateRaster::getRasterRows(int32_t firstRow, int32_t rowCount, double* x, double* y) const
{
    if (!isUsable() || nx <= 0 || ny <= 0)
        return;
    const int32_t first = std::clamp(firstRow, 0, windowRows);
    const int32_t end = std::clamp<int64_t>(int64_t(firstRow) + rowCount, first, windowRows);
    int64_t k = 0;
    for (int32_t i = windowRow + first; i < windowRow + end; ++i) {
        const double rowY = nodeCoordinate(yMin, i, cellHeight);
        for (int32_t j = windowColumn; j < windowColumn + windowColumns; ++j, ++k) {
            x[k] = nodeCoordinate(xMin, j, cellSize);
            y[k] = rowY;
        }
    }
}

void generateRaster::getNode(int32_t column, int32_t row, double& x, double& y) const
{
    x = nodeCoordinate(xMin, windowColumn + column, cellSize);
    y = nodeCoordinate(yMin, windowRow + row, cellHeight);
}
