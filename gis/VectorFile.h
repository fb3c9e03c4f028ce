// Opening a vector file for reading, as the contour and boundary readers
// do. Internal to velmora_gis.
#ifndef VELMORA_GIS_VECTORFILE_H
#define VELMORA_GIS_VECTORFILE_H

#include <gdal_priv.h>
#include <wx/string.h>

namespace gis {

// Opens a vector file read-only, the drivers registered. On failure the
// dataset is empty and `error` says why, naming the file as "the <what>"
// ("contour file", "boundary file").
GDALDatasetUniquePtr openVectorFile(const wxString& path, const wxString& what, wxString& error);

} // namespace gis

#endif
