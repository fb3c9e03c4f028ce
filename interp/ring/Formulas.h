// The formulas of the ring procedure in their written form: the ring cut
// test, the cut point, the crossing test and the weighting. Every search
// calls these and only these to decide a cut or a crossing, so their
// operations and their order are the contract (sel_attrib_points.h): IEEE
// arithmetic as written, no fused multiply-add (-ffp-contract=off), no
// reassociation. Inline: they run in the innermost loops.
#ifndef VELMORA_INTERP_RING_FORMULAS_H
#define VELMORA_INTERP_RING_FORMULAS_H

#include <cmath>
#include <cstdint>

namespace ring {
inline bool isInsideSegment(double t)
{
    return 0.0 < t && t < 1.0;
}

// Whether n / d can round to a value strictly between 0 and 1: n and d of
// one sign, n nearer to 0. Rounding is monotonic and 0 and 1 are exact, so
// a quotient whose exact value lies outside (0, 1) rounds outside as well.
inline bool liesStrictlyWithin(double n, double d)
{
    return (0.0 < n && n < d) || (d < n && n < 0.0);
}

// Where the ring of radius r around P meets the line through a segment,
// as parameters t of X1 + t*dx. A ring that only touches the line, and a
// segment of length zero, do not meet it.
inline bool ringMeetsLine(double X1, double Y1, double X2, double Y2, double Px, double Py, double r,
                          double& tLow, double& tHigh)
{
    const double dx = X2 - X1;
    const double dy = Y2 - Y1;
    const double a = dx * dx + dy * dy;
    const double b = (Y1 - Py) * dy + dx * (X1 - Px);
    const double e = (X1 - Px) * (X1 - Px) + (Y1 - Py) * (Y1 - Py) - r * r;
    if (!(b * b > a * e))
        return false;
    const double disc = b * b - a * e;
    tHigh = (std::sqrt(disc) - b) / a;
    tLow = (-b - std::sqrt(disc)) / a;
    return true;
}

// The ring cuts the segment strictly between its end points.
inline bool ringCutsSegment(double X1, double Y1, double X2, double Y2, double Px, double Py, double r)
{
    double tLow = 0.0;
    double tHigh = 0.0;
    if (!ringMeetsLine(X1, Y1, X2, Y2, Px, Py, r, tLow, tHigh))
        return false;
    return isInsideSegment(tHigh) || isInsideSegment(tLow);
}

// As ringCutsSegment, and gives the cut point nearer to the segment's start
// when the ring crosses the segment twice.
inline bool ringCutPoint(double X1, double Y1, double X2, double Y2, double Px, double Py, double r,
                         double& Ix, double& Iy)
{
    double tLow = 0.0;
    double tHigh = 0.0;
    if (!ringMeetsLine(X1, Y1, X2, Y2, Px, Py, r, tLow, tHigh))
        return false;
    double t = 0.0;
    if (isInsideSegment(tLow))
        t = tLow;
    else if (isInsideSegment(tHigh))
        t = tHigh;
    else
        return false;
    const double dx = X2 - X1;
    const double dy = Y2 - Y1;
    Ix = X1 + dx * t;
    Iy = Y1 + dy * t;
    return true;
}

// Whether the straight piece from P to I crosses the segment R strictly
// inside both. The position s on R comes from the y coordinates, or from
// the x coordinates when R is horizontal (where y says nothing). A
// segment parallel to P->I gives no finite u and never crosses.
inline bool pieceCrossesSegment(double Px, double Py, double Ix, double Iy, double X1r, double Y1r,
                                double X2r, double Y2r)
{
    const double dxr = X2r - X1r;
    const double dyr = Y2r - Y1r;
    const double uNumerator = (X1r - Px) * dyr - (Y1r - Py) * dxr;
    const double uDenominator = (Ix - Px) * dyr - dxr * (Iy - Py);
    // A quotient strictly between 0 and 1 needs a numerator strictly between
    // 0 and the denominator: the rounded quotient of any other pair lies
    // outside (or is not a number), so the division is left out for them.
    if (!liesStrictlyWithin(uNumerator, uDenominator))
        return false;
    const double u = uNumerator / uDenominator;
    if (!isInsideSegment(u))
        return false;
    double sNumerator = 0.0;
    double sDenominator = 0.0;
    if (dyr == 0.0) {
        sNumerator = Ix * u - Px * u - (X1r - Px);
        sDenominator = dxr;
    } else {
        sNumerator = Iy * u - Py * u - (Y1r - Py);
        sDenominator = dyr;
    }
    return liesStrictlyWithin(sNumerator, sDenominator) && isInsideSegment(sNumerator / sDenominator);
}

// Each height weighted with the other contour's ring number.
inline double weightedHeight(double firstHeight, int32_t firstRing, double secondHeight, int32_t secondRing)
{
    return (secondHeight * firstRing + secondRing * firstHeight) / (firstRing + secondRing);
}
} // namespace ring

#endif
