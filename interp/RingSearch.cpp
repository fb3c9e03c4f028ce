#include "interp/RingSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
bool isInsideSegment(double t) { return 0.0 < t && t < 1.0; }

// Where the ring of radius r around P meets the line through a segment,
// as parameters t of X1 + t*dx. A ring that only touches the line, and a
// segment of length zero, do not meet it.
bool ringMeetsLine(double X1, double Y1, double X2, double Y2, double Px, double Py, double r,
                   double& tLow, double& tHigh)
{
    const double dx = X2 - X1;
    const double dy = Y2 - Y1;
    const double a = dx * dx + dy * dy;
    const double b = (Y1 - Py) * dy + dx * (X1 - Px);
    const double e = (X1 - Px) * (X1 - Px) + (Y1 - Py) * (Y1 - Py) - r * r;
    if (!(b * b > a * e))
        return false;
    const double disc = b * b - a * e;
    tHigh = (std::sqrt(disc) - b) / a;
    tLow = (-b - std::sqrt(disc)) / a;
    return true;
}

// The ring cuts the segment strictly between its end points.
bool ringCutsSegment(double X1, double Y1, double X2, double Y2, double Px, double Py, double r)
{
    double tLow = 0.0;
    double tHigh = 0.0;
    if (!ringMeetsLine(X1, Y1, X2, Y2, Px, Py, r, tLow, tHigh))
        return false;
    return isInsideSegment(tHigh) || isInsideSegment(tLow);
}

// As ringCutsSegment, and gives the cut point nearer to the segment's start
// when the ring crosses the segment twice.
bool ringCutPoint(double X1, double Y1, double X2, double Y2, double Px, double Py, double r,
                  double& Ix, double& Iy)
{
    double tLow = 0.0;
    double tHigh = 0.0;
    if (!ringMeetsLine(X1, Y1, X2, Y2, Px, Py, r, tLow, tHigh))
        return false;
    double t = 0.0;
    if (isInsideSegment(tLow))
        t = tLow;
    else if (isInsideSegment(tHigh))
        t = tHigh;
    else
        return false;
    const double dx = X2 - X1;
    const double dy = Y2 - Y1;
    Ix = X1 + dx * t;
    Iy = Y1 + dy * t;
    return true;
}

// Whether the straight piece from P to I crosses the segment R strictly
// inside both. The position s on R comes from the y coordinates, or from
// the x coordinates when R is horizontal (where y says nothing). A
// segment parallel to P->I gives no finite u and never crosses.
bool pieceCrossesSegment(double Px, double Py, double Ix, double Iy, double X1r, double Y1r,
                         double X2r, double Y2r)
{
    const double dxr = X2r - X1r;
    const double dyr = Y2r - Y1r;
    const double u = ((X1r - Px) * dyr - (Y1r - Py) * dxr) / ((Ix - Px) * dyr - dxr * (Iy - Py));
    double s = 0.0;
    if (dyr == 0.0)
        s = (Ix * u - Px * u - (X1r - Px)) / dxr;
    else
        s = (Iy * u - Py * u - (Y1r - Py)) / dyr;
    return isInsideSegment(u) && isInsideSegment(s);
}

// Each height weighted with the other contour's ring number.
double weightedHeight(double firstHeight, int32_t firstRing, double secondHeight, int32_t secondRing)
{
    return (secondHeight * firstRing + secondRing * firstHeight) / (firstRing + secondRing);
}

// Rounding moves the radius at which the cut test changes its answer away
// from the exact geometric one by a few units in the last place of S (the
// sum of the two end point distances and the length), and near a tangent by
// up to about sqrt(eps) * S and eps * S^2 / r. The band of candidate rings
// is widened by far more than that.
constexpr double bandSlack = 1e-6;
constexpr double tangentSlack = 1e-10;

// Outside this range of magnitudes the squares in the cut test may overflow
// or lose their precision to underflow, and the band is not trusted.
constexpr double tinyLength = 1e-60;
constexpr double hugeLength = 1e60;

// Nodes that go straight to the full list after a nearby search failed,
// whatever the full list then suggests: a failed attempt costs about what a
// success saves, and some inputs (extreme scales) make every attempt fail.
constexpr int32_t nodesToSkipNearby = 2;
}  // namespace

RingSearch::RingSearch(const SegmentTable& table, const SegmentIndex& index, double ringStep)
    : table(table), index(index), ringStep(ringStep), cellLength(index.longestInCells()),
      ringStepTrusted(ringStep >= tinyLength && ringStep <= hugeLength), nearbyRadius(radiusFor(4))
{
}

