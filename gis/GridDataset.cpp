/*
 * Turns a grid of node heights into GDAL datasets. createMemoryGrid() makes a one-band dataset in
 * memory and has georeferenceGrid() place it; writeSouthFirstRows() then fills a band block by
 * block, in whatever order the blocks come, since a block's place follows from its row numbers
 * alone. checkGridShape() is not called by the other functions here, so the caller runs it first.
 */
#include "gis/GridDataset.h"

#include <cmath>
#include <vector>

#include <ogr_spatialref.h>
#include <wx/translation.h>

#include "gis/GdalSupport.h"

namespace gis {

bool checkGridShape(const GridShape& grid, wxString& reason)
{
    if (grid.columns < 1 || grid.rows < 1) {
        reason = wxString::Format(_("the grid has no node (%d columns, %d rows)"), grid.columns, grid.rows);
        return false;
    }
    // Infinity is also greater than zero, so the comparison alone would let it through.
    if (!(std::isfinite(grid.cellSize) && grid.cellSize > 0.0)) {
        reason = wxString::Format(_("the cell size %g is not a positive number"), grid.cellSize);
        return false;
    }
    if (!(std::isfinite(grid.cellHeight) && grid.cellHeight >= 0.0)) {
        reason = wxString::Format(_("the cell height %g is not a positive number"), grid.cellHeight);
        return false;
    }
    if (!std::isfinite(grid.xFirst) || !std::isfinite(grid.yFirst)) {
        reason = _("the grid's first node has no finite coordinates");
        return false;
    }
    return true;
}

bool georeferenceGrid(GDALDataset& dataset, const GridShape& grid, const OGRSpatialReference& system,
                      double noData)
{
    // With 3 rows, the first node at (1005, 2005) and cell size 10, the northern nodes lie at y
    // 2025 and the origin becomes (1000, 2030).
    std::array<double, 6> transform = nodeCentredTransform(grid);
    if (dataset.SetGeoTransform(transform.data()) != CE_None)
        return false;
    // An empty system is no failure: the step is skipped and the dataset gets none.
    if (!system.IsEmpty() && dataset.SetSpatialRef(&system) != CE_None)
        return false;
    GDALRasterBand& band = *dataset.GetRasterBand(1);
    if (band.SetNoDataValue(noData) == CE_None)
        return true;
    // GDAL 3.6's GeoPackage driver reports a failure for the nodata value
    // of a new gridded coverage, yet stores it: the band's own answer
    // decides.
    int hasNoData = FALSE;
    const double stored = band.GetNoDataValue(&hasNoData);
    // The values must match exactly, since blank nodes are written as noData and readers compare
    // with the stored value.
    return hasNoData && stored == noData;
}

CPLErr writeSouthFirstRows(GDALRasterBand& band, const GridShape& grid, int32_t firstRow, int32_t rowCount,
                           const double* heights, double noData)
{
    if (rowCount <= 0)
        return CE_None;
    const auto columns = static_cast<std::size_t>(grid.columns);
    // GDAL's line 0 is the northern row; the block is turned upside down
    // while blank nodes get the nodata value.
    std::vector<double> northFirst(columns * static_cast<std::size_t>(rowCount));
    for (int32_t r = 0; r < rowCount; ++r) {
        const double* source = heights + static_cast<std::size_t>(r) * columns;
        double* target = northFirst.data() + static_cast<std::size_t>(rowCount - 1 - r) * columns;
        for (std::size_t c = 0; c < columns; ++c)
            target[c] = std::isnan(source[c]) ? noData : source[c];
    }
    const int32_t topLine = grid.rows - (firstRow + rowCount);
    return band.RasterIO(GF_Write, 0, topLine, grid.columns, rowCount, northFirst.data(), grid.columns,
                         rowCount, GDT_Float64, 0, 0, nullptr);
}

GDALDatasetUniquePtr createMemoryGrid(const GridShape& grid, GDALDataType type,
                                      const OGRSpatialReference& system, double noData)
{
    registerGdalDrivers();
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    if (memory == nullptr)
        return nullptr;
    GDALDatasetUniquePtr dataset(memory->Create("", grid.columns, grid.rows, 1, type, nullptr));
    // On failure the owning pointer closes the half-made dataset.
    if (!dataset || !georeferenceGrid(*dataset, grid, system, noData))
        return nullptr;
    return dataset;
}

} // namespace gis
