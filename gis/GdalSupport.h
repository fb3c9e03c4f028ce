// Small helpers every GDAL-facing class here needs: the drivers registered
// once per process, and the conversions between the toolkit's strings and
// the narrow strings GDAL takes and gives. Internal to velmora_gis.
#ifndef VELMORA_GIS_GDALSUPPORT_H
#define VELMORA_GIS_GDALSUPPORT_H

#include <string>

#include <wx/string.h>

class OGRSpatialReference;

namespace gis {

// Registers all GDAL drivers the first time it is called; safe to call
// from any thread and as often as wanted.
void registerGdalDrivers();

// A path as GDAL opens it: converted like every other file name of the
// program (the C library's multibyte encoding), so that a path that opens
// a BNA file opens any other file too. Empty when it cannot be converted.
std::string toGdalPath(const wxString& path);

// Text coming from GDAL: UTF-8 as a rule, but file names inside messages
// keep the bytes they were given, so other text is taken as the C
// library's encoding and, failing that, byte by byte.
wxString fromGdalText(const char* text);

// The coordinate system as WKT2 (2019) on one line; empty for an empty one.
wxString toWkt(const OGRSpatialReference& system);

// Sets a GDAL configuration option for the whole process, as GDAL's own
// programs do for --config KEY VALUE.
void setConfigOption(const std::string& key, const std::string& value);

// Numbers for GDAL's option strings, always with the point as decimal
// separator and without loss.
std::string formatNumber(double value);

} // namespace gis

#endif
