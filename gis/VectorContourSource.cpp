#include "gis/VectorContourSource.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <wx/translation.h>

#include "gis/GdalErrorCapture.h"
#include "gis/GdalSupport.h"
#include "gis/VectorFile.h"

namespace {

// Record numbers and positions are stored as int32_t, so totals are counted in 64 bits and
// compared with this limit before anything is narrowed.
constexpr int64_t maxCount = std::numeric_limits<int32_t>::max();

// Field names taken to hold the height when no field is named.
constexpr std::array<const char*, 7> heightFieldNames = {"elev", "elevation", "height", "hoehe",
                                                         "z",    "contour",   "level"};

// Scalar number types only: list types, dates and text do not count, even where GDAL could turn
// them into a number.
bool isNumeric(OGRFieldType type)
{
    return type == OFTInteger || type == OFTInteger64 || type == OFTReal;
}

// The whole name must match, but EQUAL ignores case: "ELEV" and "Height" are taken, "elev_m" is
// not.
bool isNamedLikeHeight(const char* name)
{
    for (const char* candidate : heightFieldNames) {
        if (EQUAL(name, candidate))
            return true;
    }
    return false;
}

bool isLineOrPolygon(OGRwkbGeometryType type)
{
    const OGRwkbGeometryType flat = wkbFlatten(type);
    return OGR_GT_IsSubClassOf(flat, wkbCurve) || OGR_GT_IsSubClassOf(flat, wkbSurface) ||
           OGR_GT_IsSubClassOf(flat, wkbMultiCurve) || OGR_GT_IsSubClassOf(flat, wkbMultiSurface);
}

// Whether a geometry holds a line or a polygon, inside a collection too.
bool holdsLines(const OGRGeometry& geometry)
{
    const OGRwkbGeometryType type = geometry.getGeometryType();
    if (isLineOrPolygon(type))
        return true;
    // Multipoints are collections to GDAL as well; their members are points, so the recursion ends
    // with false for them.
    if (OGR_GT_IsSubClassOf(wkbFlatten(type), wkbGeometryCollection)) {
        for (const OGRGeometry* member : *geometry.toGeometryCollection()) {
            if (holdsLines(*member))
                return true;
        }
    }
    return false;
}

// What a layer holds, as far as choosing it and its heights goes.
struct LayerGeometry
{
    // The declared type, or that of the first feature with a geometry when the declaration says
    // too little. The band check and the messages go by it.
    OGRwkbGeometryType type = wkbUnknown;
    bool lines = false;
    bool hasZ = false;
};

// A layer that declares no geometry type in particular (unknown, or a
// collection, as GeoJSON files of mixed features and some databases do)
// is judged by its first feature with a geometry.
LayerGeometry layerGeometry(OGRLayer& layer)
{
    const OGRwkbGeometryType declared = layer.GetGeomType();
    const OGRwkbGeometryType flat = wkbFlatten(declared);
    // A specific declaration settles the matter without reading a feature.
    if (flat != wkbUnknown && flat != wkbGeometryCollection)
        return {declared, isLineOrPolygon(declared), wkbHasZ(declared) != 0};
    // Stands when no feature has a geometry: the layer then counts as one without lines and is not
    // chosen.
    LayerGeometry found{declared, false, wkbHasZ(declared) != 0};
    for (const OGRFeatureUniquePtr& feature : layer) {
        if (const OGRGeometry* geometry = feature->GetGeometryRef()) {
            found = {geometry->getGeometryType(), holdsLines(*geometry), geometry->Is3D() != 0};
            break;
        }
    }
    // The loop above stops part way through the layer, so it is rewound for the reading that
    // follows.
    layer.ResetReading();
    return found;
}

wxString layerName(OGRLayer& layer)
{
    return gis::fromGdalText(layer.GetName());
}

wxString listOfLayers(GDALDataset& dataset)
{
    wxString list;
    for (OGRLayer* layer : dataset.GetLayers()) {
        list += list.empty() ? "" : ", ";
        // This is the declared type, not the one layerGeometry() finds by looking at a feature, so
        // a layer of mixed features is listed under its general type.
        list += layerName(*layer) + " (" + OGRGeometryTypeToName(layer->GetGeomType()) + ")";
    }
    return list.empty() ? wxString(_("none")) : list;
}

wxString listOfNumericFields(const OGRFeatureDefn& definition)
{
    wxString list;
    for (int i = 0; i < definition.GetFieldCount(); ++i) {
        const OGRFieldDefn* field = definition.GetFieldDefn(i);
        if (isNumeric(field->GetType()))
            list += (list.empty() ? "" : ", ") + gis::fromGdalText(field->GetNameRef());
    }
    return list.empty() ? wxString(_("none")) : list;
}

// A height written as text, as a GeoJSON file with mixed values has it:
// the whole text must be one number (infinite ones are judged later, as
// those of numeric fields are).
bool parseHeightText(const char* text, double& height)
{
    // std::from_chars skips no blanks and rejects a leading plus, so both are stripped first: "
    // +12.5 " becomes "12.5". It ignores the locale, so the decimal sign is a point whatever the
    // user's language.
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto [end, status] = std::from_chars(s.data(), s.data() + s.size(), height);
    // Requiring the end of the text to be reached turns down "12,5" and "120 m", which would
    // otherwise pass as 12 and 120. A number too large for a double, such as "1e999", fails
    // through the status.
    return !s.empty() && status == std::errc() && end == s.data() + s.size();
}

// Where the height of every feature comes from.
struct HeightRule
{
    enum class Kind
    {
        numericField,
        textField,
        vertexZ
    };
    Kind kind = Kind::vertexZ;
    // Stays -1 for vertexZ. Code that looks up the field's definition must check the kind first.
    int fieldIndex = -1;
};

// The vertices of one feature's lines, part by part; reused from feature
// to feature so that reading allocates nothing once it has warmed up.
class FeatureLines
{
public:
    // Without withZ the z array stays empty and commonZ() returns false; field heights need no Z,
    // so copying it is spared.
    explicit FeatureLines(bool withZ) : withZ(withZ) {}

