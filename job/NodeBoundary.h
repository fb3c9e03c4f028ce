// NodeBoundary: which nodes of a raster lie inside the polygons a grid is
// cut to. A node is inside when it lies inside the outline of a polygon
// and outside its holes, or on any ring of any polygon (the boundary
// itself counts as inside). The nodes are taken a row at a time: each row
// crosses every edge once, so a row of many nodes costs about as much as
// one node.
#ifndef VELMORA_JOB_NODEBOUNDARY_H
#define VELMORA_JOB_NODEBOUNDARY_H

#include <cstdint>
#include <vector>

#include "velmora/Raster.h"

class NodeBoundary
{
public:
    explicit NodeBoundary(const std::vector<velmora::Polygon>& polygons);

    // Sets inside[k] to 1 for the nodes (x[k], y) inside and to 0 for the
    // others; x must not decrease.
    void markRow(const double* x, int32_t count, double y, uint8_t* inside) const;
    bool contains(double x, double y) const;

    // The convex hull of count points, counter-clockwise, without
    // collinear vertices: fewer than three vertices when every point lies
    // on one line.
    static velmora::Ring convexHull(std::vector<double> x, std::vector<double> y);

private:
    struct Edge
    {
        double x1, y1, x2, y2;
        int32_t polygon;
    };
    struct Crossing
    {
        int32_t polygon;
        double x;
        bool operator<(const Crossing& other) const
        {
            return polygon != other.polygon ? polygon < other.polygon : x < other.x;
        }
    };

    void markInterior(const double* x, int32_t count, double y, uint8_t* inside) const;
    void markOnEdges(const double* x, int32_t count, double y, uint8_t* inside) const;

    // Sorted by their lower y (lowerY), so that a row passes over the
    // edges that lie wholly above it.
    std::vector<Edge> edges;
    std::vector<double> lowerY;
};

#endif