RingSearch::Outcome RingSearch::interpolate(double px, double py)
{
    Outcome node;
    if (nearbyPause > 0) {
        --nearbyPause;
    } else if (tryNearby) {
        if (searchNearby(px, py, node))
            return node;
        nearbyPause = nodesToSkipNearby;
    }
    gatherCandidates(px, py);
    int32_t decidingRing = 0;
    node = searchCandidates(px, py, decidingRing);
    expectNearby(decidingRing);
    return node;
}

// Neighbouring nodes are decided at nearly the same ring. When the full
// list's farthest candidate lies beyond the radius that would have decided
// this node, the next node will likely be decided nearby; otherwise a
// nearby search would only find too many segments and be wasted.
void RingSearch::expectNearby(int32_t decidingRing)
{
    if (nearest.size() < static_cast<size_t>(maxCandidates)) {
        tryNearby = true;
        return;
    }
    double farthest = 0.0;
    for (const SegmentIndex::Neighbour& candidate : nearest)
        farthest = std::max(farthest, candidate.distance);
    const double radius = nextNodeRadius(decidingRing);
    tryNearby = radius < farthest;
    if (tryNearby)
        nearbyRadius = radius;
}

// Tries the segments within a radius around the node, the radius growing
// until it decides the node; false when that would take more than the 250
// candidates (or the bounds are not to be trusted).
bool RingSearch::searchNearby(double px, double py, Outcome& node)
{
    double radius = nearbyRadius;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!index.findWithin(px, py, radius, maxCandidates, search, nearest, hiddenLong))
            return false;
        inRankOrder = false;
        loadCandidates();
        int32_t decidingRing = 0;
        node = searchCandidates(px, py, decidingRing);
        // A segment beyond the radius cannot be cut up to the deciding ring
        // (one ring of room for the rounded bound), so it cannot change the
        // outcome, whether or not it is among the 250 candidates.
        if (hiddenEarliestRing(radius) > decidingRing + 1.0) {
            nearbyRadius = nextNodeRadius(decidingRing);
            return true;
        }
        radius = std::max(2.0 * radius, radiusFor(decidingRing));
    }
    return false;
}

// The lowest first ring any segment farther than `radius` can be cut by;
// negative when the bound is not trusted (extreme or non-finite values).
// The segments in the index's cells are bounded all at once by the longest
// of them, the long ones that findWithin left out one by one.
double RingSearch::hiddenEarliestRing(double radius) const
{
    // Up to this scale the bound grows with the distance, so it holds for
    // every segment farther out as well.
    if (!(2.0 * (radius + cellLength) <= 1e6 * ringStep))
        return -1.0;
    double earliestHidden = ringBound(radius, cellLength);
    for (const SegmentIndex::Neighbour& far : hiddenLong) {
        const SegmentIndex::EndPoints e = index.endPoints(far);
        const double length = std::sqrt((e.x2 - e.x1) * (e.x2 - e.x1) + (e.y2 - e.y1) * (e.y2 - e.y1));
        const double bound = ringBound(far.distance, length);
        if (std::isnan(bound))
            return -1.0;
        earliestHidden = std::min(earliestHidden, bound);
    }
    return earliestHidden >= 0.0 ? earliestHidden : -1.0;  // also when not a number
}

// A lower bound of the first ring that can cut a segment of the given length
// whose nearer end point lies at `distance`: its nearest point lies at most
// half its length nearer. Not a number when the bound is not trusted.
double RingSearch::ringBound(double distance, double length) const
{
    const double scale = 2.0 * (distance + length);  // at least the band's scale
    if (!(ringStepTrusted && scale <= hugeLength))
        return std::numeric_limits<double>::quiet_NaN();
    const double slack = bandSlack * scale + tangentSlack * scale * (scale / ringStep);
    return (distance - 0.5 * length - slack) / ringStep;
}

// The radius the next node's nearby search starts with. Neighbouring nodes
// end their searches at nearly the same ring; a ring to spare saves most
// of the second attempts, which would take a radius twice as large.
double RingSearch::nextNodeRadius(int32_t decidingRing) const { return radiusFor(decidingRing + 1); }

// A radius that decides a node whose searches end at `decidingRing`.
double RingSearch::radiusFor(int32_t decidingRing) const
{
    const double radius = (decidingRing + 2.5) * ringStep + 0.5 * cellLength;
    return radius + 2.0 * (radius - ringBound(radius, cellLength) * ringStep - 0.5 * cellLength);
}

