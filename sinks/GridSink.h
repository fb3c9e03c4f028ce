// GridSink: where a grid goes, row block by row block from the south, so
// that a grid need not be held in memory as a whole. Every grid the
// programs and the library make goes through one: the Surfer ASCII writer,
// the GDAL raster writer, the preview picture, a caller's array.
#ifndef VELMORA_SINKS_GRIDSINK_H
#define VELMORA_SINKS_GRIDSINK_H

#include <cstdint>
#include <functional>

#include <wx/string.h>

#include "sinks/GridShape.h"

class GridSink
{
public:
    using Shape = GridShape;
    // Calls work(0) .. work(count - 1), perhaps several at once on other
    // threads, and returns when all are done.
    using Parallel = std::function<void(int32_t count, const std::function<void(int32_t)>& work)>;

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
    // Threads the sink may share out the preparing of its rows on (their
    // text, for instance) until it is given an empty one; the file stays
    // the same byte for byte. By default a sink works on the calling
    // thread alone.
    virtual void shareWork(Parallel parallel) { (void)parallel; }
};

#endif