    void clear()
    {
        x.clear();
        y.clear();
        z.clear();
        partEnds.clear();
        // addCurve() can only turn this off, so it has to start as true for each feature.
        all3D = true;
    }

    void add(const OGRGeometry& geometry);

    // The one Z all vertices share; false when there is none.
    bool commonZ(double& height) const
    {
        // One 2D part is enough to refuse: its z entries are zeros put in as padding, not heights.
        if (!all3D || z.empty())
            return false;
        // The comparison is exact. Vertices at 50, 50, 50 give 50, while 50, 50, 50.1 give no
        // height. A NaN differs even from itself, so it also ends here with false.
        for (const double value : z) {
            if (value != z.front())
                return false;
        }
        height = z.front();
        return true;
    }

    // x and y have the same length, and z matches them when withZ is set, so one index addresses a
    // vertex in all three.
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;
    // Parts of 4 and 3 vertices give 4, 7: the second part is the vertices 4 to 6. An empty part
    // repeats the end before it.
    std::vector<std::size_t> partEnds; // one past the last vertex of each part
    bool all3D = true;

private:
    void addCurve(const OGRSimpleCurve& curve);

    bool withZ;
};

void FeatureLines::add(const OGRGeometry& geometry)
{
    const OGRwkbGeometryType flat = wkbFlatten(geometry.getGeometryType());
    // Tested first because curved polygons and multi-curves would match none of the exact types
    // below or would be handled as plain collections. The converted geometry is linear, so the
    // second call takes one of the other branches.
    if (OGR_GT_IsNonLinear(flat)) {
        // Arcs become line strings at GDAL's default angle step.
        const std::unique_ptr<OGRGeometry> linear(geometry.getLinearGeometry());
        if (linear)
            add(*linear);
    } else if (flat == wkbLineString) {
        addCurve(*geometry.toSimpleCurve());
    } else if (flat == wkbPolygon || flat == wkbTriangle) {
        // The outer ring and each hole become parts of their own, all with the feature's height.
        for (const OGRLinearRing* ring : *geometry.toPolygon())
            addCurve(*ring);
    } else if (OGR_GT_IsSubClassOf(flat, wkbGeometryCollection)) {
        // Covers multi-line strings and multi-polygons too, since GDAL derives them from the
        // collection type.
        for (const OGRGeometry* member : *geometry.toGeometryCollection())
            add(*member);
    } else if (OGR_GT_IsSubClassOf(flat, wkbPolyhedralSurface)) {
        for (const OGRPolygon* face : *geometry.toPolyhedralSurface())
            add(*face);
    }
    // Points give no line.
}

void FeatureLines::addCurve(const OGRSimpleCurve& curve)
{
    const std::size_t offset = x.size();
    const auto count = static_cast<std::size_t>(curve.getNumPoints());
    all3D = all3D && curve.Is3D();
    x.resize(offset + count);
    y.resize(offset + count);
    if (withZ)
        z.resize(offset + count, 0.0);
    if (count > 0) {
        const bool copyZ = withZ && curve.Is3D();
        curve.getPoints(&x[offset], sizeof(double), &y[offset], sizeof(double), copyZ ? &z[offset] : nullptr,
                        copyZ ? sizeof(double) : 0);
    }
    partEnds.push_back(x.size());
}

// Reads one layer's features into the points; the caller has checked the
// layer and found the height rule.
class LayerReader
{
public:
    LayerReader(OGRLayer& layer, const HeightRule& rule, ContourPoints& points,
                VectorContourSource::Summary& summary)
        : layer(layer), rule(rule), points(points), summary(summary),
          lines(rule.kind == HeightRule::Kind::vertexZ)
    {}

