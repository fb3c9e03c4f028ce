// VectorContourSource: contour lines from any vector dataset GDAL opens
// (GeoPackage, Shapefile, GeoJSON, ...), turned into the points the BNA
// reader produces, so that everything after the reader works unchanged.
//
// One layer is read, feature by feature in layer order and vertex by
// vertex. A LineString is one record; each part of a MultiLineString is a
// record of its own; each ring of a Polygon or MultiPolygon is a record
// (closed, its first vertex repeated at the end as stored). Curves are
// turned into line strings first. Coordinates are used as stored (no
// reprojection, Z ignored), heights as stored (no rounding).
//
// The height of a line comes from, in this order:
//   1. the field named in the options;
//   2. else the one numeric field named elev, elevation, height, hoehe, z,
//      contour or level (any case);
//   3. else the Z of the feature's vertices, when they all share one value.
// A feature whose height is null or not a number (or, from Z, missing or
// not one value) is skipped and counted in the summary; so is one whose
// height is infinite or beyond maxContourHeight (ContourPoints.h), which
// would overflow the interpolation. A vertex that is not a pair of finite
// numbers is dropped, as the BNA reader drops a coordinate line it cannot
// read: its line runs on from the vertex before it to the one after.
//
// No GDAL type appears in this header.
#ifndef VELMORA_GIS_VECTORCONTOURSOURCE_H
#define VELMORA_GIS_VECTORCONTOURSOURCE_H

#include <cstdint>

#include <wx/string.h>

#include "lines/ContourPoints.h"

class VectorContourSource
{
public:
    struct Options
    {
        // Empty: the first layer of lines or polygons.
        wxString layerName;
        // Empty: found by its name, else the vertices' Z.
        wxString heightField;
    };

    // What the last successful read() used and left out.
    struct Summary
    {
        wxString layerName;
        wxString heightField;      // empty when the heights are the vertices' Z
        wxString coordinateSystem; // the layer's, as WKT; empty when it has none
        int64_t featuresUsed = 0;  // features that gave lines
        int64_t featuresWithoutHeight = 0;
        int64_t featuresWithoutLine = 0; // no geometry, or points only
        // Features left out for a height that is not finite or too large,
        // and the first of them ("feature 12, height inf").
        int64_t featuresWithUnusableHeight = 0;
        wxString firstUnusableHeight;
        // Vertices dropped for a coordinate that is not finite, the
        // features they were dropped from, and the first of them
        // ("feature 3, vertex 17: nan, 5120.5").
        int64_t verticesDropped = 0;
        int64_t featuresWithDroppedVertices = 0;
        wxString firstDroppedVertex;
        // The other layers of lines or polygons, when none was named and
        // the first was taken; empty when there is none.
        wxString otherLineLayers;
    };

    // Replaces the content of points with the contours of one layer of the
    // file at path. On failure points are left empty and getError() names
    // the file (and the layer) and the reason: the file cannot be opened
    // (with GDAL's reason), no such layer (the layers are listed), a layer
    // of points, an empty layer, no line feature, no usable height (the
    // numeric fields are listed), no feature with a height.
    bool read(const wxString& path, const Options& options, ContourPoints& points);

    const Summary& getSummary() const { return summary; }
    const wxString& getError() const { return error; }

private:
    Summary summary;
    wxString error;
};

#endif
