// PreviewPicture: a PNG picture of a finished grid for a quick look: a
// colour relief from low (green) to high (white) over the grid's own height
// range, shaded by a hillshade lit from the north-west, blank nodes fully
// transparent. One pixel per node, north up. Written through a temporary
// file like the grid itself, so an existing picture is replaced only by a
// complete one. No GDAL type appears in this header.
#ifndef VELMORA_GIS_PREVIEWPICTURE_H
#define VELMORA_GIS_PREVIEWPICTURE_H

#include <wx/string.h>

#include "sinks/GridShape.h"

class PreviewPicture
{
public:
    struct Options
    {
        // Vertical exaggeration of the hillshade; heights and coordinates
        // are taken to be in the same unit.
        double zFactor = 1.0;
        double sunAzimuth = 315.0; // degrees clockwise from north
        double sunAltitude = 45.0; // degrees above the horizon
    };

    // heights: columns * rows values, row-major, south first, x fastest, NaN
    // for a blank node; read during the call only. False with the reason
    // (naming the file and quoting GDAL) in getError().
    bool write(const wxString& path, const GridShape& grid, const double* heights, const Options& options);
    bool write(const wxString& path, const GridShape& grid, const double* heights)
    {
        return write(path, grid, heights, Options());
    }

    const wxString& getError() const { return error; }

private:
    wxString error;
};

#endif
