/*
 * Reads where a raster's pixels lie, without touching its cells. The file is opened read-only, its
 * geotransform is checked by northUp(), and only then are size, transform and coordinate system
 * copied out, so a failed call leaves the caller's raster as it was.
 */
#include "gis/RasterGeoreference.h"

#include <cmath>
#include <memory>

#include <gdal_priv.h>
#include <wx/intl.h>

#include "gis/GdalErrorCapture.h"
#include "gis/GdalSupport.h"

namespace gis {

namespace {

// The terms t[2] and t[4] are the rotation. For example {1000, 10, 0, 2030, 0, -10} passes, while
// a t[5] of 10 means rows running northwards and is refused.
bool northUp(const std::array<double, 6>& t)
{
    for (const double value : t)
        if (!std::isfinite(value))
            return false;
    return t[2] == 0.0 && t[4] == 0.0 && t[1] > 0.0 && t[5] < 0.0;
}

} // namespace

bool readRasterGeoreference(const wxString& path, RasterGeoreference& raster, wxString& reason)
{
    registerGdalDrivers();
    // Must exist before the file is opened, so that GDAL's reason for a refusal can be quoted.
    GdalErrorCapture capture;
    const std::string gdalPath = toGdalPath(path);
    std::unique_ptr<GDALDataset> dataset(
        gdalPath.empty() ? nullptr : GDALDataset::Open(gdalPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset) {
        reason = wxString::Format(_("cannot open \"%s\" as a raster"), path);
        if (capture.failed())
            reason += ": " + capture.reason();
        return false;
    }
    std::array<double, 6> transform{};
    if (dataset->GetGeoTransform(transform.data()) != CE_None) {
        reason = wxString::Format(_("the raster \"%s\" has no geotransform: its pixels have no place"), path);
        return false;
    }
    if (!northUp(transform)) {
        reason = wxString::Format(_("the raster \"%s\" is rotated or not north up: its pixels are not "
                                    "a grid of rows and columns along x and y"),
                                  path);
        return false;
    }
    raster.columns = dataset->GetRasterXSize();
    raster.rows = dataset->GetRasterYSize();
    raster.transform = transform;
    const OGRSpatialReference* system = dataset->GetSpatialRef();
    // The dataset owns the system, so it is turned into text while the dataset is still open.
    raster.coordinateSystem = system != nullptr ? toWkt(*system) : wxString();
    return true;
}

} // namespace gis