    // False when the layer holds more points or lines than 32-bit counts.
    bool readAll()
    {
        // The loop ends in the same way at the last feature and at a driver error, so true means
        // only that the counts fit; the caller has to ask the error capture whether the reading
        // itself succeeded.
        for (const OGRFeatureUniquePtr& feature : layer) {
            if (!addFeature(*feature))
                return false;
        }
        return true;
    }

private:
    bool featureHeight(const OGRFeature& feature, double& height) const
    {
        switch (rule.kind) {
        case HeightRule::Kind::numericField:
            if (!feature.IsFieldSetAndNotNull(rule.fieldIndex))
                return false;
            height = feature.GetFieldAsDouble(rule.fieldIndex);
            return true;
        case HeightRule::Kind::textField:
            return feature.IsFieldSetAndNotNull(rule.fieldIndex) &&
                   parseHeightText(feature.GetFieldAsString(rule.fieldIndex), height);
        case HeightRule::Kind::vertexZ:
            return lines.commonZ(height);
        }
        return false;
    }

    bool addFeature(const OGRFeature& feature)
    {
        lines.clear();
        if (const OGRGeometry* geometry = feature.GetGeometryRef())
            lines.add(*geometry);
        if (lines.partEnds.empty()) {
            ++summary.featuresWithoutLine;
            return true;
        }
        double height = 0.0;
        if (!featureHeight(feature, height)) {
            ++summary.featuresWithoutHeight;
            return true;
        }
        if (!isUsableHeight(height)) {
            if (summary.featuresWithUnusableHeight++ == 0)
                summary.firstUnusableHeight =
                    wxString::Format(_("feature %lld, height %s"), static_cast<long long>(feature.GetFID()),
                                     wxString(gis::formatNumber(height)));
            return true;
        }
        if (static_cast<int64_t>(points.x.size() + lines.x.size()) > maxCount ||
            nextRecord + static_cast<int64_t>(lines.partEnds.size()) > maxCount)
            return false;
        append(feature.GetFID(), height);
        ++summary.featuresUsed;
        return true;
    }

    // A vertex that is not a pair of finite numbers is left out; the ones
    // around it keep their positions, as the points of a BNA record do
    // around a coordinate line that could not be read.
    void append(GIntBig feature, double height)
    {
        // Compared at the end, so that a feature with several dropped vertices is counted once.
        const int64_t droppedBefore = summary.verticesDropped;
        std::size_t start = 0;
        for (const std::size_t end : lines.partEnds) {
            // A part without vertices still takes a record number, as a BNA
            // record with a count of 0 does.
            const auto record = static_cast<int32_t>(nextRecord++);
            for (std::size_t i = start; i < end; ++i) {
                if (!isUsableVertex(lines.x[i], lines.y[i])) {
                    if (summary.verticesDropped++ == 0)
                        summary.firstDroppedVertex = wxString::Format(
                            _("feature %lld, vertex %lld: %s, %s"), static_cast<long long>(feature),
                            static_cast<long long>(i - start), wxString(gis::formatNumber(lines.x[i])),
                            wxString(gis::formatNumber(lines.y[i])));
                    continue;
                }
                points.x.push_back(lines.x[i]);
                points.y.push_back(lines.y[i]);
                points.height.push_back(height);
                points.record.push_back(record);
                // Counted within the part. With part ends 4 and 7, vertex 5 has position 1; if it
                // is dropped, the second part keeps positions 0 and 2, and the gap shows where a
                // vertex is missing.
                points.position.push_back(static_cast<int32_t>(i - start));
            }
            start = end;
        }
        // The feature still counts as used, even if every one of its vertices was dropped.
        if (summary.verticesDropped > droppedBefore)
            ++summary.featuresWithDroppedVertices;
    }

