// RingSearch: the interpolation of one grid node. It takes the 250 segments
// whose nearer end points lie nearest to the node as candidates, finds the
// first contour that a ring of growing radius around the node cuts, then the
// first contour of another height, and weights the two heights by their
// ring numbers (or mirrors the second one when it lies beyond the first).
//
// Instead of testing every ring against every candidate it works out for
// each candidate the narrow band of rings that can cut it at all (from the
// segment's nearest and farthest point) and runs the exact cut test only
// there. Outside that band the cut test is false whatever the rounding, so
// the first cut comes out exactly as a test of every ring would find it.
//
// Most nodes are decided by contours close by. So it first looks only at
// the segments within a small radius: when there are no more than 250 of
// them they are all candidates, and when the searches end at a ring that
// no segment beyond the radius can reach, the outcome is the one the full
// list of 250 would give. Otherwise it takes the full list. Which of the
// two to start with, and with what radius, follows from the node before:
// neighbouring nodes are decided at nearly the same ring, and the full
// list tells whether that ring lies within its 250 nearest segments.
//
// Neighbouring nodes mostly share their candidates, so nodes come in small
// areas (setArea) whose segments are gathered once, around the area's
// centre. A node of the area is first searched as a nearby search over the
// gathered segments within a radius that makes each of them its candidate;
// one that radius cannot decide takes its exact list of 250 out of a wider
// gathering, where only the segments near the edge of the list need to be
// ranked for the node. Either way a segment is worked out for the node only
// when the search reaches it, in the order of a bound that holds for the
// whole area.
//
// A node that the 250 candidates leave without two contours (state 0 or 1)
// is searched once more with every segment of the table as a candidate, in
// the same order and with the same rings, and there the rings do not stop
// at 200 and 300: they go on until one finds what the search looks for or
// has passed the farthest corner of the box around the table's end points,
// beyond which no ring can cut anything. The segments around open nodes
// that lie side by side (a valley floor) are gathered once for all of
// them (OpenArea); a lone open node gathers only the segments that can
// reach its rings, from a radius that grows until no segment beyond it can
// change the outcome. The state stays that of the 250 candidates; the
// outcome says whether the wider search completed the node.
//
// With a largest distance, a node whose first contour lies farther (ring
// times step) or whose second lies farther than one and a half times it
// gets no height, whichever search found them; the wider search then goes
// no farther than the ring that passes those distances (but always as far
// as the 200 and 300 rings of the candidates' searches).
//
// It keeps the interpolator's contract (sel_attrib_points.h): every outcome
// is bit for bit that of the plain procedure; every formula runs in its
// written form (no fused multiply-add, no reassociation); and what an
// object carries from one area to the next (gathered segments, the ring
// that decided the area before) changes its speed, never an outcome,
// whichever areas a thread is handed and in whatever order.
//
// One object per thread: it keeps the scratch memory of its searches. The
// segment table and the index are shared and only read.
#ifndef VELMORA_INTERP_RING_SEARCH_H
#define VELMORA_INTERP_RING_SEARCH_H

#include <cstdint>
#include <limits>
#include <vector>

#include "interp/NodeBatch.h"
#include "interp/SegmentIndex.h"

class RingSearch
{
public:
    // The segment table as parallel columns of n rows; not owned.
    struct SegmentTable
    {
        const double* x1;
        const double* y1;
        const double* x2;
        const double* y2;
        const double* height;
        const int32_t* heightIndex;
        int32_t n;
    };

    // What the searches found for one node. nodeState: 0 no contour cut,
    // 1 no contour of another height cut, 2 interpolated, 3 extrapolated,
    // all among the 250 candidates. Values no search set keep these: ring 0,
    // no height (NaN). In states 0 and 1 the wider search over every segment
    // may have set the first contour (state 0) and the second contour with
    // the node's height; `completed` then says that it found a second one.
    struct Outcome
    {
        int32_t nodeState = 0;
        int32_t firstRing = 0;
        double firstHeight = std::numeric_limits<double>::quiet_NaN();
        int32_t secondRing = 0;
        double secondHeight = std::numeric_limits<double>::quiet_NaN();
        double nodeHeight = std::numeric_limits<double>::quiet_NaN();
        bool completed = false;
    };

    static constexpr int32_t maxCandidates = 250;
    static constexpr int32_t firstSearchRings = 200;
    static constexpr int32_t secondSearchRings = 300;
    // The wider search never counts rings beyond this, so that the sum of
    // two ring numbers, the divisor of the weighting, stays a 32-bit number.
    static constexpr int32_t largestRing = std::numeric_limits<int32_t>::max() / 2;

