// GisJob: the formats around the one job. Contours come from an Atlas BNA
// file through the job's own reader, or from any vector format GDAL reads;
// the grid goes to a Surfer ASCII grid through the job's own writer, or to
// any raster format GDAL writes, with the coordinate system of the contours
// or the one the user names; a preview picture may follow. The dialog and
// the batch tool both go through it.
#ifndef VELMORA_GIS_GISJOB_H
#define VELMORA_GIS_GISJOB_H

#include <wx/string.h>

#include "gis/RasterGridWriter.h"
#include "interp/GridPipeline.h"

class GisJob
{
public:
    struct Options
    {
        // Vector input: the layer (empty: the first of lines or polygons)
        // and the height field (empty: found by its name, else Z).
        wxString layerName;
        wxString heightField;
        // Output: a GDAL raster driver or "DSAA"; empty: by the result's
        // extension: a Surfer ASCII grid for .grd and for any extension no
        // GDAL driver claims, GeoTIFF for .tif and .tiff.
        wxString format;
        // Whether extensions other than .tif and .tiff choose a GDAL driver;
        // without, every other result is a Surfer ASCII grid.
        bool anyRasterExtension = true;
        RasterGridWriter::DataType dataType = RasterGridWriter::DataType::float32;
        // A coordinate system definition (EPSG:2193, WKT, PROJ) that sets
        // or overrides the contours' own; empty: the contours'.
        wxString coordinateSystem;
        // A PNG picture of the grid to write after it; empty: none. It needs
    // the whole grid in memory.
        wxString preview;
    };

    GisJob();
    explicit GisJob(Options options);

    // Reads the contour file into the job: a .bna file with the job's own
    // reader, anything else through GDAL. Features left out are reported
    // as a warning.
    GridPipeline::InputReport readContours(GridPipeline& job, const wxString& path);

    // Checks what can be checked before the run: the coordinate system
    // definition and the output format. Empty when both are usable.
    wxString checkOutput(const wxString& resultPath);

    // Makes the run write formats other than the Surfer ASCII grid.
    void prepare(GridPipeline::RunHooks& hooks, const wxString& resultPath) const;

    // A warning for a Surfer ASCII grid, which cannot keep a coordinate
    // system that is known; empty otherwise.
    wxString coordinateSystemWarning(const wxString& resultPath) const;

    // Writes the preview picture, if one was asked for, of the last run's
    // grid, which the job must have kept whole. False with the reason.
    bool writePreview(const GridPipeline& job, wxString& error) const;

    // The grid's coordinate system as WKT; empty when unknown.
    const wxString& getCoordinateSystem() const { return coordinateSystem; }
    bool wantsPreview() const { return !options.preview.empty(); }

private:
    bool writesSurferGrid(const wxString& resultPath) const;

    Options options;
    wxString contourSystem;    // the contour layer's, as WKT
    wxString coordinateSystem; // the one the grid gets, as WKT
};

#endif
