// A loaded candidate list: segments found by the index, copied into
// columns with what the searches work out about each of them (its earliest
// ring, its band of rings), and sorted by the whole part of the earliest
// ring into buckets, so that a search looks at the likeliest candidates
// first and stops at the first bucket beyond the best cut so far.
//
// The list knows nothing of where its segments came from; the sources
// (CandidateSource.h) decide which segments they are and what a search
// over them may conclude.
#ifndef VELMORA_INTERP_RING_CANDIDATE_LIST_H
#define VELMORA_INTERP_RING_CANDIDATE_LIST_H

#include <cstdint>
#include <vector>

#include "interp/SegmentIndex.h"
#include "interp/SegmentTable.h"
#include "interp/ring/Bounds.h"
#include "interp/ring/Formulas.h"

namespace ring {
// The segment table as parallel columns of n rows; not owned.
using SegmentTable = SegmentColumns;

// The first cut found so far: its ring and candidate (ring 0: none).
struct Cut
{
    int32_t ring;
    int32_t candidate;
};

// The buckets of the candidates' searches; a wider search may sort into
// as many as its rings need, up to mostBuckets.
constexpr int32_t lastBucket = secondSearchRings + 2;
constexpr int32_t mostBuckets = 1 << 16;

struct CandidateList
{
    // The segments, in the order the index returned them (a gathering
    // reorders them, see orderByBucket); `inRankOrder` says whether that is
    // their rank order already.
    std::vector<SegmentIndex::Neighbour> nearest;
    bool inRankOrder = true;
    std::vector<double> x1, y1, x2, y2, height;
    std::vector<int32_t> heightIndex;
    std::vector<double> length;        // sqrt(dx * dx + dy * dy) of each candidate
    std::vector<double> inverseLength; // 1 / length
    std::vector<RingBand> bands;       // worked out when first needed (unknownBand till then)
    std::vector<double> earliest;      // the earliest ring of each candidate
    std::vector<int32_t> bucketStart;  // where each bucket starts in byEarliest
    std::vector<int32_t> bucketOf;     // the bucket of each candidate's earliest ring (or of a bound of it)
    std::vector<int32_t> byEarliest;   // candidates by their bucket
    BandSlack slack = BandSlack::candidateRings; // for which rings its bands hold

    int32_t size() const { return static_cast<int32_t>(nearest.size()); }
    SegmentGeometry geometry(int32_t c) const
    {
        return {x1[c], y1[c], x2[c], y2[c], length[c], inverseLength[c]};
    }

    // Gives the columns room for the segments in `nearest`, with no band
    // worked out yet.
    void sizeColumns();
    // Copies what the searches need of the segment found by the index into
    // entry c.
    void copySegment(size_t c, const SegmentIndex& index, const SegmentTable& table);
    // Loads the segments in `nearest` as the candidates of the node at
    // (px, py), each with its earliest ring; `bucketCap` is the last bucket.
    void loadForNode(const SegmentIndex& index, const SegmentTable& table, const RingBounds& bounds,
                     double px, double py, int32_t bucketCap);
    // A counting sort of the candidates by bucket, counting only the
    // buckets up to the last one in use: most lists end far below the last.
    void sortByEarliestRing(int32_t lastUsedBucket);
    // The farthest ranking distance among the segments.
    double farthest() const;

    const RingBand& ringBand(int32_t c, double px, double py, const RingBounds& bounds)
    {
        if (bands[c].firstRing == unknownBand.firstRing)
            bands[c] = bounds.band(geometry(c), nearest[c].distance, px, py, slack);
        return bands[c];
    }

    // The first of the rings `from` to `last` that cuts candidate c, or 0.
    int32_t firstCutBetween(int32_t c, double px, double py, int32_t from, int32_t last, double step) const
    {
        for (int32_t l = from; l <= last; ++l) {
            if (ringCutsSegment(x1[c], y1[c], x2[c], y2[c], px, py, l * step))
                return l;
        }
        return 0;
    }

    // The exact cut test, run over the candidate's band up to `lastRing`;
    // returns the first ring that cuts, or 0.
    int32_t firstCutRing(int32_t c, double px, double py, int32_t lastRing, const RingBounds& bounds)
    {
        const RingBand& band = ringBand(c, px, py, bounds);
        return firstCutBetween(c, px, py, band.firstRing, std::min(lastRing, band.lastRing), bounds.step());
    }

    // Whether candidate c has the lower rank by the ranking distances in
    // `nearest` (the nearer, or at equal distance the lower segment index).
    bool ranksBefore(int32_t c, int32_t other) const
    {
        if (inRankOrder)
            return c < other;
        const SegmentIndex::Neighbour& a = nearest[c];
        const SegmentIndex::Neighbour& b = nearest[other];
        return a.distance < b.distance || (a.distance == b.distance && a.segment < b.segment);
    }
};

// A segment no ring cuts (a point) gets the candidates' last bucket, a
// bound as good as any, rather than the wider search's last one, which
// would make every list sort through as many buckets.
inline int32_t earliestBucket(double earliestRing, int32_t bucketCap)
{
    if (std::isinf(earliestRing))
        return lastBucket;
    return static_cast<int32_t>(std::min(earliestRing, static_cast<double>(bucketCap)));
}

// The last ring at which candidate c could still beat the best cut so far:
// the best's own ring when c comes first among equal rings (a lower height
// index, or the same one and a better rank), the ring before it otherwise.
template <class RanksBefore>
int32_t lastRingThatCanWin(const CandidateList& list, int32_t c, int32_t rings, const Cut& best,
                           const RanksBefore& ranksBefore)
{
    if (best.ring == 0)
        return rings;
    const int32_t b = best.candidate;
    const bool winsTies = list.heightIndex[c] < list.heightIndex[b] ||
                          (list.heightIndex[c] == list.heightIndex[b] && ranksBefore(c, b));
    return winsTies ? best.ring : best.ring - 1;
}
} // namespace ring

#endif
