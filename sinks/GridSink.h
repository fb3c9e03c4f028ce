// GridSink: where a grid goes, row block by row block from the south, so
// that a grid need not be held in memory as a whole. Every grid the
// programs and the library make goes through one: the Surfer ASCII writer,
// the GDAL raster writer, the preview picture, a caller's array.
#ifndef VELMORA_SINKS_GRIDSINK_H
#define VELMORA_SINKS_GRIDSINK_H

#include <cstdint>

#include <wx/string.h>

#include "sinks/GridShape.h"

class GridSink
{
public:
    using Shape = GridShape;

    virtual ~GridSink() = default;
    virtual bool open(const Shape& shape) = 0;
    // Rows firstRow .. firstRow + rowCount - 1, in order from the south:
    // rowCount * columns heights, x fastest, NaN for a node without one.
    virtual bool writeRows(int32_t firstRow, int32_t rowCount, const double* heights) = 0;
    // Replaces the result with the complete grid. A sink destroyed before
    // it was committed leaves the result as it was.
    virtual bool commit() = 0;
    // Why the last step failed, naming the file.
    virtual wxString error() const = 0;
};

#endif