// Runs both searches over the candidates loaded. `decidingRing` receives
// the last ring the outcome depends on: a segment first cut beyond it could
// not have changed the outcome.
RingSearch::Outcome RingSearch::searchCandidates(double px, double py, int32_t& decidingRing)
{
    Outcome node;
    decidingRing = firstSearchRings;
    const Cut first = firstCut(px, py, firstSearchRings, false, 0.0);
    if (first.ring == 0)
        return node;
    node.nodeState = 1;
    node.firstRing = first.ring;
    node.firstHeight = candHeight[first.candidate];
    decidingRing = first.ring;
    // A first height that is not a number equals no candidate's height, not
    // even its own: nothing can bracket it.
    if (std::isnan(node.firstHeight))
        return node;

    decidingRing = secondSearchRings;
    const Cut second = firstCut(px, py, secondSearchRings, true, node.firstHeight);
    if (second.ring == 0)
        return node;
    const int32_t c = second.candidate;
    const int32_t L = second.ring;
    // The crossing test looks at segments near the straight piece from the
    // node to a point on ring L, which no segment first cut beyond L + 1
    // comes near.
    decidingRing = L;
    double Ix = 0.0;
    double Iy = 0.0;
    ringCutPoint(candX1[c], candY1[c], candX2[c], candY2[c], px, py, L * ringStep, Ix, Iy);
    const double H = candHeight[c];
    node.secondRing = L;
    if (crossesFirstContour(px, py, Ix, Iy, node.firstHeight)) {
        node.nodeState = 3;
        node.secondHeight = node.firstHeight + (node.firstHeight - H);
        node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, node.secondHeight, L);
    } else {
        node.nodeState = 2;
        node.secondHeight = H;
        node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, H, L);
    }
    return node;
}

void RingSearch::gatherCandidates(double px, double py)
{
    inRankOrder = index.findNearestUnordered(px, py, maxCandidates, search, nearest);
    loadCandidates();
}

void RingSearch::loadCandidates()
{
    const size_t count = nearest.size();
    candX1.resize(count);
    candY1.resize(count);
    candX2.resize(count);
    candY2.resize(count);
    candHeight.resize(count);
    candHeightIndex.resize(count);
    bands.assign(count, unknownBand);
    earliest.resize(count);
    bucketOf.resize(count);
    int32_t lastUsedBucket = 0;
    for (size_t c = 0; c < count; ++c) {
        const int32_t s = nearest[c].segment;
        const SegmentIndex::EndPoints ends = index.endPoints(nearest[c]);
        candX1[c] = ends.x1;
        candY1[c] = ends.y1;
        candX2[c] = ends.x2;
        candY2[c] = ends.y2;
        candHeight[c] = table.height[s];
        candHeightIndex[c] = table.heightIndex[s];
        earliest[c] = earliestRing(static_cast<int32_t>(c));
        bucketOf[c] = earliestBucket(earliest[c]);
        lastUsedBucket = std::max(lastUsedBucket, bucketOf[c]);
    }
    sortByEarliestRing(lastUsedBucket);
}

// A counting sort of the candidates by the whole part of their earliest
// ring, so that the searches look at the likeliest ones first and can stop
// at the first that lies beyond the best ring found. Only the buckets up to
// the last one in use are counted: most lists end far below the last ring.
void RingSearch::sortByEarliestRing(int32_t lastUsedBucket)
{
    bucketStart.assign(lastUsedBucket + 2, 0);
    for (const int32_t b : bucketOf)
        ++bucketStart[b + 1];
    for (size_t b = 1; b < bucketStart.size(); ++b)
        bucketStart[b] += bucketStart[b - 1];
    byEarliest.resize(bucketOf.size());
    for (size_t c = 0; c < bucketOf.size(); ++c)
        byEarliest[bucketStart[bucketOf[c]]++] = static_cast<int32_t>(c);
}

int32_t RingSearch::earliestBucket(double earliestRing)
{
    return static_cast<int32_t>(std::min(earliestRing, static_cast<double>(lastBucket)));
}

// Whether candidate c has the lower rank (the nearer, or at equal distance
// the lower segment index).
bool RingSearch::ranksBefore(int32_t c, int32_t other) const
{
    if (inRankOrder)
        return c < other;
    const SegmentIndex::Neighbour& a = nearest[c];
    const SegmentIndex::Neighbour& b = nearest[other];
    return a.distance < b.distance || (a.distance == b.distance && a.segment < b.segment);
}

// A quick lower bound, from the distance of the nearer end point and the
// length, of the first ring that can cut candidate c. Points get a bound
// beyond every ring; values the band does not trust get 0.
double RingSearch::earliestRing(int32_t c) const
{
    const double dx = candX2[c] - candX1[c];
    const double dy = candY2[c] - candY1[c];
    if (dx == 0.0 && dy == 0.0)
        return 2.0 * secondSearchRings;
    const double lengthSquared = dx * dx + dy * dy;
    if (!(lengthSquared >= tinyLength * tinyLength))
        return 0.0;
    const double lowest = ringBound(nearest[c].distance, std::sqrt(lengthSquared));
    return lowest >= 0.0 ? lowest : 0.0;  // also when it is not a number
}