    OGRLayer& layer;
    const HeightRule& rule;
    ContourPoints& points;
    VectorContourSource::Summary& summary;
    FeatureLines lines;
    // Runs on across features and counts parts, not features: a polygon with one hole takes two
    // numbers, and the next feature goes on from there.
    int64_t nextRecord = 0;
};

// Asks the driver to leave out every field but the height, which GeoPackage
// and Shapefile then do not even read.
void ignoreOtherFields(OGRLayer& layer, const HeightRule& rule)
{
    CPLStringList ignored;
    const OGRFeatureDefn& definition = *layer.GetLayerDefn();
    for (int i = 0; i < definition.GetFieldCount(); ++i) {
        // For vertexZ the index is -1, so every attribute field is left out. Ignored fields keep
        // their place in the definition, so rule.fieldIndex stays valid.
        if (i != rule.fieldIndex)
            ignored.AddString(definition.GetFieldDefn(i)->GetNameRef());
    }
    // GDAL's special name for the feature style, which is not among the fields of the definition.
    // The geometry must not be listed here, as the lines come from it.
    ignored.AddString("OGR_STYLE");
    layer.SetIgnoredFields(const_cast<const char**>(ignored.List()));
}

wxString geometryDescription(OGRwkbGeometryType type)
{
    // Fits the sentence "holds %s geometries", where the type's own name for a layer without
    // geometry would read badly.
    return type == wkbNone ? wxString(_("no")) : wxString(OGRGeometryTypeToName(type));
}

// The steps of one read(), sharing the file's name for the messages.
class VectorContourReadSteps
{
public:
    // Both are references: a failing step writes its message straight into the caller's error, and
    // the object must not outlive the path.
    VectorContourReadSteps(const wxString& path, wxString& error) : path(path), error(error) {}

    // The named layer, or else the first one of lines or polygons.
    // The layers of lines passed over are listed in `others`.
    OGRLayer* chooseLayer(GDALDataset& dataset, const wxString& wanted, LayerGeometry& geometry,
                          wxString& others)
    {
        if (!wanted.empty())
            return namedLayer(dataset, wanted, geometry);
        OGRLayer* chosen = nullptr;
        for (OGRLayer* layer : dataset.GetLayers()) {
            const LayerGeometry candidate = layerGeometry(*layer);
            if (!candidate.lines)
                continue;
            if (chosen == nullptr) {
                chosen = layer;
                geometry = candidate;
            } else
                others += (others.empty() ? "" : ", ") + layerName(*layer);
        }
        if (chosen != nullptr)
            return chosen;
        error =
            wxString::Format(_("The contour file \"%s\" has no layer of lines or polygons; its layers: %s"),
                             path, listOfLayers(dataset));
        return nullptr;
    }

    bool chooseHeight(OGRLayer& layer, const LayerGeometry& geometry, const wxString& wanted,
                      HeightRule& rule)
    {
        if (isBandLayer(layer, geometry))
            return false;
        return !wanted.empty() ? namedHeightField(layer, wanted, rule) : findHeight(layer, geometry, rule);
    }

