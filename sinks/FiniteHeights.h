// The writers' last guard against heights that no grid file may carry.
// Blank nodes are NaN and written as each format's blank value; a node's
// height is a weighted mean of contour heights bounded by maxContourHeight
// (lines/ContourPoints.h), so it is always finite. An infinite height
// would be a fault upstream: the writers refuse it loudly rather than put
// "inf" into a file or a height range.
#ifndef VELMORA_SINKS_FINITEHEIGHTS_H
#define VELMORA_SINKS_FINITEHEIGHTS_H

#include <cmath>
#include <cstdint>

#include <wx/intl.h>
#include <wx/string.h>

// Empty when every one of rowCount rows of `columns` heights, from row
// firstRow on, is finite or blank; else names `what` (the file, or the
// grid), the first node with an infinite height and its value.
inline wxString infiniteHeightProblem(const wxString& what, int32_t firstRow, int32_t rowCount,
                                      int32_t columns, const double* heights)
{
    const int64_t count = static_cast<int64_t>(rowCount) * columns;
    for (int64_t i = 0; i < count; ++i) {
        if (std::isinf(heights[i]))
            return wxString::Format(
                _("%s was not written: node %lld of row %lld got the height %s, which no grid may "
                  "hold (a fault of the interpolation; please report it with the contour file)"),
                what, static_cast<long long>(i % columns), static_cast<long long>(firstRow + i / columns),
                heights[i] > 0 ? "inf" : "-inf");
    }
    return {};
}

#endif
