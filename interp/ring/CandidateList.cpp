/*
 * Turns the segments already held in `nearest` into a searchable list for one node: the columns
 * are sized, each segment is copied in and given its earliest ring and bucket, then a counting
 * sort orders the candidates by bucket. `nearest` and `slack` must be set before loading.
 */
#include "interp/ring/CandidateList.h"

#include <algorithm>

namespace ring {
void CandidateList::sizeColumns()
{
    const size_t count = nearest.size();
    for (std::vector<double>* column : {&x1, &y1, &x2, &y2, &height, &length, &inverseLength, &earliest})
        column->resize(count);
    heightIndex.resize(count);
    bucketOf.resize(count);
    // Assigned, not resized: a resize would keep bands worked out for an earlier node.
    bands.assign(count, unknownBand);
}

void CandidateList::copySegment(size_t c, const SegmentIndex& index, const SegmentTable& table)
{
    const SegmentIndex::Neighbour& found = nearest[c];
    const SegmentIndex::EndPoints ends = index.endPoints(found);
    x1[c] = ends.x1;
    y1[c] = ends.y1;
    x2[c] = ends.x2;
    y2[c] = ends.y2;
    height[c] = table.height[found.segment];
    heightIndex[c] = table.heightIndex[found.segment];
    length[c] = index.length(found);
    inverseLength[c] = index.inverseLength(found);
}

void CandidateList::loadForNode(const SegmentIndex& index, const SegmentTable& table,
                                const RingBounds& bounds, double px, double py, int32_t bucketCap)
{
    sizeColumns();
    int32_t lastUsedBucket = 0;
    for (size_t c = 0; c < nearest.size(); ++c) {
        // The copy comes first because `geometry` reads the columns it fills.
        copySegment(c, index, table);
        double unused = 0.0;
        earliest[c] = bounds.earliestRingWithin(geometry(static_cast<int32_t>(c)), nearest[c].distance, px,
                                                py, 0.0, slack, unused);
        // Truncation keeps the bucket a lower bound: 7.8 goes to bucket 7, and with a cap of 302,
        // 900 goes to 302.
        bucketOf[c] = earliestBucket(earliest[c], bucketCap);
        lastUsedBucket = std::max(lastUsedBucket, bucketOf[c]);
    }
    sortByEarliestRing(lastUsedBucket);
}

void CandidateList::sortByEarliestRing(int32_t lastUsedBucket)
{
    bucketStart.assign(lastUsedBucket + 2, 0);
    for (const int32_t b : bucketOf)
        ++bucketStart[b + 1];
    // Buckets 0, 2, 2 give counts 0, 1, 0, 2, which sum to 0, 1, 1, 3.
    for (size_t b = 1; b < bucketStart.size(); ++b)
        bucketStart[b] += bucketStart[b - 1];
    byEarliest.resize(bucketOf.size());
    for (size_t c = 0; c < bucketOf.size(); ++c)
        byEarliest[bucketStart[bucketOf[c]]++] = static_cast<int32_t>(c);
}

// Scans the whole list, since `nearest` need not be in rank order; 0 when empty.
double CandidateList::farthest() const
{
    double result = 0.0;
    for (const SegmentIndex::Neighbour& candidate : nearest)
        result = std::max(result, candidate.distance);
    return result;
}
} // namespace ring
