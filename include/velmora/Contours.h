// SPDX-License-Identifier: MIT
//
// velmora::Contours: a set of contour lines ready to be gridded. It holds
// the extent of the lines, their segment table (every straight piece of
// every line with its height) and the coordinate system they came with.
// A value: copies are cheap and share the same read-only data, so one set
// of contours can serve many grids, also from several threads at once.
//
//     velmora::ContoursRead read = velmora::readContours("contours.gpkg");
//     if (read.status != velmora::Status::ok)
//         std::cerr << read.message << '\n';
//     velmora::Extent extent = read.contours.extent();
#ifndef VELMORA_CONTOURS_H
#define VELMORA_CONTOURS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/Status.h"

namespace velmora {

// A rectangle in map units; min and max as the lines reach them.
struct Extent
{
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;
};

// One contour line: its vertices in order and its height.
struct ContourLine
{
    double height = 0.0;
    std::vector<double> x;
    std::vector<double> y;
};

namespace detail {
struct ContourData;
}

struct ContoursRead;

class Contours
{
public:
    // No lines: every node of a grid of them stays blank.
    Contours();

    // Contours from lines in memory, taken vertex by vertex exactly as a
    // BNA record of the same points would be. A line with fewer than two
    // vertices gives no segment; x and y of a line must be equally long
    // (the longer one is cut to the shorter). A vertex whose x or y is not
    // a finite number is left out (the line runs on from the vertex before
    // to the one after), and so is a line whose height is not a finite
    // number of at most 1e37 in magnitude, which would overflow the
    // interpolation. coordinateSystem: WKT, an authority code such as
    // EPSG:2193 or a PROJ string, kept as given; empty for none.
    static Contours fromLines(const std::vector<ContourLine>& lines,
                              const std::string& coordinateSystem = {});

    // The extent of all points of the lines, of any sign: the raster's
    // corners default to it. Without any point, the line store's starting
    // values stand (minima 1e10, maxima 0).
    Extent extent() const;
    // The extent as the dialog shows it for an Atlas BNA file: the minima
    // leave out coordinates of 0.1 or less and the maxima never fall below
    // 0, a rule made for positive map coordinates. Without any point,
    // minima 1e10 and maxima 0.
    Extent lineStoreExtent() const;
    // Straight pieces between consecutive vertices of a line.
    int32_t segmentCount() const;
    // The coordinate system of the lines as WKT (or as given to
    // fromLines); empty when unknown.
    const std::string& coordinateSystem() const;
    bool empty() const { return segmentCount() == 0; }

    // The value as bytes, to hand it to another process or machine (a
    // pickle, a message) without its file: fromBytes gives back an equal
    // value, segment for segment in the same order, so that its grids are
    // the same bit for bit. The layout is this version's own, not a file
    // format to keep.
    std::string toBytes() const;
    // The value from toBytes' bytes; Status::inputUnreadable with the
    // reason for bytes that are not such a value: cut short, another
    // layout, or values no reader gives (vertices or heights that are not
    // finite or lie beyond the readers' bounds, height indexes, extents or
    // a contour interval that do not follow from the segments).
    static ContoursRead fromBytes(std::string_view bytes);

    // For the library itself: the data behind the value.
    const detail::ContourData& data() const { return *contourData; }
    explicit Contours(std::shared_ptr<const detail::ContourData> data);

private:
    std::shared_ptr<const detail::ContourData> contourData;
};

// Which layer and field of a vector file hold the contours.
struct ReadOptions
{
    // Empty: the first layer of lines or polygons.
    std::string layer;
    // Empty: the one numeric field called elev, elevation, height, hoehe,
    // z, contour or level, else the lines' Z when all vertices of a line
    // share one.
    std::string heightField;
};

struct ContoursRead
{
    Status status = Status::noInput;
    // Why nothing was read (inputUnreadable, noContours); empty otherwise.
    std::string message;
    // What was read as far as it went (a file that departs from the BNA
    // layout, features left out): the rest of the file is in contours.
    std::vector<std::string> warnings;
    Contours contours;
};

// Reads a contour file: a .bna file with the Atlas BNA reader, any other
// through GDAL's vector drivers (GeoPackage, Shapefile, GeoJSON, DXF...).
// Each line, each part of a multi-line and each ring of a polygon becomes
// a contour, vertex by vertex. An empty path gives Status::noInput.
// Paths and messages are in the system's file-name encoding (UTF-8 here),
// a file name's bytes kept as given.
ContoursRead readContours(const std::string& path, const ReadOptions& options = {});

} // namespace velmora

#endif