    // buffer: the radius step of the rings (half the cell size);
    // maxDistance: see above (infinity: no limit, as for not a number). The
    // table and the index must outlive the object.
    RingSearch(const SegmentTable& table, const SegmentIndex& index, double buffer,
               double maxDistance = std::numeric_limits<double>::infinity());

    Outcome interpolate(double px, double py);

    // Gathers the segments around a rectangle once for the nodes that follow
    // inside it (up to the next call); a node elsewhere is searched alone.
    // A node the gathered segments cannot decide is searched alone as well.
    void setArea(double xmin, double ymin, double xmax, double ymax);
    // As above, naming the area's nodes as well (at most NodeBatch::maxLanes
    // of them; more are searched as any node): what the searches over the
    // gathered segments work out for one node they then work out for all
    // of them at once, in vector lanes (NodeBatch), where the processor's
    // vectors hold 4 doubles or more. Not copied.
    void setArea(double xmin, double ymin, double xmax, double ymax, const double* nodeX,
                 const double* nodeY, int32_t nodes);

private:
    void placeArea(double xmin, double ymin, double xmax, double ymax);
    // Rings that can cut a candidate: [firstRing, lastRing]; empty when
    // firstRing > lastRing.
    struct RingBand
    {
        int32_t firstRing;
        int32_t lastRing;
    };
    // Marks a band not yet worked out; no real band starts below ring 1.
    static constexpr RingBand unknownBand{-1, -1};

    // Which segments the candidates loaded are, which decides how segments
    // left out can still matter to the crossing test:
    // exactList - the candidates of the procedure, no more and no fewer;
    // nearbyPart - the first ones of the 250 candidates;
    // areaList - the candidates of the procedure, taken from an area's
    //            segments, where the crossing test looks only at those that
    //            can lie near the piece it tests;
    // superset - every segment that can be cut by the rings searched, and
    //            possibly more, out of a search where every segment is a
    //            candidate.
    enum class Loaded { exactList, nearbyPart, areaList, superset };

    // A segment whose crossing test is badly conditioned (see
    // buildNearlyLevelList): `conditioning` is its length over its rise.
    struct LevelSegment
    {
        double conditioning;
        int32_t segment;
    };

    // The first cut found so far: its ring and candidate (ring 0: none).
    struct Cut
    {
        int32_t ring;
        int32_t candidate;
    };

    // The last ring of the first and of the second search.
    struct RingLimits
    {
        int32_t first;
        int32_t second;
    };
    static constexpr RingLimits candidateRings{firstSearchRings, secondSearchRings};

    // What the walk over an open area looks at for each candidate, in the
    // order of the walk (see openLowerBound): the distance of the nearest
    // point from the area's centre less the room for rounding, the unit
    // vector towards that point, and the candidate's bucket and height.
    struct OpenEntry
    {
        double nearest;
        double towardsX, towardsY;
        double height;
        int32_t bucket;
    };

