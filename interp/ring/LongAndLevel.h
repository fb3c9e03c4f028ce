// The segments that no nearby gathering can be sure to hold although they
// matter to a node: long segments, whose nearer end point (by which the
// index ranks them) may lie far away while the segment passes close by, and
// nearly level segments, whose crossing test rounds so badly that it may
// report a crossing far from the piece it tests.
//
// Long segments: the index leaves out of a gathering those longer than
// its cells' longest and hands them over apart (hiddenLong); their bounds
// say from which ring on they can be cut, for every node within an offset.
//
// Nearly level segments: where a crossing test with segment R reports that
// R crosses P->I, the point Q of P->I at the computed u lies within h of
// R's line (u times the denominator equals the numerator up to rounding,
// whatever the angle), and R holds a point whose y lies within d of Q's
// (the position s on R ends between 0 and 1). Along R's line the y changes
// by its rise over its length, so Q lies within h + (d + h) * c of R, c
// being R's length over its rise (for a horizontal R the same argument
// runs on x with c = 1). Unless R is nearly level this stays below a
// quarter ring, by far at ordinary scales. The few others are listed here
// once, the most nearly level first, and tested wherever their rounding
// could matter; so are the few whose own coordinates are so large (far
// from the rest) that their rounding alone may matter.
//
// Switched off (a test does so), no bound of a long segment and no list of
// nearly level ones is trusted: every search that needs them declines the
// node to the next source.
#ifndef VELMORA_INTERP_RING_LONG_AND_LEVEL_H
#define VELMORA_INTERP_RING_LONG_AND_LEVEL_H

#include <cstdint>
#include <limits>
#include <vector>

#include "interp/SegmentIndex.h"
#include "interp/ring/Bounds.h"
#include "interp/ring/CandidateList.h"

namespace ring {
class LongAndLevel
{
public:
    LongAndLevel(const SegmentTable& table, const SegmentIndex& index, const RingBounds& bounds,
                 bool enabled);

    // A lower bound of the first ring that can cut a long segment the index
    // left out, for every node within `offset` of (px, py). Half its length
    // is all ringBound can take off the distance of its nearer end; a
    // segment thousands of cells long (a vertex slipped far away) would be
    // in reach of every ring, so its own nearest point bounds it as well.
    // Not a number when the bound is not trusted.
    double longSegmentRing(const SegmentIndex::Neighbour& far, double px, double py, double offset) const;

    // The same bound for a long segment that a gathering holds but that is
    // not one of the node's candidates, at `distance` from the node (px, py)
    // itself; not a number when not trusted.
    double gatheredLongRing(const SegmentIndex::EndPoints& ends, double distance, double length, double px,
                            double py) const;

    // The lowest first ring any segment farther than `radius` from (px, py)
    // can be cut by; negative when the bound is not trusted (extreme or
    // non-finite values). The segments in the index's cells are bounded all
    // at once by the longest of them (unless `cellsBeyond` says that none
    // lies beyond the radius), the long ones left out (`hiddenLong`) one by
    // one; infinity when none is left.
    double hiddenEarliestRing(double px, double py, double radius, bool cellsBeyond,
                              const std::vector<SegmentIndex::Neighbour>& hiddenLong) const;

    // Whether a segment of the first height whose crossing test may report
    // a crossing more than a quarter ring away from P->I does cross it.
    // `trusted` is false when the node lies too far from the table for the
    // list.
    bool nearlyLevelCrosses(double px, double py, double Ix, double Iy, double firstHeight,
                            bool& trusted) const;

private:
    struct LevelSegment
    {
        double conditioning; // its length over its rise
        int32_t segment;
    };
    void listNearlyLevel();
    // longSegmentRing from the segment's end points, the distance of the
    // nearer one and its length.
    double boundOfLong(const SegmentIndex::EndPoints& ends, double distance, double length, double px,
                       double py, double offset) const;
    static bool overflowsForEveryNode(const SegmentIndex::EndPoints& ends, double length, double px,
                                      double py, double offset);
    double segmentMagnitude(int32_t s) const;
    // Up to this (conditioning + 2) * magnitude a crossing test reports no
    // crossing more than a quarter ring away.
    double quarterRing() const;

    SegmentTable table;
    const SegmentIndex& index;
    const RingBounds& bounds;
    bool enabled;
    std::vector<LevelSegment> nearlyLevel; // the most nearly level first
    // Those whose own magnitude alone may make their crossing test report a
    // crossing far away, by (conditioning + 2) times that magnitude.
    std::vector<LevelSegment> farAndLevel;
    double tableMagnitude = 0.0;    // largest coordinate of the segments not tested one by one
    double largestMagnitude = -1.0; // largest query magnitude the list covers (negative: none)
};
} // namespace ring

#endif
