// SPDX-License-Identifier: MIT
//
// The raster a grid is made on, and the interpolation of its nodes into an
// array of the caller's, for programs and bindings that want heights in
// memory rather than a file.
//
// Nodes lie cellSize apart along x and cellHeight apart along y (cellSize
// as well for square cells) from the lower-left corner: node (column, row)
// at (min x + column * cellSize, min y + row * cellHeight), row 0 the
// southern row; they never reach the upper or right edge of the rectangle.
// A window picks a rectangle of those nodes; its nodes keep the places
// they have in the whole raster, so windows of one raster mosaic into it.
#ifndef VELMORA_RASTER_H
#define VELMORA_RASTER_H

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "velmora/Contours.h"
#include "velmora/Status.h"

namespace velmora {

// Columns column .. column + columns - 1 and rows row .. row + rows - 1 of
// the raster, row 0 the southern one. columns == 0: the whole raster.
struct Window
{
    int32_t column = 0;
    int32_t row = 0;
    int32_t columns = 0;
    int32_t rows = 0;

    bool wholeRaster() const { return columns == 0; }
};

struct RasterRequest
{
    // Two opposite corners, in either order.
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;
    // The distance between neighbouring nodes along x, and along y unless
    // cellHeight is given.
    double cellSize = 0.0;
    Window window;
    // The distance between neighbouring nodes along y, for cells that are
    // not square; 0: cellSize.
    double cellHeight = 0.0;
};

// Where the nodes of a request (of its window) lie.
struct RasterLayout
{
    Status status = Status::rasterRefused;
    // Why the raster was refused; empty when it is usable.
    std::string message;
    int32_t columns = 0;
    int32_t rows = 0;
    // The south-west node of the window.
    double xFirst = 0.0;
    double yFirst = 0.0;
    double cellSize = 0.0;
    // Set with rasterRefused when the raster has more nodes than a 32-bit
    // count or the machine's memory holds.
    bool tooManyNodes = false;
    // The spacing along y: cellSize for square cells. A layout made by
    // hand may leave it 0 for cellSize.
    double cellHeight = 0.0;

