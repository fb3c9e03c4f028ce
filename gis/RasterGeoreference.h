// The georeference of a raster file GDAL opens: its size, geotransform and
// coordinate system, for a grid laid out on the pixels of an existing
// raster (a DEM). Internal to velmora_gis; free of GDAL types.
#ifndef VELMORA_GIS_RASTERGEOREFERENCE_H
#define VELMORA_GIS_RASTERGEOREFERENCE_H

#include <array>
#include <cstdint>

#include <wx/string.h>

namespace gis {

struct RasterGeoreference
{
    int32_t columns = 0;
    int32_t rows = 0;
    // GDAL's six numbers: west edge, pixel width, 0, north edge, 0, minus
    // the pixel height.
    std::array<double, 6> transform{};
    // WKT; empty when the raster has none.
    wxString coordinateSystem;
};

// Reads the georeference of the raster at path. False, with the reason
// naming the file, for a file GDAL cannot open as a raster, one without a
// geotransform, and one that is rotated or not north up.
bool readRasterGeoreference(const wxString& path, RasterGeoreference& raster, wxString& reason);

} // namespace gis

#endif
