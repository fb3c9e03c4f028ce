/*
 * Registers GDAL's drivers, opens vector files and converts paths, text and numbers between
 * wxWidgets and GDAL. openVectorFile builds on the other helpers: it converts the path, registers
 * the drivers, then opens the file with GDAL's messages captured for the error text.
 */
#include "gis/GdalSupport.h"

#include <charconv>
#include <mutex>

#include "common/SystemPath.h"
#include "gis/GdalErrorCapture.h"
#include "gis/VectorFile.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <wx/intl.h>

namespace gis {

void registerGdalDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

void setConfigOption(const std::string& key, const std::string& value)
{
    CPLSetConfigOption(key.c_str(), value.c_str());
}

std::string toGdalPath(const wxString& path)
{
    return systemPath(path);
}

GDALDatasetUniquePtr openVectorFile(const wxString& path, const wxString& what, wxString& error)
{
    const std::string gdalPath = toGdalPath(path);
    if (gdalPath.empty()) {
        error = wxString::Format(
            _("Cannot open the %s \"%s\" (the name cannot be converted to the system's character set)"), what,
            path);
        return nullptr;
    }
    registerGdalDrivers();
    GdalErrorCapture capture;
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(gdalPath.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
    if (!dataset)
        error = wxString::Format(_("Cannot open the %s \"%s\": %s"), what, path, capture.reason());
    return dataset;
}

wxString fromGdalText(const char* text)
{
    if (text == nullptr || *text == '\0')
        return wxString();
    // The text is not empty at this point, so an empty result means that the conversion failed and
    // the next encoding is tried; the last one maps each byte by itself.
    wxString converted = wxString::FromUTF8(text);
    if (converted.empty())
        converted = wxString(text, wxConvLibc);
    if (converted.empty())
        converted = wxString::From8BitData(text);
    return converted;
}

wxString toWkt(const OGRSpatialReference& system)
{
    if (system.IsEmpty())
        return wxString();
    const char* const options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    // GDAL allocates the text, so it is copied before CPLFree; if the export leaves null,
    // fromGdalText gives an empty string.
    char* wkt = nullptr;
    system.exportToWkt(&wkt, options);
    const wxString result = fromGdalText(wkt);
    CPLFree(wkt);
    return result;
}

std::string formatNumber(double value)
{
    // to_chars writes the shortest digits that read back as the same double, at most 24
    // characters, so the buffer suffices.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

} // namespace gis
