// GDAL datasets of a finished grid: checks of the grid's shape, the
// georeference that puts every node at the centre of its pixel, and rows
// given south first written into a band that GDAL keeps north first.
// Internal to velmora_gis.
#ifndef VELMORA_GIS_GRIDDATASET_H
#define VELMORA_GIS_GRIDDATASET_H

#include <array>
#include <cstdint>

#include <gdal_priv.h>
#include <wx/string.h>

#include "sinks/GridShape.h"

class OGRSpatialReference;

namespace gis {

// False with a reason when the grid has no node, a cell size that is not a
// positive finite number, or a corner that is not finite.
bool checkGridShape(const GridShape& grid, wxString& reason);

// Sets the geotransform, the coordinate system (none when empty) and the
// band's nodata value. Returns false when GDAL refuses one of them.
bool georeferenceGrid(GDALDataset& dataset, const GridShape& grid, const OGRSpatialReference& system,
                      double noData);

// Writes rowCount rows of heights (row-major, south first, x fastest; NaN
// for a blank node) as grid rows firstRow.. firstRow + rowCount - 1 counted
// from the south. Blank nodes become noData. Reads rowCount * columns
// values from heights and does not keep the pointer. The caller checks the
// row range.
CPLErr writeSouthFirstRows(GDALRasterBand& band, const GridShape& grid, int32_t firstRow, int32_t rowCount,
                           const double* heights, double noData);

// A MEM dataset of the grid with one band of the given type, georeferenced;
// null when it cannot be made (GDAL's reason is then in the error state).
GDALDatasetUniquePtr createMemoryGrid(const GridShape& grid, GDALDataType type,
                                      const OGRSpatialReference& system, double noData);

} // namespace gis

#endif
