// SegmentCells: the segments of the table binned into a uniform grid of
// square cells by their boxes, each segment in every cell its box meets,
// so that the segments that can come within a distance of a rectangle are
// found from the cells around it. The grid spans the boxes but the few
// outermost on each side, so that a stray vertex far from the rest does not
// blow the cells up; what lies beyond it is binned into its border cells.
// Segments whose box spans many cells are kept aside: every query takes
// them. A table with a coordinate that is not finite keeps every segment
// aside.
//
// The table is not copied: its columns must outlive the cells.
#ifndef VELMORA_INTERP_DISTANCE_SEGMENTCELLS_H
#define VELMORA_INTERP_DISTANCE_SEGMENTCELLS_H

#include <cstdint>
#include <vector>

namespace distance {

struct Box
{
    double xMin, yMin, xMax, yMax;

    bool meets(const Box& other) const
    {
        return !(xMax < other.xMin || other.xMax < xMin || yMax < other.yMin || other.yMax < yMin);
    }
};

class SegmentCells
{
public:
    SegmentCells(const double* x1, const double* y1, const double* x2, const double* y2, int32_t n);

    // Calls visit(segment) for every segment whose box may meet `area`,
    // some more than once, and every segment kept aside.
    template <typename Visit> void forEachNear(const Box& area, Visit&& visit) const
    {
        for (const int32_t s : aside)
            visit(s);
        if (columns == 0)
            return;
        int64_t c0, c1, r0, r1;
        cellRange(area, c0, c1, r0, r1);
        for (int64_t row = r0; row <= r1; ++row) {
            const int64_t base = row * columns;
            for (int32_t e = cellStart[base + c0]; e < cellStart[base + c1 + 1]; ++e)
                visit(entries[e]);
        }
    }

    // The box of segment s.
    Box boxOf(int32_t s) const;
    // The largest magnitude of any coordinate in the table.
    double largestCoordinate() const { return largest; }
    int32_t asideCount() const { return static_cast<int32_t>(aside.size()); }
    // The grid's extent and the side of its cells.
    const Box& extent() const { return grid; }
    double cell() const { return cellSize; }

private:
    void chooseGrid(const std::vector<Box>& boxes);
    void cellRange(const Box& area, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) const;
    int64_t columnOf(double x) const;
    int64_t rowOf(double y) const;

    const double* x1;
    const double* y1;
    const double* x2;
    const double* y2;
    int32_t n;
    double largest = 0.0;
    Box grid{0.0, 0.0, 0.0, 0.0};
    double cellSize = 1.0;
    int64_t columns = 0;
    int64_t rows = 0;
    // Cell by cell, row after row: the segments of cell k are
    // entries[cellStart[k] .. cellStart[k + 1]). Rows of cells are
    // contiguous, so a run of cells in a row is one range.
    std::vector<int32_t> cellStart;
    std::vector<int32_t> entries;
    std::vector<int32_t> aside;
};

} // namespace distance

#endif
