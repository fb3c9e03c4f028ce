// ContourPoints: the points of a set of contour lines in the layout of the
// line store's point arrays. Five parallel vectors, one entry per point;
// points lie record by record, and within a record in the order of the
// line. Two neighbouring points belong to the same line exactly when their
// record numbers are equal, so a segment joins point i and i + 1 whenever
// record[i] == record[i + 1].
//
// Readers of other formats fill it and hand it to the line store, which
// derives the extent, the height levels and the segments from it exactly
// as from the points of a BNA file.
#ifndef VELMORA_LINES_CONTOURPOINTS_H
#define VELMORA_LINES_CONTOURPOINTS_H

#include <cmath>
#include <cstdint>
#include <vector>

// The largest magnitude a contour's height may have. A node's height is a
// weighted mean of one contour's height h1 and another's h2 or its mirror
// image 2 h1 - h2, so it never exceeds three times this, and the weighting
// multiplies such heights by ring numbers (below 2^30) before dividing:
// with 1e37 every step stays far inside the range of a double and every
// result fits a Float32 raster (up to 3.4e38). Values that files use as
// "no data" markers (Surfer's 1.70141e38, Float32's largest, 1e308) lie
// beyond it; no terrain in any unit comes near it.
constexpr double maxContourHeight = 1e37;

inline bool isUsableHeight(double height)
{
    return std::fabs(height) <= maxContourHeight; // false for NaN as well
}

// A vertex must be a pair of finite numbers; the BNA reader never stores
// another, and other sources drop theirs.
inline bool isUsableVertex(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
}

struct ContourPoints
{
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> height;    // the height of the point's line
    std::vector<int32_t> record;   // the line's number, from 0, never decreasing
    std::vector<int32_t> position; // the point's place in its line, from 0
};

#endif
