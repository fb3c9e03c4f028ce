// CoordinateSystem: turns a coordinate system as a user types it into WKT,
// the form the grid writer stores. No GDAL type appears here.
#ifndef VELMORA_GIS_COORDINATESYSTEM_H
#define VELMORA_GIS_COORDINATESYSTEM_H

#include <wx/string.h>

class CoordinateSystem
{
public:
    // Reads an authority code (EPSG:2193), WKT (1 or 2), a PROJ string
    // (+proj=utm +zone=59 +south +datum=WGS84), a well-known name such as
    // WGS84, or the name of a .prj file. Nothing is fetched over the
    // network. On success wkt receives the system as WKT2 (2019) on one
    // line; an empty or blank definition means "no coordinate system" and
    // gives an empty wkt. On failure wkt is left alone and error names the
    // definition and GDAL's reason.
    static bool toWkt(const wxString& definition, wxString& wkt, wxString& error);
    // The name of the system WKT describes ("WGS 84 / UTM zone 33N"); empty
    // for an empty or unreadable WKT.
    static wxString name(const wxString& wkt);
    // Whether two WKT texts describe the same system, whatever their
    // spelling (axis order and towgs84 aside, as GDAL compares them).
    static bool same(const wxString& first, const wxString& second);
    // Why a raster cannot be georeferenced in the system WKT describes:
    // its x and y must be map or geographic coordinates (a projected,
    // geographic or local system, alone or as the horizontal part of a
    // compound one); a vertical or geocentric system has none, and raster
    // formats cannot store it. Empty when the system suits a raster, and
    // for an empty or unreadable WKT.
    static wxString rasterProblem(const wxString& wkt);
    // For contours in longitude and latitude (a geographic system), whose
    // degrees a grid would take for map units: the UTM zone (WGS 84) of
    // the point (x, y), as "EPSG:32633", to reproject them into. Empty for
    // any other system, or a point that is not a longitude and latitude.
    static wxString utmZoneFor(const wxString& wkt, double x, double y);
};

#endif
