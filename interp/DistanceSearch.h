// DistanceSearch: the distance method's interpolation of one grid node, the
// ring rules taken to the limit of rings infinitely fine. The first contour
// is the segment nearest to the node (exact point-to-segment distance d1),
// the second the nearest segment of another height (distance d2, I its
// point nearest to the node); when the straight piece from the node to I
// crosses a segment of the first contour's height, the second height is
// mirrored about the first (state 3), else the node lies between the two
// (state 2). The node's height is (h2 * d1 + h1 * d2) / (d1 + d2), and a
// node on the first contour gets its height exactly. Every segment of the
// table takes part, however far: a node stays blank (state 1) only where
// the contours have one height, or beyond the largest distance.
//
// Segments rank by their squared distance to the node as
// distance::nearestPoint computes it, equal ones by the lower height, then
// by their place in the segment table, so that no result depends on the
// threads, windows, blocks or instruction set; the plain procedure ranks
// every segment so, and this search gives bit for bit its outcome over the
// segments it gathers for a rectangle of nodes: every segment that can
// come within reach of one of them (distance::SegmentCells finds them), the
// reach bounded by two segments of different heights found near the
// rectangle, and widened for rounding.
//
// One object per thread: it keeps the segments gathered for its last
// rectangle and the two segments its last node found. The shared part is
// only read.
#ifndef VELMORA_INTERP_DISTANCE_SEARCH_H
#define VELMORA_INTERP_DISTANCE_SEARCH_H

#include <cstdint>
#include <limits>
#include <vector>

#include "interp/SegmentTable.h"
#include "interp/distance/SegmentCells.h"

namespace distance {

// The segment table's columns, as the search reads them (not owned).
using SegmentTable = SegmentColumns;

// What the search of one node gives, for its diagnostic line
// (Px,Py,d1,h1,state,d2,h2,height) and its height. States: 0 no segment
// at all, 1 no segment of a second height, 2 interpolated, 3 extrapolated
// (h2 mirrored). Values a state does not set are not a number.
struct Outcome
{
    int32_t nodeState = 0;
    double firstDistance = std::numeric_limits<double>::quiet_NaN();
    double firstHeight = std::numeric_limits<double>::quiet_NaN();
    double secondDistance = std::numeric_limits<double>::quiet_NaN();
    double secondHeight = std::numeric_limits<double>::quiet_NaN();
    double nodeHeight = std::numeric_limits<double>::quiet_NaN();
};

} // namespace distance

class DistanceSearch
{
public:
    using Outcome = distance::Outcome;

    // The cells over the table, built once for every thread's search.
    // maxDistance: a node whose first contour lies farther, or whose second
    // lies farther than 1.5 times it, gets no height (infinity: no limit).
    class Shared
    {
    public:
        Shared(const distance::SegmentTable& table,
               double maxDistance = std::numeric_limits<double>::infinity());
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

    private:
        friend class DistanceSearch;
        distance::SegmentTable table;
        distance::SegmentCells cells;
        double maxDistance;
    };

    explicit DistanceSearch(const Shared& shared);

    // Gathers the segments for the nodes that follow inside the rectangle
    // (up to the next call); a node elsewhere gathers its own.
    void setArea(double xmin, double ymin, double xmax, double ymax);
    Outcome interpolate(double px, double py);

private:
    // A segment's place in the ranking: squared distance, then height
    // index, then table index.
    struct Rank
    {
        double squared = std::numeric_limits<double>::infinity();
        int32_t heightIndex = std::numeric_limits<int32_t>::max();
        int32_t segment = -1;

        bool before(const Rank& other) const
        {
            if (squared != other.squared)
                return squared < other.squared;
            if (heightIndex != other.heightIndex)
                return heightIndex < other.heightIndex;
            return segment < other.segment;
        }
    };

    double reachBound(double cx, double cy, double halfDiagonal);
    bool ranksBefore(int32_t i, int32_t j) const;
    // knownLeast: the least squared distance among them, when known; else
    // not a number.
    int32_t nearestGathered(double otherHeight,
                            double knownLeast = std::numeric_limits<double>::quiet_NaN()) const;
    double squaredTo(int32_t segment, double px, double py) const;
    void gather(const distance::Box& area);
    void limitDistance(Outcome& node) const;

    const Shared& shared;
    const distance::SegmentTable& table;
    // The segments gathered for the rectangle, column by column, padded
    // for the lanes (distance::SegmentColumns), and their squared
    // distances to the node at hand.
    std::vector<double> x1, y1, x2, y2, dx, dy, a, height;
    std::vector<int32_t> heightIndex, segment;
    std::vector<double> squared;
    std::vector<uint32_t> seen; // per segment: the gathering that took it last
    uint32_t gathering = 0;
    distance::Box area{1.0, 1.0, 0.0, 0.0}; // empty: none gathered yet
    double areaX = 0.0, areaY = 0.0, areaHalfDiagonal = 0.0;
    // The first and second contour of the last node (-1: none), which bound
    // how far the next rectangle's nodes need look.
    int32_t lastFirst = -1;
    int32_t lastSecond = -1;
};

#endif