const RingSearch::RingBand& RingSearch::ringBand(int32_t c, double px, double py)
{
    if (bands[c].firstRing == unknownBand.firstRing)
        bands[c] = computeRingBand(c, px, py);
    return bands[c];
}

// Geometrically a ring of radius r cuts the open segment exactly when r
// lies strictly between the distance of the segment's nearest point and
// that of its farther end point.
RingSearch::RingBand RingSearch::computeRingBand(int32_t c, double px, double py) const
{
    const double ax = candX1[c] - px;
    const double ay = candY1[c] - py;
    const double dx = candX2[c] - candX1[c];
    const double dy = candY2[c] - candY1[c];
    const RingBand allRings{1, secondSearchRings};
    const RingBand noRing{1, 0};
    if (dx == 0.0 && dy == 0.0)
        return noRing;  // a point: its line is never cut

    const double length = std::sqrt(dx * dx + dy * dy);
    const double startDistance = std::sqrt(ax * ax + ay * ay);
    const double endDistance = std::sqrt((ax + dx) * (ax + dx) + (ay + dy) * (ay + dy));
    const double scale = startDistance + endDistance + length;
    if (!(ringStep >= tinyLength && ringStep <= hugeLength && length >= tinyLength
          && scale <= hugeLength))
        return allRings;

    const double foot = std::clamp(-(ax * dx + ay * dy) / (length * length), 0.0, 1.0);
    const double nearX = ax + foot * dx;
    const double nearY = ay + foot * dy;
    const double nearestPoint = std::sqrt(nearX * nearX + nearY * nearY);
    const double farthest = std::max(startDistance, endDistance);
    const double slack = bandSlack * scale + tangentSlack * scale * (scale / ringStep);

    const double low = (nearestPoint - slack) / ringStep;
    const double high = (farthest + slack) / ringStep;
    RingBand band;
    band.firstRing = low <= 1.0 ? 1 : static_cast<int32_t>(std::min(std::ceil(low), 1.0 + secondSearchRings));
    band.lastRing = high >= secondSearchRings ? secondSearchRings : static_cast<int32_t>(std::floor(high));
    return band;
}

// The exact cut test, run over the candidate's band up to `lastRing`;
// returns the first ring that cuts, or 0.
int32_t RingSearch::firstCutRing(int32_t c, double px, double py, int32_t lastRing)
{
    const RingBand& band = ringBand(c, px, py);
    const int32_t last = std::min(lastRing, band.lastRing);
    for (int32_t l = band.firstRing; l <= last; ++l) {
        if (ringCutsSegment(candX1[c], candY1[c], candX2[c], candY2[c], px, py, l * ringStep))
            return l;
    }
    return 0;
}

// Makes c the best cut if it is cut earlier in the order ring number,
// height index, rank. Only the rings that could still win are tested.
void RingSearch::tryCandidate(int32_t c, double px, double py, int32_t rings, Cut& best)
{
    int32_t lastRing = rings;
    if (best.ring != 0) {
        const int32_t b = best.candidate;
        const bool winsTies = candHeightIndex[c] < candHeightIndex[b]
                              || (candHeightIndex[c] == candHeightIndex[b] && ranksBefore(c, b));
        lastRing = winsTies ? best.ring : best.ring - 1;
    }
    // The bound is rounded: one ring of room.
    if (lastRing < 1 || earliest[c] > lastRing + 1.0)
        return;
    const int32_t ring = firstCutRing(c, px, py, lastRing);
    if (ring != 0)
        best = {ring, c};
}

// The first cut in the order ring number, height index, rank, over rings 1
// to `rings`, optionally among the candidates of another height only.
// Candidates that may be cut early go first: the first cut found usually
// rules out all the others.
RingSearch::Cut RingSearch::firstCut(double px, double py, int32_t rings, bool skipFirstHeight,
                                     double firstHeight)
{
    Cut best{0, -1};
    for (const int32_t c : byEarliest) {
        if (best.ring != 0 && earliest[c] > best.ring + 1.0) {
            // Sorted by the whole part: all that follow lie beyond it too.
            if (bucketOf[c] > best.ring + 1)
                break;
            continue;
        }
        if (!(skipFirstHeight && candHeight[c] == firstHeight))
            tryCandidate(c, px, py, rings, best);
    }
    return best;
}

bool RingSearch::crossesFirstContour(double px, double py, double Ix, double Iy,
                                     double firstHeight) const
{
    const int32_t count = static_cast<int32_t>(nearest.size());
    for (int32_t R = 0; R < count; ++R) {
        if (candHeight[R] == firstHeight
            && pieceCrossesSegment(px, py, Ix, Iy, candX1[R], candY1[R], candX2[R], candY2[R]))
            return true;
    }
    return false;
}
