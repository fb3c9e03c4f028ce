/*
 * Gets boundary polygons into the coordinate system of the contours and marks the raster nodes
 * that lie inside them. readBoundary takes its polygons either from the hull of the contour
 * segments or from a reader of text and files; what the reader gives is copied into the API's own
 * types and moved when the two systems differ. markInside works apart from that, on any list of
 * polygons: it lays out the nodes, checks its arguments, then marks one row at a time. In both, a
 * failure comes back as a status and a message in the result.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/intl.h>

#include "api/ContourData.h"
#include "api/Outcomes.h"
#include "common/SystemPath.h"
#include "gis/BoundaryReader.h"
#include "gis/CoordinateSystem.h"
#include "gis/CoordinateTransform.h"
#include "job/NodeBoundary.h"
#include "velmora/Raster.h"

namespace velmora {

namespace {

// Only these three spellings are the keyword; any other text, "./hull" included, goes on to the
// reader, which is how a file of that name can still be reached.
bool isHull(const std::string& source)
{
    return source == "hull" || source == "HULL" || source == "Hull";
}

BoundaryRead refused(const wxString& message, Status status = Status::settingsRefused)
{
    BoundaryRead read;
    read.status = status;
    read.message = systemText(message);
    return read;
}

// The convex hull of every vertex of the contours.
std::vector<Polygon> hullOf(const Contours& contours)
{
    // Both ends of each segment go in, so the inner vertices of a line occur twice: a line of
    // three vertices has two segments and gives four points. The columns are copied because
    // convexHull is handed vectors to keep, while the segment table is shared and const. The list
    // returned holds one polygon even without any segment, so markInside does not take it for "no
    // boundary".
    const SegmentTable& segments = contours.data().segments;
    std::vector<double> x = segments.segX1;
    std::vector<double> y = segments.segY1;
    x.insert(x.end(), segments.segX2.begin(), segments.segX2.end());
    y.insert(y.end(), segments.segY2.begin(), segments.segY2.end());
    return {Polygon{{NodeBoundary::convexHull(std::move(x), std::move(y))}}};
}

std::vector<Polygon> polygonsOf(const std::vector<BoundaryReader::Polygon>& read)
{
    std::vector<Polygon> polygons;
    polygons.reserve(read.size());
    for (const BoundaryReader::Polygon& rings : read) {
        Polygon& polygon = polygons.emplace_back();
        for (const BoundaryReader::Ring& ring : rings)
            polygon.rings.push_back({ring.x, ring.y});
    }
    return polygons;
}

// Moves every vertex from one system into the other; false with the
// reason when there is no way or a vertex has no image there.
bool movePolygons(std::vector<Polygon>& polygons, const wxString& from, const wxString& to,
                  const wxString& what, wxString& error)
{
    // The polygons are changed in place, so after a failure some vertices are moved and others are
    // not; the caller has to discard them, as readBoundary does.
    CoordinateTransform transform;
    if (!transform.open(from, to, error)) {
        // The reason left by open is formatted into the new text before the assignment replaces
        // it.
        error = wxString::Format(_("The boundary %s cannot be moved into the grid's coordinate system: %s"),
                                 what, error);
        return false;
    }
    std::vector<char> moved;
    for (Polygon& polygon : polygons)
        for (Ring& ring : polygon.rings) {
            transform.apply(ring.x.size(), ring.x.data(), ring.y.data(), moved);
            // One vertex without an image refuses the whole boundary, since leaving it out would
            // change the shape of the area. A coordinate that is not finite counts as having no
            // image even where its flag is set.
            for (size_t k = 0; k < ring.x.size(); ++k)
                if (!moved[k] || !std::isfinite(ring.x[k]) || !std::isfinite(ring.y[k])) {
                    error = wxString::Format(_("A vertex of the boundary %s has no image in %s"), what,
                                             CoordinateSystem::name(to));
                    return false;
                }
        }
    return true;
}

// An empty definition is no error: it gives an empty WKT with ok set, which readBoundary treats as
// an unknown system.
wxString wktOf(const std::string& definition, wxString& error, bool& ok)
{
    wxString wkt;
    ok = definition.empty() || CoordinateSystem::toWkt(fromSystemPath(definition.c_str()), wkt, error);
    return wkt;
}

} // namespace

namespace detail {

std::string boundaryProblem(const std::vector<Polygon>& polygons)
{
    for (size_t p = 0; p < polygons.size(); ++p)
        for (size_t r = 0; r < polygons[p].rings.size(); ++r) {
            const Ring& ring = polygons[p].rings[r];
            // Comparing the lengths first keeps the loop below from reading past the end of a
            // shorter y. The message counts from one: p = 0 and r = 1 give "ring 2 of boundary
            // polygon 1".
            bool finite = ring.x.size() == ring.y.size();
            for (size_t k = 0; finite && k < ring.x.size(); ++k)
                finite = std::isfinite(ring.x[k]) && std::isfinite(ring.y[k]);
            if (!finite)
                return systemText(wxString::Format(
                    _("ring %zu of boundary polygon %zu has a vertex that is not a pair of finite numbers"),
                    r + 1, p + 1));
        }
    return {};
}

} // namespace detail

RasterLayout markInside(const std::vector<Polygon>& boundary, const RasterRequest& request,
                        std::span<uint8_t> inside)
{
    std::vector<double> x;
    std::vector<double> y;
    RasterLayout layout = nodeCoordinates(request, x, y);
    if (layout.status != Status::ok)
        return layout;
    // The array may be longer than the raster; the bytes after the last node are left as they
    // were.
    if (inside.size() < size_t(layout.nodes())) {
        layout.status = Status::rasterRefused;
        layout.message = systemText(_("the array of nodes inside the boundary is shorter than the raster"));
        return layout;
    }
    if (const std::string problem = detail::boundaryProblem(boundary); !problem.empty()) {
        layout.status = Status::settingsRefused;
        layout.message = problem;
        return layout;
    }
    // No polygons means no limit, so each node counts as inside.
    if (boundary.empty()) {
        std::fill_n(inside.begin(), layout.nodes(), uint8_t(1));
        return layout;
    }
    const NodeBoundary nodes(boundary);
    // Rows lie one after the other without gaps: with 5 columns, row 2 starts at byte 10.
    for (size_t row = 0; row < y.size(); ++row)
        nodes.markRow(x.data(), layout.columns, y[row], inside.data() + row * x.size());
    return layout;
}

BoundaryRead readBoundary(const BoundarySource& source, const Contours& contours,
                          const std::string& coordinateSystem, const std::string& givenCoordinateSystem)
{
    if (source.empty())
        return {};
    // The hull is made of the contours' own coordinates, so it needs no transform and neither
    // coordinate system argument is looked at.
    if (isHull(source.source)) {
        BoundaryRead read;
        read.status = Status::ok;
        read.polygons = hullOf(contours);
        return read;
    }
    wxString error;
    bool ok = true;
    const wxString target =
        wktOf(coordinateSystem.empty() ? contours.coordinateSystem() : coordinateSystem, error, ok);
    if (!ok)
        return refused(error);
    // Without a system of its own the boundary is taken to be in the target system and stays where
    // it is.
    const wxString given = givenCoordinateSystem.empty() ? target : wktOf(givenCoordinateSystem, error, ok);
    if (!ok)
        return refused(error);

    BoundaryReader reader;
    std::error_code noFile;
    // An existing file wins over text that looks like WKT. With the error code, exists answers
    // false instead of throwing, for instance when a long text is no possible file name.
    const bool isText = BoundaryReader::looksLikeWkt(source.source) &&
                        !std::filesystem::exists(std::filesystem::path(source.source), noFile);
    const wxString what =
        isText ? _("text") : wxString::Format("\"%s\"", fromSystemPath(source.source.c_str()));
    if (isText ? !reader.readWkt(source.source)
               : !reader.readFile(fromSystemPath(source.source.c_str()), source.layer, source.where))
        return refused(reader.getError(), isText ? Status::settingsRefused : Status::inputUnreadable);
    BoundaryRead read;
    read.polygons = polygonsOf(reader.getPolygons());
    // A file that says its system is moved from it; text and a file that
    // says nothing are in the given system.
    const wxString from = reader.getCoordinateSystem().empty() ? given : reader.getCoordinateSystem();
    // Coordinates are kept as they stand when either system is unknown, as there is nothing to
    // move them from or to.
    if (!from.empty() && !target.empty() && !CoordinateSystem::same(from, target) &&
        !movePolygons(read.polygons, from, target, what, error))
        return refused(error);
    read.status = Status::ok;
    return read;
}

} // namespace velmora
