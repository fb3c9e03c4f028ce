/*
 * Passes grid rows on to a raster writer, refusing a block with infinite heights before the writer
 * sees it.
 */
#include "gis/RasterGridSink.h"

#include <utility>

#include "sinks/FiniteHeights.h"

RasterGridSink::RasterGridSink(wxString path, RasterGridWriter::Options options)
    : path(std::move(path)), options(std::move(options))
{}

bool RasterGridSink::open(const Shape& shape)
{
    geometryColumns = shape.columns;
    return writer.open(path, shape, options);
}

bool RasterGridSink::writeRows(int32_t firstRow, int32_t rowCount, const double* heights)
{
    // Set anew for each block; once it is empty, error() reports the writer's message instead.
    reason = infiniteHeightProblem("\"" + path + "\"", firstRow, rowCount, geometryColumns, heights);
    if (!reason.empty())
        return false;
    return writer.writeRows(firstRow, rowCount, heights);
}

bool RasterGridSink::commit()
{
    return writer.commit();
}
