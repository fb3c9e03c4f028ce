// SegmentIndex: finds the segments nearest to a point, ranked exactly as a
// stable sort of the whole segment table by the distance of each segment's
// nearer end point would rank them (ties keep the lower segment index).
//
// The end points are binned into a uniform grid of cells. A query visits the
// cells in square rings around the point and stops as soon as the wanted
// number of segments lie nearer than anything in the cells not yet visited.
// The grid spans the end points but the few outermost ones on each side,
// and its cells are sized by the number of segments within it: a stray
// vertex far from the rest (a digitising slip at 0,0, say) does not blow
// the cells up to the size of its bounding box. End points beyond the grid
// are binned into its border cells, which then reach out without end.
// Distances are the same rounded doubles a full sort compares, so ties and
// their order come out the same as there.
//
// Part of the interpolator's contract (sel_attrib_points.h): a query gives
// the very candidates, in the very order, that the plain procedure's full
// sort gives, so no result depends on the index, its cell size or the
// order in which threads query it.
#ifndef VELMORA_INTERP_SEGMENT_INDEX_H
#define VELMORA_INTERP_SEGMENT_INDEX_H

#include <cmath>
#include <cstdint>
#include <vector>

class SegmentIndex
{
public:
    // Indexes n segments from (x1[s], y1[s]) to (x2[s], y2[s]). Does not copy
    // the arrays: they must stay unchanged while the index is used.
    SegmentIndex(const double* x1, const double* y1, const double* x2, const double* y2, int32_t n);

    // A segment found by a query and the distance of its nearer end point.
    struct Neighbour
    {
        double distance;
        int32_t segment;
        int32_t entry; // where the index keeps a copy of its end points, or -1
    };

    // Scratch memory of one querying thread, reused from query to query so
    // that a query allocates nothing once it has warmed up.
    class Search
    {
        friend class SegmentIndex;
        std::vector<Neighbour> found;
        std::vector<Neighbour> nearest;
        // The last query's point and the distance of its farthest result:
        // a neighbouring query finds as many results within that distance
        // plus the step between the two points, and need look no farther.
        double lastX = 0.0;
        double lastY = 0.0;
        double lastReach = 0.0;
        int32_t lastCount = -1;
    };

    // Writes the indexes of the min(count, n) segments nearest to (px, py)
    // into `nearest`, nearest first, equal distances by lower index.
    void findNearest(double px, double py, int32_t count, Search& search,
                     std::vector<int32_t>& nearest) const;

    // The same segments with their distances, for callers that need their
    // ranks only now and then. Returns true when `nearest` is in rank order
    // already; otherwise it is in no particular order and a segment ranks
    // before another when (distance, segment) is lower.
    bool findNearestUnordered(double px, double py, int32_t count, Search& search,
                              std::vector<Neighbour>& nearest) const;

    // All segments whose ranking distance is at most `radius`, in no
    // particular order; they rank by (distance, segment). Returns false,
    // with `found` incomplete, when there are more than `maxCount` of them,
    // and when coordinates that are not finite rule the grid out.
    // `hiddenLong` receives the long segments (see longestInCells) that lie
    // farther than `radius`: being long, they may still pass close by.
    bool findWithin(double px, double py, double radius, int32_t maxCount, Search& search,
                    std::vector<Neighbour>& found, std::vector<Neighbour>& hiddenLong) const;

    // The ranking distance: the distance of the nearer end point, each one
    // the rounded square root of the rounded sum of squares.
    double endPointDistance(int32_t s, double px, double py) const;

    struct EndPoints
    {
        double x1, y1, x2, y2;
    };

    // The same distance, from end points at hand.
    static double nearerEndDistance(const EndPoints& e, double px, double py);

    // The end points of a segment found by a query, from the index's own
    // copy when it has one (which lies near the other results in memory).
    EndPoints endPoints(const Neighbour& found) const
    {
        if (found.entry >= 0)
            return cellEntries[found.entry].ends;
        return {x1[found.segment], y1[found.segment], x2[found.segment], y2[found.segment]};
    }