    // The reason when the layer gave no point at all.
    void explainNoPoints(const wxString& name, const VectorContourSource::Summary& summary)
    {
        const int64_t withLine =
            summary.featuresUsed + summary.featuresWithoutHeight + summary.featuresWithUnusableHeight;
        if (withLine + summary.featuresWithoutLine == 0)
            error = wxString::Format(_("Layer \"%s\" of \"%s\" holds no feature"), name, path);
        else if (withLine == 0)
            error =
                wxString::Format(_("Layer \"%s\" of \"%s\" holds no line or polygon feature"), name, path);
        else if (summary.featuresUsed == 0 && summary.featuresWithUnusableHeight == 0)
            error = wxString::Format(_("No feature of layer \"%s\" of \"%s\" has a height (%lld features "
                                       "without one)"),
                                     name, path, static_cast<long long>(summary.featuresWithoutHeight));
        else if (summary.featuresUsed == 0)
            error = wxString::Format(_("No feature of layer \"%s\" of \"%s\" has a usable height (%lld "
                                       "features without one, %lld with a height that is not a finite "
                                       "number of at most %g in magnitude, the first %s)"),
                                     name, path, static_cast<long long>(summary.featuresWithoutHeight),
                                     static_cast<long long>(summary.featuresWithUnusableHeight),
                                     maxContourHeight, summary.firstUnusableHeight);
        else if (summary.verticesDropped > 0)
            error = wxString::Format(_("The lines of layer \"%s\" of \"%s\" have no vertex of finite "
                                       "coordinates (%lld dropped, the first %s)"),
                                     name, path, static_cast<long long>(summary.verticesDropped),
                                     summary.firstDroppedVertex);
        else
            error = wxString::Format(_("The lines of layer \"%s\" of \"%s\" have no vertices"), name, path);
    }

private:
    // Polygons between two heights, a low and a high field, as contouring
    // into polygon bands writes them: each band's outline is no contour of
    // one height, so reading it as one would give a wrong surface.
    bool isBandLayer(OGRLayer& layer, const LayerGeometry& geometry)
    {
        if (!OGR_GT_IsSubClassOf(wkbFlatten(geometry.type), wkbSurface) &&
            !OGR_GT_IsSubClassOf(wkbFlatten(geometry.type), wkbMultiSurface))
            return false;
        const OGRFeatureDefn& definition = *layer.GetLayerDefn();
        wxString low;
        wxString high;
        for (int i = 0; i < definition.GetFieldCount(); ++i) {
            const OGRFieldDefn& field = *definition.GetFieldDefn(i);
            const wxString name = gis::fromGdalText(field.GetNameRef()).Lower();
            if (!isNumeric(field.GetType()))
                continue;
            if (name.EndsWith("min") || name.EndsWith("low"))
                low = gis::fromGdalText(field.GetNameRef());
            else if (name.EndsWith("max") || name.EndsWith("high"))
                high = gis::fromGdalText(field.GetNameRef());
        }
        if (low.empty() || high.empty())
            return false;
        error = wxString::Format(_("Layer \"%s\" of \"%s\" holds polygons between two heights (%s and %s), "
                                   "bands rather than contours; contour the elevation model as lines "
                                   "(gdal_contour without -p) and read those"),
                                 layerName(layer), path, low, high);
        return true;
    }

    OGRLayer* namedLayer(GDALDataset& dataset, const wxString& wanted, LayerGeometry& geometry)
    {
        OGRLayer* layer = dataset.GetLayerByName(wanted.utf8_string().c_str());
        if (layer == nullptr) {
            error = wxString::Format(_("The contour file \"%s\" has no layer \"%s\"; its layers: %s"), path,
                                     wanted, listOfLayers(dataset));
            return nullptr;
        }
        geometry = layerGeometry(*layer);
        if (!geometry.lines) {
            error = wxString::Format(_("Layer \"%s\" of \"%s\" holds %s geometries, not lines or polygons"),
                                     wanted, path, geometryDescription(geometry.type));
            return nullptr;
        }
        return layer;
    }

    // A field the user named: numbers, or text holding numbers.
    bool namedHeightField(OGRLayer& layer, const wxString& wanted, HeightRule& rule)
    {
        const OGRFeatureDefn& definition = *layer.GetLayerDefn();
        rule.fieldIndex = definition.GetFieldIndex(wanted.utf8_string().c_str());
        if (rule.fieldIndex < 0) {
            error = wxString::Format(_("Layer \"%s\" of \"%s\" has no field \"%s\"; its numeric fields: %s"),
                                     layerName(layer), path, wanted, listOfNumericFields(definition));
            return false;
        }
        const OGRFieldType type = definition.GetFieldDefn(rule.fieldIndex)->GetType();
        if (isNumeric(type) || type == OFTString) {
            rule.kind = isNumeric(type) ? HeightRule::Kind::numericField : HeightRule::Kind::textField;
            return true;
        }
        error =
            wxString::Format(_("The field \"%s\" of layer \"%s\" of \"%s\" holds %s values, not numbers; its "
                               "numeric fields: %s"),
                             wanted, layerName(layer), path, OGRFieldDefn::GetFieldTypeName(type),
                             listOfNumericFields(definition));
        return false;
    }