    int64_t nodes() const { return int64_t(columns) * rows; }
    double ySpacing() const { return cellHeight > 0.0 ? cellHeight : cellSize; }
};

// The nodes a request makes, or why it makes none: no nodes, a cell size
// (or height) that is not a positive finite number, corners that are not finite, more
// nodes than a 32-bit count holds, a cell size too fine for coordinates of
// that size, or a window outside the raster.
RasterLayout layoutRaster(const RasterRequest& request);

// The GDAL geotransform of a layout, north up, each node at the centre of
// its pixel: the one every GDAL raster result gets,
// (west edge, cellSize, 0, north edge, 0, -cellHeight).
std::array<double, 6> geoTransform(const RasterLayout& layout);

// The layout of a request, with the x coordinate of each of its columns
// (west to east) and the y coordinate of each of its rows (south to
// north): every node's own place, computed as the interpolation places it,
// not from a rounded step. x and y stay empty when the raster is refused.
RasterLayout nodeCoordinates(const RasterRequest& request, std::vector<double>& x, std::vector<double>& y);

// How a node's height is taken from its two contours.
enum class Method
{
    // The rings (the default): rings half a cell apart find the first
    // contour and the first of another height among the node's 250 nearest
    // segments (farther when those leave it open), weighted by their ring
    // numbers. The dialog always uses them.
    rings,
    // Exact distances: the segment nearest to the node and the nearest of
    // another height, over every segment, weighted by their distances;
    // the diagnostic lines carry the two distances in place of the ring
    // numbers, and no node is in state 4 or 5.
    distance
};

// "rings" or "distance"; parseMethod is false for any other name.
const char* methodName(Method method);
bool parseMethod(const std::string& name, Method& method);

// One ring of a boundary polygon: its vertices in order, x[k] with y[k];
// the last vertex joins the first whether or not it repeats it.
struct Ring
{
    std::vector<double> x;
    std::vector<double> y;
};

// A boundary polygon: its outline first, then its holes.
struct Polygon
{
    std::vector<Ring> rings;
};

// The node state of a node outside the boundary, beside the states 0 to 5
// of the interpolation (InterpolationOptions::states).
constexpr uint8_t outsideBoundaryState = 6;

// What the interpolation of a raster gave.
struct GridCounts
{
    int64_t nodes = 0;
    int64_t withHeight = 0;
    // Nodes outside the boundary, blank and not searched; counted in
    // blank() as well.
    int64_t outside = 0;
    // Nodes that their 250 nearest segments left open (state 0 or 1) and
    // the wider search over every segment gave a height.
    int64_t completed = 0;
    int64_t blank() const { return nodes - withHeight; }
    // The range of the heights; meaningful only when withHeight > 0.
    double lowest = 0.0;
    double highest = 0.0;
};

struct InterpolationOptions
{
    // One diagnostic line per node, in node order
    // (x,y,firstRing,firstHeight,state,secondRing,secondHeight,height);
    // nullptr for none. Not owned.
    std::ostream* diagnostics = nullptr;
    // Called now and then with the nodes done and the nodes in all; return
    // false to stop. Called on the calling thread.
    std::function<bool(int64_t done, int64_t total)> progress;
    // When not empty, receives each node's state in the order of the
    // heights (it must hold as many): 0 no contour cut among the node's
    // 250 nearest segments, 1 no second contour among them, 2 interpolated,
    // 3 extrapolated; 4 and 5 for nodes in state 0 or 1 that the wider
    // search over every segment gave a height; 6 (outsideBoundaryState)
    // outside the boundary.
    std::span<uint8_t> states;
    // A node whose first contour lies farther than this (map units), or
    // whose second lies farther than 1.5 times it, stays blank, for those
    // who prefer holes to long extrapolation. Infinity (the default): the
    // search reaches as far as the contours do. Must be positive.
    double maxDistance = std::numeric_limits<double>::infinity();
    // Threads the interpolation uses at most; 0 (the default): one per
    // core of the machine.
    int threads = 0;
    Method method = Method::rings;
    // The polygons the grid is cut to, in the contours' coordinates: a
    // node inside one of them (inside its outline and outside its holes,
    // or on any of its rings) is interpolated; any other node is not
    // searched, stays blank and has no diagnostic line. Empty: no
    // boundary, every node is interpolated.
    std::vector<Polygon> boundary;
};

struct Interpolation
{
    Status status = Status::rasterRefused;
    std::string message;
    RasterLayout layout;
    GridCounts counts;
    // Set when the diagnostic stream failed: its lines stop there, and the
    // heights are still complete.
    std::string diagnosticsProblem;
};

// Where a boundary comes from, as gdal_grid's -clipsrc takes it.
struct BoundarySource
{
    // A vector file of polygons (any format GDAL reads), a WKT POLYGON or
    // MULTIPOLYGON, or "hull": the convex hull of the contours' vertices.
    // Empty: no boundary.
    std::string source;
    // The layer of a file; empty: the first layer that holds polygons.
    std::string layer;
    // An attribute filter (an OGR SQL WHERE clause) on a file's features;
    // empty: every feature.
    std::string where;

    bool empty() const { return source.empty(); }
};

struct BoundaryRead
{
    Status status = Status::noInput;
    // Why no boundary was read, naming the file or the text at fault.
    std::string message;
    std::vector<Polygon> polygons;
};

// The polygons of a boundary source in `coordinateSystem` (WKT or a code;
// empty: the contours'). WKT text and a file without a coordinate system
// are taken to be in `givenCoordinateSystem` (empty: `coordinateSystem`)
// and moved from there; a file with one of its own is moved from it. The
// hull is made of the contours' vertices as they are. Status::ok;
// inputUnreadable with the reason for a file that is missing or
// unreadable, has no such layer, refuses the filter or holds no polygon;
// settingsRefused for WKT that is not a polygon, a coordinate system that
// cannot be read and vertices that have no image in the one asked for.
BoundaryRead readBoundary(const BoundarySource& source, const Contours& contours,
                          const std::string& coordinateSystem = {},
                          const std::string& givenCoordinateSystem = {});

// Which nodes of the request (of its window) lie inside the boundary, as
// interpolate() with InterpolationOptions::boundary tells them apart:
// inside[k] is 1 for a node inside or on a ring and 0 for one outside, in
// the order of the heights (rows from the south, x fastest); the array
// must hold layoutRaster(request).nodes() values. No boundary: every node
// is inside. The layout says why a raster or boundary was refused.
RasterLayout markInside(const std::vector<Polygon>& boundary, const RasterRequest& request,
                        std::span<uint8_t> inside);

// Interpolates the nodes of the request (of its window) into heights, the
// caller's array of layoutRaster(request).nodes() doubles (a shorter one
// refuses the raster): row by row from the south, x fastest, NaN for a
// blank node. The heights are bit for bit those a grid file of the same
// request holds. The work is spread over the machine's cores; the array
// is only written during the call.
Interpolation interpolate(const Contours& contours, const RasterRequest& request, std::span<double> heights,
                          const InterpolationOptions& options = {});

} // namespace velmora

#endif
