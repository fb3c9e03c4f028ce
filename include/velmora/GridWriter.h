// SPDX-License-Identifier: MIT
//
// velmora::GridWriter: a grid file written as its blocks come, the way
// runGridJob writes its result: a Surfer ASCII grid or any GDAL raster,
// chosen by the format or the file's extension, with the coordinate
// system, cell type, nodata value and creation options of a job. Blocks
// may come in any order. The file is written under a temporary name beside
// the result and renamed over it by commit(), so an existing file is
// replaced by a complete grid or not at all; a writer destroyed or
// abandoned before commit() leaves the result as it was.
//
//     velmora::RasterLayout layout = velmora::layoutRaster(request);
//     velmora::GridWriter writer;
//     if (writer.open("dem.tif", layout, {}) != velmora::Status::ok)
//         return fail(writer.message());
//     writer.write(0, 0, layout.columns, 64, southernRows);   // any block, any order
//     ...
//     if (writer.commit() != velmora::Status::ok)
//         return fail(writer.message());
#ifndef VELMORA_GRIDWRITER_H
#define VELMORA_GRIDWRITER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velmora/Job.h"
#include "velmora/Raster.h"
#include "velmora/Status.h"

namespace velmora {

// What a grid file holds.
enum class GridContent
{
    heights, // heights, NaN for a blank node
    states   // node states as GridSettings::states has them: a Byte raster, 255 as nodata
};

struct GridFileOptions
{
    GridContent content = GridContent::heights;
    // As in GridSettings: a GDAL raster driver's short name or "DSAA"; empty:
    // by the file's extension. States go to GDAL rasters only.
    std::string format;
    bool rasterFormatByExtension = true;
    // Heights only: the cell type and the value of blank nodes.
    DataType dataType = DataType::float32;
    std::optional<double> noData;
    std::vector<std::string> creationOptions;
    // WKT, an authority code (EPSG:2193) or a PROJ string; empty: none.
    std::string coordinateSystem;
};

class GridWriter
{
public:
    GridWriter();
    // Abandons a file that was not committed.
    ~GridWriter();
    GridWriter(GridWriter&&) noexcept;
    GridWriter& operator=(GridWriter&&) noexcept;

    // Checks the path, the layout and the options and creates the file
    // under its temporary name. Abandons a file that was open. Removes the
    // temporary folders that runs which ended while they wrote (killed
    // outright, say) left beside the file, never those of a process that
    // still writes, and says so in warnings().
    Status open(const std::string& path, const RasterLayout& layout, const GridFileOptions& options = {});

    // The block of columns column .. column + columns - 1 and rows row ..
    // row + rows - 1 of the layout, row 0 the southern one: rows * columns
    // values, south first, x fastest, as interpolate() fills its array
    // (NaN for a blank node; for states, the codes 0 to 6). Every node
    // once at most; nodes never written are blank.
    Status write(int32_t column, int32_t row, int32_t columns, int32_t rows, std::span<const double> values);

    // Completes the file and renames it over the result.
    Status commit();
    // Removes the temporary file; the result stays as it was.
    void abandon();

    bool isOpen() const;
    // Why the last call failed, naming the file; empty after success. After
    // a failure only abandon() (or the destructor) is left to do.
    const std::string& message() const { return problem; }
    // Heights written so far: nodes with a height, and their range.
    const GridCounts& counts() const { return written; }
    // What the last open() has to report besides its status, naming the
    // files: the leftovers of ended runs it removed.
    const std::vector<std::string>& warnings() const { return notes; }

private:
    struct File;
    Status fail(Status status, const std::string& reason);
    void count(std::span<const double> values);

    std::unique_ptr<File> file;
    std::string problem;
    std::vector<std::string> notes;
    GridCounts written;
};

} // namespace velmora

#endif