    // The one numeric field named like a height, else the vertices' Z.
    bool findHeight(OGRLayer& layer, const LayerGeometry& geometry, HeightRule& rule)
    {
        const OGRFeatureDefn& definition = *layer.GetLayerDefn();
        wxString candidates;
        int found = 0;
        for (int i = 0; i < definition.GetFieldCount(); ++i) {
            const OGRFieldDefn& field = *definition.GetFieldDefn(i);
            if (isNumeric(field.GetType()) && isNamedLikeHeight(field.GetNameRef())) {
                candidates += (candidates.empty() ? "" : ", ") + gis::fromGdalText(field.GetNameRef());
                rule.fieldIndex = i;
                ++found;
            }
        }
        if (found == 1) {
            rule.kind = HeightRule::Kind::numericField;
            return true;
        }
        if (found == 0 && geometry.hasZ) {
            rule.kind = HeightRule::Kind::vertexZ;
            return true;
        }
        for (int i = 0; found == 0 && i < definition.GetFieldCount(); ++i) {
            const OGRFieldDefn& field = *definition.GetFieldDefn(i);
            if (isNamedLikeHeight(field.GetNameRef())) {
                error = wxString::Format(
                    _("Layer \"%s\" of \"%s\" has a field \"%s\" named like a height, but "
                      "it holds %s values, not numbers; name it as the height field to "
                      "read numbers written as text. Its numeric fields: %s"),
                    layerName(layer), path, gis::fromGdalText(field.GetNameRef()),
                    OGRFieldDefn::GetFieldTypeName(field.GetType()), listOfNumericFields(definition));
                return false;
            }
        }
        error = found > 1
                    ? wxString::Format(_("Layer \"%s\" of \"%s\" has several fields that may hold the "
                                         "height (%s); name the one to use. Its numeric fields: %s"),
                                       layerName(layer), path, candidates, listOfNumericFields(definition))
                    : wxString::Format(_("Layer \"%s\" of \"%s\" has no height: no numeric field is named "
                                         "like a height (elev, elevation, height, hoehe, z, contour, level) "
                                         "and the lines have no Z. Name the height field; its numeric "
                                         "fields: %s"),
                                       layerName(layer), path, listOfNumericFields(definition));
        return false;
    }

    const wxString& path;
    wxString& error;
};

} // namespace

bool VectorContourSource::read(const wxString& path, const Options& options, ContourPoints& points)
{
    points = ContourPoints();
    summary = Summary();
    error.clear();

    const GDALDatasetUniquePtr dataset = gis::openVectorFile(path, _("contour file"), error);
    if (!dataset)
        return false;
    gis::GdalErrorCapture capture;

    VectorContourReadSteps steps(path, error);
    LayerGeometry geometry;
    OGRLayer* layer = steps.chooseLayer(*dataset, options.layerName, geometry, summary.otherLineLayers);
    HeightRule rule;
    if (layer == nullptr || !steps.chooseHeight(*layer, geometry, options.heightField, rule))
        return false;

    summary.layerName = layerName(*layer);
    if (rule.kind != HeightRule::Kind::vertexZ)
        summary.heightField =
            gis::fromGdalText(layer->GetLayerDefn()->GetFieldDefn(rule.fieldIndex)->GetNameRef());
    if (const OGRSpatialReference* system = layer->GetSpatialRef())
        summary.coordinateSystem = gis::toWkt(*system);

    ignoreOtherFields(*layer, rule);
    capture.clear();
    LayerReader reader(*layer, rule, points, summary);
    const bool fits = reader.readAll();
    if (!fits || capture.failed()) {
        error = fits ? wxString::Format(_("Cannot read layer \"%s\" of \"%s\": %s"), summary.layerName, path,
                                        capture.reason())
                     : wxString::Format(_("Layer \"%s\" of \"%s\" holds more points or lines than can be "
                                          "stored"),
                                        summary.layerName, path);
        points = ContourPoints();
        return false;
    }
    if (points.x.empty()) {
        steps.explainNoPoints(summary.layerName, summary);
        return false;
    }
    return true;
}
