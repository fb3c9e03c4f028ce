// BoundaryReader: the polygons a grid is cut to, from a vector file of any
// format GDAL reads or from WKT text, as rings of vertices. Curved rings
// are turned into straight pieces; points and lines are passed over; Z is
// ignored. No GDAL type appears in this header.
#ifndef VELMORA_GIS_BOUNDARYREADER_H
#define VELMORA_GIS_BOUNDARYREADER_H

#include <string>
#include <vector>

#include <wx/string.h>

class BoundaryReader
{
public:
    struct Ring
    {
        std::vector<double> x;
        std::vector<double> y;
    };
    // The outline first, then the holes.
    using Polygon = std::vector<Ring>;

    // Whether text reads as WKT rather than as a file name: a word of
    // letters (POLYGON, MULTIPOLYGON...) followed by "(" or by EMPTY.
    static bool looksLikeWkt(const std::string& text);

    // The polygons of one WKT geometry. False with the reason, quoting the
    // text, when GDAL cannot read it or it holds no polygon.
    bool readWkt(const std::string& text);
    // The polygons of the features of one layer of a file (empty layer:
    // the first layer that declares polygons, else the first), those
    // that pass the attribute filter `where` when it is not empty (given
    // to GDAL as the layer's filter). False with the reason, naming the
    // file: it cannot be opened, has no such layer (the layers are
    // listed), refuses the filter, holds no polygon.
    bool readFile(const wxString& path, const std::string& layer, const std::string& where);

    const std::vector<Polygon>& getPolygons() const { return polygons; }
    // The layer's coordinate system as WKT; empty for WKT text and for a
    // layer without one.
    const wxString& getCoordinateSystem() const { return coordinateSystem; }
    const wxString& getError() const { return error; }

private:
    std::vector<Polygon> polygons;
    wxString coordinateSystem;
    wxString error;
};

#endif
