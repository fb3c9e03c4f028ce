// SegmentTable: the contour segments a job interpolates between, as six
// columns of equal length. Segment j joins two consecutive points of one
// contour; the columns hand .data() to the interfaces that take raw arrays.
#ifndef VELMORA_INTERP_SEGMENTTABLE_H
#define VELMORA_INTERP_SEGMENTTABLE_H

#include <cstdint>
#include <vector>

struct SegmentTable
{
    std::vector<int32_t> segHeightIndex; // index into the ascending height levels
    std::vector<double> segHeight;
    std::vector<double> segX1;
    std::vector<double> segY1;
    std::vector<double> segX2;
    std::vector<double> segY2;

    int32_t nSegments() const { return static_cast<int32_t>(segHeight.size()); }

    void clear()
    {
        // Swapping with empty vectors gives the memory back, which clear() would keep.
        *this = SegmentTable();
    }
};

// The same columns as the searches read them: n rows, not owned.
struct SegmentColumns
{
    const double* x1;
    const double* y1;
    const double* x2;
    const double* y2;
    const double* height;
    const int32_t* heightIndex;
    int32_t n;
};

#endif
