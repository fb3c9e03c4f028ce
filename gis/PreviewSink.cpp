/*
 * Gathers the rows of a grid in one array, sized by open(), and draws them only at commit(), so a
 * failure to write the picture shows up there.
 */
#include "gis/PreviewSink.h"

#include <algorithm>
#include <utility>

#include "gis/PreviewPicture.h"
#include "gis/RasterGridSink.h"

PreviewSink::PreviewSink(wxString path) : path(std::move(path)) {}

bool PreviewSink::open(const Shape& gridShape)
{
    shape = gridShape;
    heights.assign(static_cast<size_t>(shape.columns) * static_cast<size_t>(shape.rows), 0.0);
    return true;
}

bool PreviewSink::writeRows(int32_t firstRow, int32_t rowCount, const double* rows)
{
    const size_t columns = static_cast<size_t>(shape.columns);
    // With 100 columns, a block whose first row is 3 starts at element 300.
    std::copy_n(rows, static_cast<size_t>(rowCount) * columns,
                heights.begin() + static_cast<std::ptrdiff_t>(firstRow * columns));
    return true;
}

bool PreviewSink::commit()
{
    PreviewPicture picture;
    const bool written = picture.write(path, shape, heights.data());
    reason = picture.getError();
    return written;
}
