// HeightArraySink: a grid kept in an array of the caller's instead of a
// file: rows * columns heights, row-major from the south, x fastest, NaN
// for a blank node. The array must hold the whole grid; it is not owned.
#ifndef VELMORA_SINKS_HEIGHTARRAYSINK_H
#define VELMORA_SINKS_HEIGHTARRAYSINK_H

#include <algorithm>
#include <cstddef>

#include "sinks/GridSink.h"

class HeightArraySink : public GridSink
{
public:
    HeightArraySink(double* heights, size_t capacity) : heights(heights), capacity(capacity) {}

    bool open(const Shape& shape) override
    {
        columns = static_cast<size_t>(shape.columns);
        if (columns * static_cast<size_t>(shape.rows) <= capacity)
            return true;
        reason = wxString::Format("the array holds %zu heights, and the grid has %zu nodes", capacity,
                                  columns * static_cast<size_t>(shape.rows));
        return false;
    }
    bool writeRows(int32_t firstRow, int32_t rowCount, const double* rows) override
    {
        const size_t count = static_cast<size_t>(rowCount) * columns;
        std::copy_n(rows, count, heights + static_cast<size_t>(firstRow) * columns);
        return true;
    }
    bool commit() override { return true; }
    wxString error() const override { return reason; }

private:
    double* heights;
    size_t capacity;
    size_t columns = 0;
    wxString reason;
};

#endif
