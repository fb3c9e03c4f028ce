/*
 * Parses coordinate system definitions through GDAL and answers questions about them, exchanging
 * WKT text rather than GDAL objects. toWkt takes what a user typed, while the other functions
 * parse WKT afresh through readWkt. None keeps state between calls.
 */
#include "gis/CoordinateSystem.h"

#include <cmath>

#include <algorithm>

#include <ogr_spatialref.h>
#include <wx/translation.h>

#include "gis/GdalErrorCapture.h"
#include "gis/GdalSupport.h"

bool CoordinateSystem::toWkt(const wxString& definition, wxString& wkt, wxString& error)
{
    wxString trimmed = definition;
    trimmed.Trim(true).Trim(false);
    if (trimmed.empty()) {
        wkt.clear();
        return true;
    }

    gis::GdalErrorCapture capture;
    OGRSpatialReference system;
    // A definition may name a file; a URL would make a typo wait for the
    // network, so look-ups there are refused.
    const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=YES", nullptr};
    const std::string text = trimmed.utf8_string();
    // An empty system is refused even if GDAL reports success, because its WKT would be the empty
    // text that means no coordinate system.
    if (system.SetFromUserInput(text.c_str(), options) != OGRERR_NONE || system.IsEmpty()) {
        const wxString reason = capture.reason();
        error = wxString::Format(_("The coordinate system \"%s\" is not understood"), trimmed);
        if (!reason.empty())
            error += " (" + reason + ")";
        return false;
    }
    wkt = gis::toWkt(system);
    return true;
}

namespace {

bool readWkt(const wxString& wkt, OGRSpatialReference& system)
{
    // Unreadable WKT is an ordinary answer here, so GDAL's messages are caught and dropped.
    gis::GdalErrorCapture quiet;
    const std::string text = wkt.utf8_string();
    return !wkt.empty() && system.importFromWkt(text.c_str()) == OGRERR_NONE;
}

} // namespace

wxString CoordinateSystem::name(const wxString& wkt)
{
    OGRSpatialReference system;
    if (!readWkt(wkt, system) || system.GetName() == nullptr)
        return {};
    return wxString::FromUTF8(system.GetName());
}

wxString CoordinateSystem::rasterProblem(const wxString& wkt)
{
    OGRSpatialReference system;
    if (!readWkt(wkt, system) || system.IsProjected() || system.IsGeographic() || system.IsLocal())
        return {};
    const char* kind = system.IsVertical()     ? "vertical"
                       : system.IsGeocentric() ? "geocentric"
                                               : "non-horizontal";
    return wxString::Format(_("the coordinate system %s is a %s one, without map or geographic x and y, so "
                              "a raster cannot be georeferenced in it; give a projected or geographic "
                              "coordinate system"),
                            name(wkt), kind);
}

wxString CoordinateSystem::utmZoneFor(const wxString& wkt, double x, double y)
{
    OGRSpatialReference system;
    // The comparisons are negated so that a NaN coordinate, which fails every <=, is turned away
    // as well.
    if (!readWkt(wkt, system) || !system.IsGeographic() || !(std::fabs(x) <= 180.0) || !(std::fabs(y) <= 90.0))
        return {};
    // Zones of 6 degrees from 180 degrees west; WGS 84's codes 326zz north
    // of the equator and 327zz south of it.
    const int zone = std::clamp(static_cast<int>(std::floor((x + 180.0) / 6.0)) + 1, 1, 60);
    // Longitude 15, latitude 50: 195 / 6 = 32.5, floored to 32, plus 1 is zone 33, so EPSG:32633.
    // Longitude 180 would give zone 61 and is clamped to 60; the equator counts as north.
    return wxString::Format("EPSG:%d", (y >= 0.0 ? 32600 : 32700) + zone);
}

bool CoordinateSystem::same(const wxString& first, const wxString& second)
{
    OGRSpatialReference a;
    OGRSpatialReference b;
    // Without two readable systems the texts themselves are compared, so two empty ones are the
    // same and an empty one differs from a readable one.
    if (!readWkt(first, a) || !readWkt(second, b))
        return first == second;
    const char* const criteria[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return a.IsSame(&b, criteria);
}
