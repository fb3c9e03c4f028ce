// The distance method's per-node work in vector lanes, one segment a lane,
// on the best instruction set the processor runs (Highway's dynamic
// dispatch, as NodeBatch). Each lane evaluates distance::nearestPoint in
// its written form, so the lanes give bit for bit what the formula gives.
#ifndef VELMORA_INTERP_DISTANCE_LANES_H
#define VELMORA_INTERP_DISTANCE_LANES_H

#include <cstdint>

namespace distance {

// Columns of gathered segments; each array has room for a multiple of
// maxLanes values (count rounded up), the rest padded with coordinates
// that are not a number (whose squares count as infinity).
struct SegmentColumns
{
    const double* x1;
    const double* y1;
    const double* x2;
    const double* y2;
    const double* dx; // x2 - x1
    const double* dy; // y2 - y1
    const double* a;  // dx * dx + dy * dy
};

constexpr int32_t maxLanes = 16;

// squared[i] = nearestPoint(px, py, segment i).squared for i < count (and
// the padding), and the least of them.
double squaredDistances(const SegmentColumns& segments, int32_t count, double px, double py, double* squared);

// The least of squared[i] over i < count whose height[i] differs from
// otherHeight (not a number: over all), and the segments at it: how many,
// and the first. Both arrays padded as the columns are.
struct Least
{
    double squared;
    int32_t first; // -1: no segment of another height
    int32_t ties;  // segments at the least square
};
Least leastSquared(const double* squared, const double* height, int32_t count, double otherHeight);
// The same, the least square known already.
Least segmentsAt(const double* squared, const double* height, int32_t count, double otherHeight,
                 double least);

// Whether the piece from P to I crosses a segment i < count of the given
// height, by distance::crosses.
bool anyCrossing(const SegmentColumns& segments, const double* height, int32_t count, double ofHeight,
                 double px, double py, double ix, double iy);

} // namespace distance

#endif
