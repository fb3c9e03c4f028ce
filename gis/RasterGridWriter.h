// RasterGridWriter: writes a finished grid through one of GDAL's raster
// drivers, GeoTIFF by default. North up, every node at the centre of its
// pixel, blank nodes as the nodata value, the coordinate system stored.
//
// The grid is written into a temporary file beside the result and renamed
// over it by commit(), so an existing file is replaced by a complete grid
// or not at all. Rows may arrive in any order and in blocks, as a caller
// that computes them south to north hands them over:
//
//     RasterGridWriter writer;
//     writer.open(path, grid, options);
//     writer.writeRows(0, 64, firstRows);   // rows 0..63, the southern ones
//     ...
//     writer.commit();
//
// write() does all of it for heights that are ready. Every operation
// returns false on failure and leaves the reason, naming the file and
// quoting GDAL, in getError(); after a failure only abandon() (or the
// destructor) is left to do. No GDAL type appears in this header.
#ifndef VELMORA_GIS_RASTERGRIDWRITER_H
#define VELMORA_GIS_RASTERGRIDWRITER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "sinks/GridShape.h"

class RasterGridWriter
{
public:
    // Integer types take the heights rounded to the nearest whole number;
    // a height that does not fit, or that would read as nodata, fails the
    // write. Byte is for small codes such as node states.
    enum class DataType
    {
        float32,
        float64,
        int16,
        uint16,
        int32,
        byte
    };

    struct Options
    {
        // WKT, an authority code such as EPSG:2193, a PROJ string: anything
        // CoordinateSystem::toWkt reads. Empty: the grid has none.
        wxString coordinateSystem;
        // A GDAL driver's short name (GTiff, AAIGrid, netCDF, PNG...). Empty:
        // chosen by the file name's extension, GTiff for .tif and .tiff.
        wxString driver;
        DataType dataType = DataType::float32;
        // The value of blank nodes; empty: defaultNoData(dataType).
        std::optional<double> noData;
        // KEY=VALUE creation options handed to the driver. For GeoTIFF they
        // are added to the defaults (tiled, DEFLATE with the floating-point
        // predictor), a key given here replacing the default's value.
        std::vector<wxString> creationOptions;
        // The threads GeoTIFF and COG compress tiles on (their NUM_THREADS)
        // unless the creation options name a number: 0 one per core, 1 the
        // writing thread alone. The file is the same whatever the number.
        int32_t compressionThreads = 1;
    };

    // The value stored for a blank node, in both data types: the lowest
    // finite 32-bit float. It is exact in Float32 and Float64 alike, lies
    // far outside any terrain, and is the value many GIS programs already
    // take as "no data" for floating-point rasters; NaN would be a poorer
    // choice, since some readers cannot compare against it.
    static constexpr double noDataValue = -3.4028234663852886e+38;
    // noDataValue for the floating-point types, the type's lowest value
    // for the signed ones and its highest for the unsigned ones.
    static double defaultNoData(DataType type);
    // Float32, Int16...: GDAL's name of the type.
    static const char* typeName(DataType type);
    // Why the value cannot be the nodata value of the type (a fraction in
    // an integer type, a value out of its range); empty when it can.
    static wxString checkNoData(DataType type, double value);

    RasterGridWriter();
    // Abandons a grid that was not committed.
    ~RasterGridWriter();
    RasterGridWriter(const RasterGridWriter&) = delete;
    RasterGridWriter& operator=(const RasterGridWriter&) = delete;

    // Checks the grid and the options and creates the temporary dataset.
    // Nodes not written before commit() are blank. Abandons any grid that
    // was open.
    bool open(const wxString& path, const GridShape& grid, const Options& options);

    // Writes rows firstRow .. firstRow + rowCount - 1, counted from the
    // south: rowCount * columns heights, row-major, south first, x fastest,
    // NaN for a blank node. Reads the array during the call only; the
    // caller keeps it.
    bool writeRows(int32_t firstRow, int32_t rowCount, const double* heights);

    // Finishes the file and renames it over the result. The writer is
    // closed afterwards, whether it succeeded or not.
    bool commit();

    // Removes the temporary file; the result file stays as it was.
    void abandon();

    // open(), all rows, commit(): heights holds columns * rows values in the
    // order writeRows() takes.
    bool write(const wxString& path, const GridShape& grid, const double* heights, const Options& options);

    const wxString& getError() const { return error; }

    // Why no driver can write the grid to path with the driver named (or,
    // for an empty name, the one its extension points to); empty when one
    // can. For checks before the grid is computed.
    // A driver that cannot write the cell type, and VRT, which holds no
    // cells of its own, are refused as well.
    static wxString checkDriver(const wxString& driver, const wxString& path,
                                DataType type = DataType::float32);
    // checkDriver(), and then a small grid of the same kind (the options'
    // type, nodata value, coordinate system and creation options) written
    // the way open() and commit() write the result, into a temporary
    // folder beside it, read back through GDAL and removed, the result
    // left alone: why its heights, blank nodes or georeference do not come
    // back as written, or why the driver fails, before any node of the
    // real grid is computed. Empty when the grid came back as written, and
    // when the path cannot take a result at all (ResultFile::checkPath
    // says why).
    static wxString checkWrite(const wxString& path, const Options& options);
    // Whether some raster driver that writes files claims the extension
    // of path (.tif and .tiff always).
    static bool hasDriverFor(const wxString& path);

private:
    class Session;

    bool fail(const wxString& what, const wxString& reason);

    std::unique_ptr<Session> session;
    wxString error;
    // The reason alone, without the file's name.
    wxString cause;
};

#endif
