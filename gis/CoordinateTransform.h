// CoordinateTransform: moves points from one coordinate system into
// another through GDAL and PROJ, for contours that are to be gridded in
// another system than the one they were drawn in. Points are taken and
// given in the order GIS files keep them (x the easting or longitude, y the
// northing or latitude), whatever axis order the systems define. No GDAL
// type appears here.
//
//     CoordinateTransform transform;
//     if (!transform.open(contourWkt, gridWkt, error))
//         ...;
//     std::vector<char> moved;
//     transform.apply(x.size(), x.data(), y.data(), moved);
#ifndef VELMORA_GIS_COORDINATETRANSFORM_H
#define VELMORA_GIS_COORDINATETRANSFORM_H

#include <cstddef>
#include <memory>
#include <vector>

#include <wx/string.h>

class CoordinateTransform
{
public:
    CoordinateTransform();
    ~CoordinateTransform();
    CoordinateTransform(const CoordinateTransform&) = delete;
    CoordinateTransform& operator=(const CoordinateTransform&) = delete;

    // Prepares the transformation between two systems given as WKT (or
    // anything CoordinateSystem::toWkt reads). False with the reason in
    // error when either is empty or unreadable, or when PROJ knows no way
    // from one to the other.
    bool open(const wxString& source, const wxString& target, wxString& error);

    // Moves count points in place. moved[i] tells whether GDAL found point
    // i an image in the target system; where it found none (outside the
    // area the projection covers) its coordinates are left undefined. An
    // image may still be too far out to be a number the caller can use.
    void apply(std::size_t count, double* x, double* y, std::vector<char>& moved) const;

private:
    struct Transformation;
    std::unique_ptr<Transformation> transformation;
};

#endif
