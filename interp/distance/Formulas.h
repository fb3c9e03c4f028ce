// The distance method's formulas in their written form: the point of a
// segment nearest to a node, the crossing test and the weighting. Every
// search of the method, fast or plain, evaluates exactly these expressions
// (the build passes -ffp-contract=off), so that they rank segments and
// weight heights bit for bit alike.
#ifndef VELMORA_INTERP_DISTANCE_FORMULAS_H
#define VELMORA_INTERP_DISTANCE_FORMULAS_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace distance {

// The point I of the segment from (x1, y1) to (x2, y2) nearest to the node
// P = (px, py), and the squared distance |P - I|^2 that ranks segments.
// With w the projection of P - A on the segment's direction and a its
// squared length: I is A where w is not positive (and for a segment of
// length zero), B where w is at least a, and A + (w / a) (B - A) between.
// A square that is not a number (coordinates whose differences overflow)
// counts as infinity.
struct NearestPoint
{
    double squared;
    double x;
    double y;
};

inline NearestPoint nearestPoint(double px, double py, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double a = dx * dx + dy * dy;
    const double w = (px - x1) * dx + (py - y1) * dy;
    double ix = x1;
    double iy = y1;
    if (w > 0.0 && a > 0.0) {
        if (w < a) {
            const double t = w / a;
            ix = x1 + t * dx;
            iy = y1 + t * dy;
        } else {
            ix = x2;
            iy = y2;
        }
    }
    const double ex = px - ix;
    const double ey = py - iy;
    const double squared = ex * ex + ey * ey;
    // Differences that overflow can make it not a number: it ranks last.
    return {std::isnan(squared) ? std::numeric_limits<double>::infinity() : squared, ix, iy};
}

// The distance a squared distance stands for, as the weights and the
// diagnostic lines take it.
inline double distanceOf(double squared)
{
    return std::sqrt(squared);
}

// Whether the straight piece from P to I crosses the segment from
// (x1, y1) to (x2, y2): the segment's box meets the piece's box (which
// keeps the test to segments no farther from P than I is, whatever the
// rounding of nearly parallel lines), and with
//   den = (Ix - Px) * dyr - dxr * (Iy - Py),
//   u   = (x1 - Px) * dyr - (y1 - Py) * dxr             (den times the place along P -> I),
//   s   = (x1 - Px) * (Iy - Py) - (y1 - Py) * (Ix - Px) (den times the place along the segment),
// both u and s lie strictly between 0 and den: the crossing lies inside
// both pieces, compared without dividing. A parallel segment (den 0) never
// crosses, nor does one that only touches the piece's ends.
inline bool crosses(double px, double py, double ix, double iy, double x1, double y1, double x2, double y2)
{
    const double loX = px < ix ? px : ix;
    const double hiX = px < ix ? ix : px;
    const double loY = py < iy ? py : iy;
    const double hiY = py < iy ? iy : py;
    if ((x1 < loX && x2 < loX) || (x1 > hiX && x2 > hiX) || (y1 < loY && y2 < loY) || (y1 > hiY && y2 > hiY))
        return false;
    const double dxr = x2 - x1;
    const double dyr = y2 - y1;
    const double den = (ix - px) * dyr - dxr * (iy - py);
    const double u = (x1 - px) * dyr - (y1 - py) * dxr;
    const double s = (x1 - px) * (iy - py) - (y1 - py) * (ix - px);
    if (den > 0.0)
        return u > 0.0 && u < den && s > 0.0 && s < den;
    return den < 0.0 && u < 0.0 && u > den && s < 0.0 && s > den;
}

// The node's height between the first contour (height h1, distance d1) and
// the second (height h2, mirrored already where it lies beyond the first,
// distance d2): each height weighted with the other's distance. A node on
// the first contour (d1 zero) takes its height exactly.
inline double weightedHeight(double h1, double d1, double h2, double d2)
{
    if (d1 == 0.0)
        return h1;
    return (h2 * d1 + h1 * d2) / (d1 + d2);
}

} // namespace distance

#endif
