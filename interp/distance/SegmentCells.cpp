#include "interp/distance/SegmentCells.h"

#include <algorithm>
#include <cmath>

namespace distance {

namespace {

// A segment whose box spans more cells than this along either axis is kept
// aside rather than entered in each of them.
constexpr int64_t widestSegment = 16;
// Boxes left out of the grid's extent on each side, per thousand.
constexpr int64_t outermostPerThousand = 1;

bool finite(const Box& b)
{
    return std::isfinite(b.xMin) && std::isfinite(b.yMin) && std::isfinite(b.xMax) && std::isfinite(b.yMax);
}

// The value that `rank` values of `values` lie below (nth_element on a copy).
double valueAtRank(std::vector<double> values, int64_t rank)
{
    std::nth_element(values.begin(), values.begin() + rank, values.end());
    return values[static_cast<size_t>(rank)];
}

} // namespace

SegmentCells::SegmentCells(const double* x1, const double* y1, const double* x2, const double* y2, int32_t n)
    : x1(x1), y1(y1), x2(x2), y2(y2), n(std::max(n, 0))
{
    std::vector<Box> boxes(static_cast<size_t>(this->n));
    bool allFinite = true;
    for (int32_t s = 0; s < this->n; ++s) {
        boxes[s] = boxOf(s);
        allFinite = allFinite && finite(boxes[s]);
        largest = std::max({largest, std::fabs(x1[s]), std::fabs(y1[s]), std::fabs(x2[s]), std::fabs(y2[s])});
    }
    if (!allFinite || this->n == 0) {
        for (int32_t s = 0; s < this->n; ++s)
            aside.push_back(s);
        return;
    }
    chooseGrid(boxes);
    // Two passes: count the entries of each cell, then place them.
    std::vector<int32_t> counts(static_cast<size_t>(columns * rows) + 1, 0);
    std::vector<char> kept(boxes.size(), 0);
    for (int32_t s = 0; s < this->n; ++s) {
        int64_t c0, c1, r0, r1;
        const Box& b = boxes[s];
        cellRange(b, c0, c1, r0, r1);
        if (c1 - c0 >= widestSegment || r1 - r0 >= widestSegment) {
            aside.push_back(s);
            continue;
        }
        kept[s] = 1;
        for (int64_t row = r0; row <= r1; ++row)
            for (int64_t column = c0; column <= c1; ++column)
                ++counts[row * columns + column];
    }
    cellStart.assign(counts.size(), 0);
    for (size_t k = 1; k < counts.size(); ++k)
        cellStart[k] = cellStart[k - 1] + counts[k - 1];
    entries.resize(static_cast<size_t>(cellStart.back()));
    std::vector<int32_t> next(cellStart.begin(), cellStart.end() - 1);
    for (int32_t s = 0; s < this->n; ++s) {
        if (!kept[s])
            continue;
        int64_t c0, c1, r0, r1;
        cellRange(boxes[s], c0, c1, r0, r1);
        for (int64_t row = r0; row <= r1; ++row)
            for (int64_t column = c0; column <= c1; ++column)
                entries[next[row * columns + column]++] = s;
    }
}

Box SegmentCells::boxOf(int32_t s) const
{
    return {std::min(x1[s], x2[s]), std::min(y1[s], y2[s]), std::max(x1[s], x2[s]), std::max(y1[s], y2[s])};
}

// The grid spans the boxes but the outermost few on each side; its cells
// hold about two segments each where the segments spread evenly, and are
// no smaller than the typical segment, so that most segments meet one to
// four cells.
void SegmentCells::chooseGrid(const std::vector<Box>& boxes)
{
    const int64_t count = static_cast<int64_t>(boxes.size());
    const int64_t skip = count * outermostPerThousand / 1000;
    std::vector<double> values(boxes.size());
    const auto extreme = [&](auto field, int64_t rank) {
        for (size_t i = 0; i < boxes.size(); ++i)
            values[i] = field(boxes[i]);
        return valueAtRank(values, rank);
    };
    grid.xMin = extreme([](const Box& b) { return b.xMin; }, skip);
    grid.yMin = extreme([](const Box& b) { return b.yMin; }, skip);
    grid.xMax = extreme([](const Box& b) { return b.xMax; }, count - 1 - skip);
    grid.yMax = extreme([](const Box& b) { return b.yMax; }, count - 1 - skip);
    for (size_t i = 0; i < boxes.size(); ++i)
        values[i] = std::max(boxes[i].xMax - boxes[i].xMin, boxes[i].yMax - boxes[i].yMin);
    const double typicalSide = valueAtRank(values, count / 2);
    const double width = grid.xMax - grid.xMin;
    const double height = grid.yMax - grid.yMin;
    const double evenSpread = std::sqrt(width * height / std::max<int64_t>(1, count / 2));
    cellSize = std::max(evenSpread, typicalSide);
    // Degenerate extents (all segments on one line or point) and sizes that
    // would make too many cells fall back to cells as large as the extent.
    const double side = std::max(width, height);
    if (!(cellSize > 0.0) || !std::isfinite(cellSize) || side / cellSize > 1 << 14)
        cellSize = side > 0.0 ? side / 64 : 1.0;
    if (!(cellSize > 0.0) || !std::isfinite(cellSize))
        cellSize = 1.0;
    columns = std::clamp<int64_t>(static_cast<int64_t>(width / cellSize) + 1, 1, 1 << 14);
    rows = std::clamp<int64_t>(static_cast<int64_t>(height / cellSize) + 1, 1, 1 << 14);
}

namespace {

// The cell of a coordinate along one axis: monotone in the coordinate, and
// clamped to the grid, so that anything beyond it falls in a border cell.
int64_t cellAlong(double v, double lo, double cellSize, int64_t cells)
{
    const double q = std::floor((v - lo) / cellSize);
    if (!(q > 0.0))
        return 0;
    if (q >= static_cast<double>(cells - 1))
        return cells - 1;
    return static_cast<int64_t>(q);
}

} // namespace

int64_t SegmentCells::columnOf(double x) const
{
    return cellAlong(x, grid.xMin, cellSize, columns);
}

int64_t SegmentCells::rowOf(double y) const
{
    return cellAlong(y, grid.yMin, cellSize, rows);
}

// The cells an area meets, those beyond the grid being its border cells.
// Cells are found by one monotone rule for the segments' boxes and for the
// areas asked about, so a box and an area that meet share a cell whatever
// the rounding. An area that is not a number meets every cell.
void SegmentCells::cellRange(const Box& area, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) const
{
    if (std::isnan(area.xMin) || std::isnan(area.xMax) || std::isnan(area.yMin) || std::isnan(area.yMax)) {
        c0 = r0 = 0;
        c1 = columns - 1;
        r1 = rows - 1;
        return;
    }
    c0 = columnOf(area.xMin);
    c1 = columnOf(area.xMax);
    r0 = rowOf(area.yMin);
    r1 = rowOf(area.yMax);
}

} // namespace distance
