#include "gis/GdalSupport.h"

#include <charconv>
#include <mutex>

#include "common/SystemPath.h"
#include <gdal_priv.h>
#include <ogr_spatialref.h>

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

wxString fromGdalText(const char* text)
{
    if (text == nullptr || *text == '\0')
        return wxString();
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
    char* wkt = nullptr;
    system.exportToWkt(&wkt, options);
    const wxString result = fromGdalText(wkt);
    CPLFree(wkt);
    return result;
}

std::string formatNumber(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

} // namespace gis