    // The length of a segment found by a query, sqrt(dx * dx + dy * dy)
    // of its end points, from the index's copy when it has one.
    double length(const Neighbour& found) const
    {
        if (found.entry >= 0)
            return cellEntries[found.entry].length;
        return segmentLength(x1[found.segment], y1[found.segment], x2[found.segment], y2[found.segment]);
    }

    // 1 / length(found), kept with the length.
    double inverseLength(const Neighbour& found) const
    {
        if (found.entry >= 0)
            return cellEntries[found.entry].inverseLength;
        return 1.0 / length(found);
    }

    static double segmentLength(double ax, double ay, double bx, double by)
    {
        return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    }

    // The few longest segments of the table (longer than a few cells) are
    // looked at by every query; this is the length of the longest of all
    // others, which bounds how near any of them can pass by a point that
    // its end points are far from. Not finite when a coordinate is not.
    double longestInCells() const { return cellLongest; }

private:
    void buildGrid();
    void chooseGridExtent(double& maxX, double& maxY);
    int64_t cellColumn(double x) const;
    int64_t cellRow(double y) const;
    // The first and last column (row) that can hold an end point whose x
    // (y) lies between lo and hi; first > last when none can.
    void columnsBetween(double lo, double hi, int64_t& first, int64_t& last) const;
    void rowsBetween(double lo, double hi, int64_t& first, int64_t& last) const;
    // The edges of a cell; infinite for a border cell that holds end
    // points beyond the grid.
    double cellLeft(int64_t column) const;
    double cellRight(int64_t column) const;
    double cellBottom(int64_t row) const;
    double cellTop(int64_t row) const;
    struct CellEntry
    {
        EndPoints ends;
        double length;
        double inverseLength;
        int32_t segment;
        // Which end points lie in this cell: the segment is taken from the
        // cell of its nearer end only, so that a query meets it once.
        uint8_t endsHere;
    };

    static double nearerEndSquared(const EndPoints& e, double px, double py);
    static double squaredBeyond(double reach);
    void startQuery(Search& search) const;
    void setAsideLongSegments(std::vector<double>& lengths);
    void collectLong(double px, double py, double reach, Search& search) const;
    bool collectWithin(double px, double py, int32_t count, double reach, Search& search) const;
    double cellDistanceSquared(int64_t column, int64_t row, double px, double py) const;
    void collectCell(int64_t column, int64_t row, double px, double py, double reach, Search& search) const;
    void collectEntries(int64_t cell, double px, double py, double reach, double beyondReach,
                        Search& search) const;
    void collectRing(int64_t centreColumn, int64_t centreRow, int64_t ring, double px, double py,
                     double reach, Search& search) const;
    double unvisitedDistance(int64_t centreColumn, int64_t centreRow, int64_t ring, double px,
                             double py) const;
    bool enoughFound(const Search& search, double threshold, int32_t count) const;
    void rankAll(double px, double py, int32_t count, std::vector<Neighbour>& all,
                 std::vector<Neighbour>& nearest) const;
    static void takeNearest(std::vector<Neighbour>& found, int32_t count, std::vector<Neighbour>& nearest);

    const double* x1;
    const double* y1;
    const double* x2;
    const double* y2;
    int32_t n;
    double cellLongest = 0.0;

    // The grid: false when a coordinate is not finite; queries then rank
    // the whole table.
    bool gridUsable = false;
    double minX = 0.0;
    double minY = 0.0;
    double cellSize = 1.0;
    int64_t columns = 0;
    int64_t rows = 0;
    double coordinateScale = 0.0; // for the rounding margin of the stop test
    // Whether end points lie beyond the grid on that side (in its border
    // cells).
    bool openLeft = false;
    bool openRight = false;
    bool openBottom = false;
    bool openTop = false;
    std::vector<int32_t> cellStart;     // columns * rows + 1 offsets into cellEntries
    std::vector<CellEntry> cellEntries; // the segments of each cell, cell by cell,
                                        // then the long segments
    std::vector<bool> isLong;           // per segment: kept apart from the cells
};

#endif
