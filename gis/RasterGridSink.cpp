#include "gis/RasterGridSink.h"

#include <utility>

#include "sinks/FiniteHeights.h"

GridGeometry geometryOf(const GridSink::Shape& shape)
{
    GridGeometry grid;
    grid.columns = shape.columns;
    grid.rows = shape.rows;
    grid.xFirst = shape.xFirst;
    grid.yFirst = shape.yFirst;
    grid.cellSize = shape.cellSize;
    return grid;
}

RasterGridSink::RasterGridSink(wxString path, RasterGridWriter::Options options)
    : path(std::move(path)), options(std::move(options))
{
}

bool RasterGridSink::open(const Shape& shape)
{
    geometryColumns = shape.columns;
    return writer.open(path, geometryOf(shape), options);
}

bool RasterGridSink::writeRows(int32_t firstRow, int32_t rowCount, const double* heights)
{
    reason = infiniteHeightProblem("\"" + path + "\"", firstRow, rowCount, geometryColumns, heights);
    if (!reason.empty())
        return false;
    return writer.writeRows(firstRow, rowCount, heights);
}

bool RasterGridSink::commit() { return writer.commit(); }
