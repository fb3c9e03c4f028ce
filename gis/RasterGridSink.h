// RasterGridSink: the job's grid rows handed to a RasterGridWriter, so that
// a grid in any GDAL raster format is written block by block as the job
// computes it.
#ifndef VELMORA_GIS_RASTERGRIDSINK_H
#define VELMORA_GIS_RASTERGRIDSINK_H

#include "gis/RasterGridWriter.h"
#include "sinks/GridSink.h"

class RasterGridSink : public GridSink
{
public:
    RasterGridSink(wxString path, RasterGridWriter::Options options);

    bool open(const Shape& shape) override;
    bool writeRows(int32_t firstRow, int32_t rowCount, const double* heights) override;
    bool commit() override;
    wxString error() const override { return reason.empty() ? writer.getError() : reason; }

private:
    wxString path;
    RasterGridWriter::Options options;
    RasterGridWriter writer;
    int32_t geometryColumns = 0;
    wxString reason; // a refusal of the sink's own, before the writer saw the rows
};

#endif
