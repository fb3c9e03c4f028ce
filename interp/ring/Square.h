// The square of nodes being searched (RingSearch::setArea): its rectangle,
// centre and half diagonal, and its nodes, one per vector lane.
#ifndef VELMORA_INTERP_RING_SQUARE_H
#define VELMORA_INTERP_RING_SQUARE_H

#include <cmath>
#include <cstdint>

#include "interp/NodeBatch.h"

namespace ring {
struct Square
{
    // Whether the square's sources may search its nodes at all (false
    // where the table, the step or the rectangle rule it out).
    bool usable = false;
    double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
    double cx = 0.0, cy = 0.0, halfDiagonal = 0.0;

    void place(double xMin, double yMin, double xMax, double yMax)
    {
        cx = 0.5 * (xMin + xMax);
        cy = 0.5 * (yMin + yMax);
        halfDiagonal = 0.5 * std::hypot(xMax - xMin, yMax - yMin);
        xmin = xMin;
        ymin = yMin;
        xmax = xMax;
        ymax = yMax;
    }
    bool holds(double px, double py) const
    {
        return usable && px >= xmin && px <= xmax && py >= ymin && py <= ymax;
    }
};

// The nodes of the square, one per lane of the NodeBatch calls, which the
// searches over a square's segments work candidates out for.
struct SquareNodes
{
    int32_t count = 0; // 0: the square's nodes are not known
    alignas(64) double x[NodeBatch::maxLanes] = {};
    alignas(64) double y[NodeBatch::maxLanes] = {};

    // The lane of a node of the square; -1 for any other node.
    int32_t laneOf(double px, double py) const
    {
        for (int32_t k = 0; k < count; ++k) {
            if (x[k] == px && y[k] == py)
                return k;
        }
        return -1;
    }
};
} // namespace ring

#endif
