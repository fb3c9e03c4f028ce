/*
 * Collects boundary polygons from WKT text or from one layer of a vector file, as rings of plain
 * coordinates. Both readers first discard the previous result, then pass each geometry to
 * addPolygons, which descends into collections and appends to the shared list. A geometry without
 * polygons is no failure there, so the readers test for an empty list at the end. When either
 * returns false, error is set and polygons is empty.
 */
#include "gis/BoundaryReader.h"

#include <cctype>
#include <cmath>
#include <memory>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <wx/translation.h>

#include "gis/GdalErrorCapture.h"
#include "gis/GdalSupport.h"
#include "gis/VectorFile.h"

namespace {

using Polygon = BoundaryReader::Polygon;

bool isSurface(OGRwkbGeometryType type)
{
    // Flattening drops the Z and M variants, so POLYGON Z counts like POLYGON.
    const OGRwkbGeometryType flat = wkbFlatten(type);
    return OGR_GT_IsSubClassOf(flat, wkbSurface) || OGR_GT_IsSubClassOf(flat, wkbMultiSurface);
}

// The vertices of one ring; false when one is not a pair of finite numbers.
bool ringOf(const OGRLinearRing& ring, BoundaryReader::Ring& vertices)
{
    for (const OGRPoint& point : ring) {
        // One NaN or infinite coordinate rejects the ring. The vertices before it have been added
        // already, so a caller that gets false has to drop what it collected.
        if (!std::isfinite(point.getX()) || !std::isfinite(point.getY()))
            return false;
        vertices.x.push_back(point.getX());
        vertices.y.push_back(point.getY());
    }
    return true;
}

// Adds the polygons a geometry holds, inside collections too; false for a
// vertex that is not finite.
bool addPolygons(const OGRGeometry& geometry, std::vector<Polygon>& polygons)
{
    const OGRwkbGeometryType flat = wkbFlatten(geometry.getGeometryType());
    if (flat == wkbPolygon) {
        Polygon polygon;
        for (const OGRLinearRing* ring : *geometry.toPolygon()) {
            polygon.emplace_back();
            if (!ringOf(*ring, polygon.back()))
                return false;
        }
        // POLYGON EMPTY, or an outline without vertices, is dropped silently. So the first ring of
        // every stored polygon has at least one vertex; holes are not checked for that.
        if (!polygon.empty() && !polygon.front().x.empty())
            polygons.push_back(std::move(polygon));
        return true;
    }
    if (OGR_GT_IsSubClassOf(flat, wkbSurface)) {
        // getLinearGeometry returns a new object, owned here and freed once its vertices are
        // copied. A curve polygon comes back as a plain polygon, which the recursion handles in
        // the branch above; a null result adds nothing and is no failure.
        const std::unique_ptr<OGRGeometry> straight(geometry.getLinearGeometry());
        return !straight || addPolygons(*straight, polygons);
    }
    if (OGR_GT_IsSubClassOf(flat, wkbGeometryCollection))
        for (const OGRGeometry* member : *geometry.toGeometryCollection())
            if (!addPolygons(*member, polygons))
                return false;
    return true;
}

// A text as messages quote it: on one line, long ones cut short.
wxString quotedText(const std::string& text)
{
    constexpr size_t longest = 60;
    std::string shown = text.size() > longest ? text.substr(0, longest) + "..." : text;
    for (char& c : shown)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return "'" + wxString::FromUTF8(shown.c_str()) + "'";
}

wxString listOfLayers(GDALDataset& dataset)
{
    wxString list;
    for (OGRLayer* layer : dataset.GetLayers())
        list += (list.empty() ? "" : ", ") + gis::fromGdalText(layer->GetName()) + " (" +
                OGRGeometryTypeToName(layer->GetGeomType()) + ")";
    return list.empty() ? wxString(_("none")) : list;
}

OGRLayer* firstPolygonLayer(GDALDataset& dataset)
{
    // A layer may leave its geometry type open and still hold polygons, so the first layer is
    // tried when none declares them. The pointer belongs to the dataset.
    for (OGRLayer* layer : dataset.GetLayers())
        if (isSurface(layer->GetGeomType()))
            return layer;
    return dataset.GetLayerCount() > 0 ? dataset.GetLayer(0) : nullptr;
}

} // namespace

