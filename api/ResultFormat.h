// ResultFormat: how a grid file is written, decided once from its path and
// options: a Surfer ASCII grid or a GDAL raster with its driver, cell type,
// nodata value, coordinate system and creation options, checked before any
// node is computed. runGridJob and velmora::GridWriter make their sinks
// here, so that every grid file is written one way.
#ifndef VELMORA_API_RESULTFORMAT_H
#define VELMORA_API_RESULTFORMAT_H

#include <functional>
#include <memory>

#include <wx/string.h>

#include "gis/RasterGridWriter.h"
#include "sinks/GridSink.h"
#include "velmora/GridWriter.h"

namespace velmora::detail {

class ResultFormat
{
public:
    using Warn = std::function<void(const wxString&)>;

    // Decides the format of the file at path for options, whose coordinate
    // system is given as WKT (or empty). False with the reason in problem
    // when the options cannot make such a file; warn receives what the file
    // will lose (a coordinate system a Surfer grid cannot keep).
    bool choose(const wxString& path, const GridFileOptions& options, const wxString& systemWkt,
                const Warn& warn, wxString& problem);

    bool surferGrid() const { return surfer; }
    // A sink of the chosen format that writes the file at the path chosen,
    // compressing on up to `threads` threads where the format compresses
    // (0: one per core) unless its creation options say otherwise.
    std::unique_ptr<GridSink> makeSink(int threads = 1) const;

    // The Byte raster of node states: codes 0 to 6, 255 for nodata.
    static RasterGridWriter::Options statesOptions(const wxString& systemWkt, int threads = 1);

private:
    wxString path;
    bool surfer = true;
    RasterGridWriter::Options writing;
};

// The cell type of the GDAL writer for one of the library's.
RasterGridWriter::DataType writerType(DataType type);

} // namespace velmora::detail

#endif
