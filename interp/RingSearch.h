// RingSearch: the interpolation of one grid node. It takes the 250 segments
// whose nearer end points lie nearest to the node as candidates, finds the
// first contour that a ring of growing radius around the node cuts, then the
// first contour of another height, and weights the two heights by their
// ring numbers (or mirrors the second one when it lies beyond the first).
//
// The procedure runs over candidates that one of several sources loads
// (interp/ring/, whose README maps them): each source looks at fewer
// segments than the plain procedure and declines a node whose outcome its
// segments cannot settle, bit for bit as the procedure over the node's 250
// candidates (and, for a node those leave open, over every segment) would
// give it. This class only says in which order a node's sources are tried.
//
// It keeps the interpolator's contract (sel_attrib_points.h): every outcome
// is bit for bit that of the plain procedure; every formula runs in its
// written form (no fused multiply-add, no reassociation); and what an
// object carries from one node to the next (ring::Hints, and the segments
// gathered for a square or an open area) changes its speed, never an
// outcome, whichever squares a thread is handed and in whatever order.
//
// One object per thread: it keeps the scratch memory of its searches. The
// segment table, the index and what is worked out from them once (Shared)
// are shared and only read. Its parts refer to one another, so it is
// neither copied nor moved: construct each thread's search in place
// (sel_attrib_points keeps them in a std::deque).
#ifndef VELMORA_INTERP_RING_SEARCH_H
#define VELMORA_INTERP_RING_SEARCH_H

#include <cstdint>
#include <limits>

#include "interp/SegmentIndex.h"
#include "interp/ring/Bounds.h"
#include "interp/ring/CandidateList.h"
#include "interp/ring/Hints.h"
#include "interp/ring/LongAndLevel.h"
#include "interp/ring/NodeSources.h"
#include "interp/ring/OpenArea.h"
#include "interp/ring/Options.h"
#include "interp/ring/Procedure.h"
#include "interp/ring/Square.h"
#include "interp/ring/SquareExactList.h"
#include "interp/ring/SquareGathering.h"
#include "interp/ring/TinyScale.h"
#include "interp/ring/WiderSearch.h"

class RingSearch
{
public:
    using SegmentTable = ring::SegmentTable;
    using Outcome = ring::Outcome;

    static constexpr int32_t maxCandidates = ring::maxCandidates;
    static constexpr int32_t firstSearchRings = ring::firstSearchRings;
    static constexpr int32_t secondSearchRings = ring::secondSearchRings;
    static constexpr int32_t largestRing = ring::largestRing;

    // What the searches of every thread work out once from the segment
    // table and share, only reading it. buffer: the radius step of the
    // rings (half the cell size); maxDistance: a node whose first contour
    // lies farther (ring times step) or whose second lies farther than one
    // and a half times it gets no height, whichever search found them
    // (infinity: no limit, as for not a number). The table and the index
    // must outlive it, and it every search that reads it.
    class Shared
    {
    public:
        Shared(const SegmentTable& table, const SegmentIndex& index, double buffer,
               double maxDistance = std::numeric_limits<double>::infinity(),
               const ring::Options& options = {});
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

    private:
        friend class RingSearch;
        SegmentTable table;
        const SegmentIndex& index;
        ring::Options options;
        ring::RingBounds bounds;
        double maxDistance;      // beyond it a first contour gives no height (infinity: no limit)
        int32_t firstLimitRing;  // the first ring beyond maxDistance
        int32_t secondLimitRing; // the first ring beyond 1.5 * maxDistance
        // The box around every segment whose coordinates all lie within the
        // largest coordinate (see farthestEndPoint); empty when there is none.
        double boxMinX, boxMinY, boxMaxX, boxMaxY;
        bool oneHeight; // whether every segment has one and the same height
        ring::LongAndLevel longAndLevel;
        ring::TinyScale tinyScale;
    };

    explicit RingSearch(const Shared& shared);
    RingSearch(const RingSearch&) = delete;
    RingSearch& operator=(const RingSearch&) = delete;

    Outcome interpolate(double px, double py);

    // Gathers the segments around a rectangle once for the nodes that follow
    // inside it (up to the next call); a node elsewhere is searched alone.
    // A node the gathered segments cannot decide is searched alone as well.
    void setArea(double xmin, double ymin, double xmax, double ymax);
    // As above, naming the square's nodes as well (at most NodeBatch::maxLanes
    // of them; more are searched as any node): what the searches over the
    // gathered segments work out for one node they then work out for all
    // of them at once, in vector lanes (NodeBatch), where the processor's
    // vectors hold 4 doubles or more. Not copied.
    void setArea(double xmin, double ymin, double xmax, double ymax, const double* nodeX, const double* nodeY,
                 int32_t nodes);

    // How many nodes each source decided so far.
    const ring::SourceCounts& counts() const { return decided; }

private:
    bool searchWithCandidates(double px, double py, Outcome& node, double& listReach);
    void searchWider(double px, double py, Outcome& node, double listReach, const ring::RingLimits& rings);
    ring::RingLimits widerRings(double px, double py) const;
    double farthestEndPoint(double px, double py) const;
    void limitDistance(Outcome& node) const;

    const Shared& shared;
    const SegmentTable& table;
    const ring::Options& options;
    const ring::RingBounds& bounds;
    ring::Procedure procedure;
    ring::Square square;
    ring::SquareNodes squareNodes;
    ring::SquareGathering squareGathering;
    ring::SquareExactList squareExactList;
    ring::NearbySource nearby;
    ring::ExactListSource exactList;
    ring::OpenArea openArea;
    ring::WiderSearch wider;
    ring::Hints hints;
    ring::SourceCounts decided;
};

#endif