bool BoundaryReader::looksLikeWkt(const std::string& text)
{
    // Blanks go first so that "Polygon ((0 0" and "POLYGON((0 0" look alike. The numbers run
    // together, but only the leading letters and what follows them count.
    std::string upper;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            upper += char(std::toupper(static_cast<unsigned char>(c)));
    size_t k = 0;
    while (k < upper.size() && upper[k] >= 'A' && upper[k] <= 'Z')
        ++k;
    if (k == 0)
        return false;
    if (k < upper.size() && upper[k] == '(')
        return true;
    // "POLYGON EMPTY", "POLYGON Z ((...", "POLYGON ZM EMPTY": the blanks are gone.
    const std::string word = upper.substr(0, k);
    // The word must also be the whole text: in "empty.shp" the letters end in EMPTY, but a dot
    // follows and the answer is false.
    for (const char* suffix : {"EMPTY", "ZEMPTY", "MEMPTY", "ZMEMPTY"})
        if (word.ends_with(suffix) && k == upper.size())
            return true;
    return false;
}

bool BoundaryReader::readWkt(const std::string& text)
{
    polygons.clear();
    coordinateSystem.clear();
    error.clear();
    gis::registerGdalDrivers();
    gis::GdalErrorCapture capture;
    OGRGeometry* parsed = nullptr;
    const OGRErr status = OGRGeometryFactory::createFromWkt(text.c_str(), nullptr, &parsed);
    // GDAL hands over the parsed object; owning it before the status is looked at frees it on
    // every return.
    const std::unique_ptr<OGRGeometry> geometry(parsed);
    if (status != OGRERR_NONE || !geometry) {
        error = wxString::Format(_("The boundary %s is not WKT that GDAL reads"), quotedText(text));
        return false;
    }
    if (!addPolygons(*geometry, polygons)) {
        error = wxString::Format(_("The boundary %s has a vertex that is not a pair of finite numbers"),
                                 quotedText(text));
        polygons.clear();
        return false;
    }
    // A readable geometry of another kind ends here: LINESTRING (0 0, 1 1) adds nothing, and
    // neither does POLYGON EMPTY, which looksLikeWkt accepts.
    if (polygons.empty()) {
        error = wxString::Format(_("The boundary %s holds no polygon (it is a %s); give a POLYGON or a "
                                   "MULTIPOLYGON"),
                                 quotedText(text), wxString(geometry->getGeometryName()));
        return false;
    }
    return true;
}

bool BoundaryReader::readFile(const wxString& path, const std::string& layerName, const std::string& where)
{
    polygons.clear();
    coordinateSystem.clear();
    error.clear();
    const GDALDatasetUniquePtr dataset = gis::openVectorFile(path, _("boundary file"), error);
    if (!dataset)
        return false;
    gis::GdalErrorCapture capture;
    OGRLayer* layer =
        layerName.empty() ? firstPolygonLayer(*dataset) : dataset->GetLayerByName(layerName.c_str());
    if (layer == nullptr) {
        error = layerName.empty()
                    ? wxString::Format(_("The boundary file \"%s\" has no layer"), path)
                    : wxString::Format(_("The boundary file \"%s\" has no layer \"%s\"; its layers: %s"),
                                       path, wxString::FromUTF8(layerName.c_str()), listOfLayers(*dataset));
        return false;
    }
    const wxString name = gis::fromGdalText(layer->GetName());
    // From here failed() and reason() speak only of the filter and the features, not of messages
    // from finding the layer.
    capture.clear();
    if (!where.empty() && layer->SetAttributeFilter(where.c_str()) != OGRERR_NONE) {
        error = wxString::Format(_("Layer \"%s\" of the boundary file \"%s\" refuses the filter %s: %s"),
                                 name, path, quotedText(where), capture.reason());
        return false;
    }
    // Set before the features are read and kept if that fails, so it means something only after a
    // true return.
    if (const OGRSpatialReference* system = layer->GetSpatialRef())
        coordinateSystem = gis::toWkt(*system);
    for (const OGRFeatureUniquePtr& feature : *layer)
        if (const OGRGeometry* geometry = feature->GetGeometryRef();
            geometry && !addPolygons(*geometry, polygons)) {
            error =
                wxString::Format(_("Feature %lld of layer \"%s\" of the boundary file \"%s\" has a vertex "
                                   "that is not a pair of finite numbers"),
                                 static_cast<long long>(feature->GetFID()), name, path);
            polygons.clear();
            return false;
        }
    // The loop ends in the same way after the last feature and after a read error; only the
    // captured failure tells them apart. Polygons read until then are discarded, since a partial
    // boundary would pass for the whole one.
    if (capture.failed()) {
        error = wxString::Format(_("Cannot read layer \"%s\" of the boundary file \"%s\": %s"), name, path,
                                 capture.reason());
        polygons.clear();
        return false;
    }
    if (polygons.empty()) {
        error =
            where.empty()
                ? wxString::Format(_("Layer \"%s\" of the boundary file \"%s\" holds no polygon"), name, path)
                : wxString::Format(_("No feature of layer \"%s\" of the boundary file \"%s\" that "
                                     "passes the filter %s holds a polygon"),
                                   name, path, quotedText(where));
        return false;
    }
    return true;
}