    bool nothingWithinCandidateRings(double px, double py, double& listReach);
    bool searchWithCandidates(double px, double py, Outcome& node, double& listReach);
    bool searchNearby(double px, double py, Outcome& node, double& radius);
    bool searchArea(double px, double py, Outcome& node);
    bool searchAreaNode(double px, double py, Outcome& node);
    bool inLane() const { return lanes.lane >= 0 && (cand == &areaSegments || cand == &areaWide); }
    size_t laneSlot(int32_t c) const { return static_cast<size_t>(c) * NodeBatch::maxLanes + lanes.lane; }
    int32_t laneOf(double px, double py) const;
    void prepareLanes();
    double laneEarliest(int32_t c);
    void workOutLanes(int32_t c, uint8_t stage);
    int32_t laneFirstCutRing(int32_t c, double px, double py, int32_t lastRing);
    void tryLaneCandidate(int32_t c, double px, double py, int32_t rings, Cut& best);
    bool searchAreaList(double px, double py, Outcome& node);
    void gatherWide();
    bool rankZone(double px, double py);
    bool isInArea(double px, double py) const;
    void nextNodeStamp();
    bool isAreaCandidate(int32_t c, double distance);
    double gatherAround(double cx, double cy, double halfDiagonal, int32_t suggestedRing);
    void loadArea(double cx, double cy, double halfDiagonal);
    template <class T>
    static void applyOrder(std::vector<T>& column, const std::vector<int32_t>& order,
                           std::vector<T>& scratch);
    bool surelyBeyond(int32_t c, double px, double py, int32_t ring) const;
    bool surelyBeyondSquared(int32_t c, double nearestSquared, int32_t ring) const;
    double nearestPointSquared(int32_t c, double px, double py) const;
    double earliestOf(int32_t c, double px, double py);
    void workOutAreaCandidate(int32_t c, double px, double py);
    bool areaCrossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                                 int32_t secondRing);
    void expectNearby(int32_t decidingRing);
    bool searchCandidates(double px, double py, Loaded loaded, const RingLimits& rings, Outcome& node,
                          int32_t& decidingRing, const RingLimits& hint = {0, 0});
    bool searchSecond(double px, double py, Loaded loaded, int32_t rings, Outcome& node,
                      int32_t& decidingRing, int32_t hint = 0);
    RingLimits widerRings(double px, double py) const;
    int32_t ringPast(double distance) const;
    double farthestEndPoint(double px, double py) const;
    void limitDistance(Outcome& node) const;
    void completeOpenNode(double px, double py, Outcome& node, double listReach,
                          const RingLimits& rings);
    bool searchOpenArea(double px, double py, const Outcome& open, const RingLimits& rings,
                        Outcome& wider);
    void gatherOpenArea(double px, double py, double halfSide, double radius, const RingLimits& rings);
    double openAreaHiddenRing(double px, double py) const;
    double openLowerBound(const OpenEntry& entry) const;
    Cut firstOpenCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight,
                     Cut best);
    bool searchEverySegmentWithin(double px, double py, double radius, const Outcome& open,
                                  const RingLimits& rings, Outcome& wider, int32_t& decidingRing);
    void searchEverySegment(double px, double py, const Outcome& open, const RingLimits& rings,
                            Outcome& wider);
    Outcome searchOpenNode(double px, double py, const Outcome& open, Loaded loaded,
                           const RingLimits& rings, bool& decided, int32_t& decidingRing,
                           const RingLimits& hint = {0, 0});
    void buildNearlyLevelList();
    bool nearlyLevelCrosses(double px, double py, double Ix, double Iy, double firstHeight,
                            bool& trusted) const;
    double hiddenEarliestRing(double px, double py, double radius, bool cellsBeyond = true) const;
    double radiusFor(int32_t decidingRing) const;
    double nextNodeRadius(int32_t decidingRing) const;
    void gatherCandidates(double px, double py);
    void loadCandidates(double px, double py);
    bool ranksBefore(int32_t c, int32_t other) const;
    double earliestRing(int32_t c, double px, double py) const;
    double earliestRingWithin(int32_t c, double px, double py, double reach, double& slack) const;
    Cut firstCutAmongOtherHeights(double px, double py, int32_t rings, double firstHeight);
    void walkOtherHeights(double firstHeight);
    int32_t otherHeightCandidate(size_t k);
    double ringBound(double distance, double length) const;
    double ringBoundFromNearest(double nearest, double distance, double length) const;
    double longSegmentRing(const SegmentIndex::Neighbour& far, double px, double py, double offset) const;
    void sizeColumns(size_t count);
    void loadSegment(size_t c, const SegmentIndex::Neighbour& found);
    void sortByEarliestRing(int32_t lastUsedBucket);
    int32_t earliestBucket(double earliestRing) const;
    const RingBand& ringBand(int32_t c, double px, double py);
    RingBand computeRingBand(int32_t c, double px, double py) const;
    RingBand computeRingBand(int32_t c, double px, double py, double nearer) const;
    RingBand untrustedBand(int32_t c, double px, double py) const;
    double widerSlack(double scale, double nearestPoint) const;
    int32_t firstCutRing(int32_t c, double px, double py, int32_t lastRing);
    int32_t firstCutBetween(int32_t c, double px, double py, int32_t from, int32_t last) const;
    Cut firstCut(double px, double py, int32_t rings, bool skipFirstHeight, double firstHeight,
                 int32_t hint = 0);
    void tryCandidate(int32_t c, double px, double py, int32_t rings, Cut& best);
    int32_t lastRingThatCanWin(int32_t c, int32_t rings, const Cut& best) const;
    bool crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                             int32_t secondRing);
    double farthestCandidate() const;

    SegmentTable table;
    const SegmentIndex& index;
    double buffer;
    double cellLength;  // longest segment the index keeps in its cells
    bool bufferTrusted;  // neither too small nor too large for the bounds
    double inverseBuffer;  // 1 / buffer
    double nearbyRadius;  // where the last nearby search was decided
    bool tryNearby = true;  // whether the full list suggests a nearby search
    int32_t nearbyPause = 0;  // nodes that go straight to the full list
    double widerRadius = 0.0;  // where the last wider search was decided (0: none yet)

    double maxDistance;  // beyond it a first contour gives no height (infinity: no limit)
    int32_t firstLimitRing;  // the first ring beyond maxDistance
    int32_t secondLimitRing;  // the first ring beyond 1.5 * maxDistance
    // The box around every segment whose coordinates all lie within
    // largestCoordinate (see farthestEndPoint); empty when there is none.
    double boxMinX, boxMinY, boxMaxX, boxMaxY;
    bool oneHeight;  // whether every segment has one and the same height

    // Segments whose rise is tiny against their length, the most nearly
    // level first; see buildNearlyLevelList.
    std::vector<LevelSegment> nearlyLevel;
    double tableMagnitude = 0.0;  // largest coordinate of the table, in magnitude
    double largestMagnitude = 0.0;  // largest query magnitude the list covers

    SegmentIndex::Search search;
    std::vector<SegmentIndex::Neighbour> hiddenLong;  // long segments left out nearby
    // Segments of the first height, kept out of the candidates of a wider
    // search for the second contour, where they matter to the crossing only.
    std::vector<SegmentIndex::Neighbour> firstHeightAside;

    static constexpr int32_t lastBucket = secondSearchRings + 2;
    // The wider search sorts its candidates into as many buckets as its
    // rings need, up to this many.
    static constexpr int32_t mostBuckets = 1 << 16;
    int32_t bucketCap = lastBucket;  // the last bucket of the list being loaded
    bool widerBands = false;  // whether bands are worked out for the wider search (widerSlack)

    // A list of candidates with what the searches work out about them.
    struct Candidates
    {
        // The segments, in the order the index returned them; `inRankOrder`
        // says whether that is their rank order already.
        std::vector<SegmentIndex::Neighbour> nearest;
        bool inRankOrder = true;
        std::vector<double> x1, y1, x2, y2, height;
        std::vector<int32_t> heightIndex;
        std::vector<double> length;  // sqrt(dx * dx + dy * dy) of each candidate
        std::vector<double> inverseLength;  // 1 / length
        std::vector<RingBand> bands;  // worked out when first needed (unknownBand till then)
        // earliestRing of each candidate; in an area worked out for each node
        // when first needed: valid where workedOutFor holds the node's stamp.
        std::vector<double> earliest;
        std::vector<uint32_t> workedOutFor;
        // Area only: a bound of the slack of earliestRing for every node of
        // the area (not a number where there is none).
        std::vector<double> slackBound;
        std::vector<int32_t> bucketStart;  // where each bucket starts in byEarliest
        std::vector<int32_t> bucketOf;  // earliestBucket of each candidate (area: a lower bound)
        std::vector<int32_t> byEarliest;  // candidates by their bucket
        // Wide area only: whether a segment is a candidate of every node of
        // the area, or lies in the zone (see WideArea).
        std::vector<uint8_t> sharedByAll;
        // What the searches over an area's segments have worked out for its
        // nodes (see Lanes), candidate by candidate: entry c * maxLanes +
        // lane. `stage` says how far candidate c is worked out for every
        // lane: 1 the squared distance of its nearest point, 2 its ranking
        // distance, earliest ring (as if it were a candidate of every node)
        // and band, 3 its first cut ring.
        struct Lanes
        {
            std::vector<uint8_t> stage;
            std::vector<double> squared, distance, earliest, firstRing, lastRing, cutRing;
            std::vector<uint8_t> untrusted;
        };
        Lanes lanes;
        // Areas and open areas: the candidates of heights other than `height`, in the
        // order of byEarliest, listed as far as the second searches of the
        // area's nodes have walked (`scanned` entries of byEarliest).
        struct OtherHeights
        {
            bool listed = false;
            double height = 0.0;
            int32_t scanned = 0;
            std::vector<int32_t> list;
        };
        OtherHeights others;
    };

    Candidates listed;  // the candidates of one node
    Candidates areaSegments;  // the segments gathered for an area of nodes
    Candidates areaWide;  // all that can be candidates of its nodes (searchAreaList)
    Candidates openSegments;  // the segments gathered for the wider searches of open nodes
    std::vector<OpenEntry> openEntries;  // of openSegments, in the same order
    Candidates* cand = &listed;  // the list the searches work on

    // The nodes of an area (see setArea) share the segments gathered around
    // its centre. Every segment whose nearer end point lies within
    // `memberRadius` of a node in it is one of the node's 250 candidates.
    struct Area
    {
        bool usable = false;
        bool nearbyGathered = false;  // whether areaSegments hold its segments
        double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
        double memberRadius = 0.0;
        // A lower bound of the first ring that can cut any segment whose
        // nearer end lies beyond memberRadius, except the long ones gathered.
        double hiddenRing = 0.0;
        std::vector<int32_t> longOnes;  // gathered candidates longer than cellLength
        // The centre of the last area gathered and its D (see gatherAround).
        double lastX = 0.0, lastY = 0.0, lastReach = 0.0;
        int32_t widestRing = 0;  // the widest deciding ring among its nodes so far
        double cx = 0.0, cy = 0.0, halfDiagonal = 0.0;  // the centre and reach of the area
    };
    // The nodes' exact lists, out of the segments within D + 2h of the
    // area's centre (h half its diagonal): the segments nearer than D - 2h
    // to the centre are candidates of every node of the area, those beyond
    // D + 2h of none, and each node ranks those in between, the zone, to
    // fill its list.
    struct WideArea
    {
        bool gathered = false;  // for the current area
        bool wanted = false;  // by a node of the current area
        // How many nodes of the current area the segments within D could
        // not have decided (see searchAreaList).
        int32_t listNeeded = 0;
        bool usable = false;
        int32_t surelyIn = 0;  // how many candidates every node shares
        // The gathered segments that are candidates of some nodes only.
        std::vector<int32_t> zone;
        double reach = 0.0;  // D
        // The node being searched, and whether its zone has been ranked
        // (and could not be).
        double nodeX = 0.0, nodeY = 0.0;
        // Zone segments nearer to the node than the first are its candidates
        // and those farther than the second are not, whatever the ranking.
        double surelyInBelow = 0.0;
        double surelyOutAbove = 0.0;
        bool zoneRanked = false;
        bool zoneUnranked = false;
        // The last of the current node's 250 candidates, once ranked.
        double lastDistance = 0.0;
        int32_t lastSegment = 0;
        std::vector<SegmentIndex::Neighbour> ranked;  // scratch of the zone's ranking
    };
    WideArea wide;
    Area area;

    // Open nodes lie side by side (a valley floor, a plateau), and their
    // wider searches reach nearly as far. So the segments within `reach` of
    // a centre are gathered once, ordered by a bound of their earliest ring
    // that holds for every node within `halfSide` of it, and each open node
    // there is searched over them as over a superset (see searchOpenArea).
    struct OpenArea
    {
        bool usable = false;
        bool wanted = false;  // whether the open node before searched beyond the candidates' rings
        double cx = 0.0, cy = 0.0;
        double halfSide = 0.0;
        double reach = 0.0;
        bool cellsBeyond = false;  // whether segments of the cells lie beyond the reach
        // Long segments beyond the reach, with their distances from the centre.
        std::vector<SegmentIndex::Neighbour> hiddenLong;
        // The last open node, and the ring each of its searches ended at.
        double lastX = std::numeric_limits<double>::quiet_NaN();
        double lastY = std::numeric_limits<double>::quiet_NaN();
        int32_t firstRing = 0;
        int32_t secondRing = 0;
        // The candidates that gave the last first and second cuts found over
        // the area (-1: none).
        int32_t firstWinner = -1;
        int32_t secondWinner = -1;
        // The node being searched: its offset from the centre.
        double offsetX = 0.0, offsetY = 0.0, offset = 0.0;
    };
    OpenArea openArea;
    SegmentIndex::Search areaSearch;
    std::vector<double> distances;  // scratch of gatherAround
    // Scratch of loadArea.
    std::vector<double> reorderedValues;
    std::vector<int32_t> reorderedIndexes;
    std::vector<SegmentIndex::Neighbour> reorderedNeighbours;
    uint32_t nodeStamp = 0;  // the area node being searched (0: none)

    // The nodes of the area, one per lane of the NodeBatch calls, which the
    // searches over areaSegments and areaWide work candidates out for.
    struct Lanes
    {
        int32_t count = 0;  // 0: the area's nodes are not known
        int32_t lane = -1;  // the lane of the node being searched (-1: none)
        alignas(64) double x[NodeBatch::maxLanes] = {};
        alignas(64) double y[NodeBatch::maxLanes] = {};
    };
    Lanes lanes;
    // earliest[] of an area candidate that is not one of the node's
    // candidates (for the nearby search over an area: not one for sure).
    static constexpr double notLoaded = 1e9;
};

#endif
