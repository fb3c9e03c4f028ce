#include "interp/RingSearch.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
bool isInsideSegment(double t) { return 0.0 < t && t < 1.0; }

// Whether n / d can round to a value strictly between 0 and 1: n and d of
// one sign, n nearer to 0. Rounding is monotonic and 0 and 1 are exact, so
// a quotient whose exact value lies outside (0, 1) rounds outside as well.
bool liesStrictlyWithin(double n, double d)
{
    return (0.0 < n && n < d) || (d < n && n < 0.0);
}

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
    const double uNumerator = (X1r - Px) * dyr - (Y1r - Py) * dxr;
    const double uDenominator = (Ix - Px) * dyr - dxr * (Iy - Py);
    // A quotient strictly between 0 and 1 needs a numerator strictly between
    // 0 and the denominator: the rounded quotient of any other pair lies
    // outside (or is not a number), so the division is left out for them.
    if (!liesStrictlyWithin(uNumerator, uDenominator))
        return false;
    const double u = uNumerator / uDenominator;
    if (!isInsideSegment(u))
        return false;
    double sNumerator = 0.0;
    double sDenominator = 0.0;
    if (dyr == 0.0) {
        sNumerator = Ix * u - Px * u - (X1r - Px);
        sDenominator = dxr;
    } else {
        sNumerator = Iy * u - Py * u - (Y1r - Py);
        sDenominator = dyr;
    }
    return liesStrictlyWithin(sNumerator, sDenominator) && isInsideSegment(sNumerator / sDenominator);
}

// The square of the distance from (px, py) to the nearest point of the
// segment between the end points.
double squaredDistanceToSegment(const SegmentIndex::EndPoints& e, double px, double py)
{
    const double ax = e.x1 - px;
    const double ay = e.y1 - py;
    const double dx = e.x2 - e.x1;
    const double dy = e.y2 - e.y1;
    const double squaredLength = dx * dx + dy * dy;
    const double foot = squaredLength > 0.0 ? std::clamp(-(ax * dx + ay * dy) / squaredLength, 0.0, 1.0) : 0.0;
    const double nearX = ax + foot * dx;
    const double nearY = ay + foot * dy;
    return nearX * nearX + nearY * nearY;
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

// A ring l can cut a candidate only when l exceeds its earliestRing, whose
// slack covers the rounding of the cut test; this room covers only the
// rounding of the bound's own last steps, for the searches that compare
// it with the ring of the best cut so far.
constexpr double ringRoom = 0.01;

// Outside this range of magnitudes the squares in the cut test may overflow
// or lose their precision to underflow, and the band is not trusted.
constexpr double tinyLength = 1e-60;
constexpr double hugeLength = 1e60;

// An open node uses the segments gathered for the open nodes around it
// when the open node before lay within this many ring steps; they are
// gathered for the nodes within the larger of this many steps and a share
// of the reach the wider search needs.
constexpr double openNeighbourSteps = 64.0;
constexpr double openHalfSideSteps = 16.0;
constexpr double openHalfSideShare = 0.05;
// The nodes come row by row: the centre lies this share of the half side
// ahead of the node that gathers, where the nodes that follow lie.
constexpr double openAhead = 0.75;

// Coordinates beyond this in magnitude take no part in the reach of the
// wider search (see farthestEndPoint).
constexpr double largestCoordinate = 1e60;

// The rings a lane's first cut is looked for in at once; nearly always the
// first ring of the band cuts, and the rest go on one by one.
constexpr int32_t laneCutRounds = 4;

// Nodes that go straight to the full list after a nearby search failed,
// whatever the full list then suggests: a failed attempt costs about what a
// success saves, and some inputs (extreme scales) make every attempt fail.
constexpr int32_t nodesToSkipNearby = 2;

// Radii a wider search tries before it takes every segment of the table.
// The radius grows by at least a quarter each time and reaches the last
// ring within a few attempts unless the bounds are not to be trusted.
constexpr int attemptsBeforeEverySegment = 12;

// The crossing test of a segment R with the piece P->I rounds so that a
// crossing it reports lies within h + (d + h) * c of P->I, where c is R's
// length over its rise (1 for a horizontal R, whose position along it comes
// from x), and d and h are each below 20 * DBL_EPSILON * M, M bounding the
// magnitudes of all coordinates involved (see buildNearlyLevelList). This
// is that factor with room to spare.
constexpr double crossingRounding = 256.0 * DBL_EPSILON;

// The most segments an area gathers. Beyond that (a dense cluster at the
// edge of the nodes' lists, say) its nodes are searched one by one, which
// costs no more than the 250 nearest segments of each.
constexpr int32_t largestGathering = 8 * RingSearch::maxCandidates;

// How many nodes of an area must need their exact lists before the nodes
// of the next area are expected to need theirs.
constexpr int32_t listNeededToExpectIt = 4;

// Relative room for the rounding of distances and bounds worked out from
// another point than the node's own (an area's centre), far above the few
// units in the last place they may differ by.
constexpr double roundingRoom = 1e-12;

// How much farther from the table than its own coordinates a node may lie
// for the list of nearly level segments still to cover its crossing test.
constexpr double magnitudeRoom = 1e3;
}  // namespace

RingSearch::RingSearch(const SegmentTable& table, const SegmentIndex& index, double buffer,
                       double maxDistance)
    : table(table), index(index), buffer(buffer), cellLength(index.longestInCells()),
      bufferTrusted(buffer >= tinyLength && buffer <= hugeLength), inverseBuffer(1.0 / buffer),
      nearbyRadius(radiusFor(4)),
      maxDistance(std::isnan(maxDistance) ? std::numeric_limits<double>::infinity() : maxDistance)
{
    firstLimitRing = ringPast(this->maxDistance);
    secondLimitRing = ringPast(1.5 * this->maxDistance);
    boxMinX = boxMinY = std::numeric_limits<double>::infinity();
    boxMaxX = boxMaxY = -std::numeric_limits<double>::infinity();
    oneHeight = true;
    for (int32_t s = 0; s < table.n; ++s) {
        oneHeight = oneHeight && table.height[s] == table.height[0];
        const double x1 = table.x1[s], y1 = table.y1[s], x2 = table.x2[s], y2 = table.y2[s];
        if (!(std::fabs(x1) <= largestCoordinate && std::fabs(y1) <= largestCoordinate
              && std::fabs(x2) <= largestCoordinate && std::fabs(y2) <= largestCoordinate))
            continue;
        boxMinX = std::min({boxMinX, x1, x2});
        boxMinY = std::min({boxMinY, y1, y2});
        boxMaxX = std::max({boxMaxX, x1, x2});
        boxMaxY = std::max({boxMaxY, y1, y2});
    }
    buildNearlyLevelList();
}

RingSearch::Outcome RingSearch::interpolate(double px, double py)
{
    Outcome node;
    double listReach = 0.0;
    const bool finalWithinCandidateRings =
        nothingWithinCandidateRings(px, py, listReach) || searchWithCandidates(px, py, node, listReach);
    if (node.nodeState <= 1 && table.n > 0) {
        // Within the candidates' 200 and 300 rings the wider search can only
        // find what they found, when they held every segment those rings can
        // reach; beyond them it goes on only where a segment lies farther:
        // for a node in state 0 beyond the first search's rings (without a
        // first contour it never starts the second), in state 1 beyond the
        // second's.
        const RingLimits rings = widerRings(px, py);
        const bool widerRingsReachFarther =
            node.nodeState == 0 ? rings.first > firstSearchRings : rings.second > secondSearchRings;
        const bool everySegmentSearched = finalWithinCandidateRings || table.n <= maxCandidates;
        if (widerRingsReachFarther || !everySegmentSearched) {
            cand = &listed;
            completeOpenNode(px, py, node, listReach, rings);
        }
    }
    limitDistance(node);
    return node;
}

// Whether no segment at all can be cut by the first search's 200 rings,
// which leaves the node in state 0 whatever its candidates, as the open
// area around it can tell (see OpenArea): no segment gathered lies within
// them, nor can one left out (one ring of room for the rounded bounds).
// Such nodes lie in the middle of a broad valley floor, and would
// otherwise each rank their 250 candidates only to find none cut.
bool RingSearch::nothingWithinCandidateRings(double px, double py, double& listReach)
{
    if (!openArea.usable || !(std::hypot(px - openArea.cx, py - openArea.cy) <= openArea.halfSide))
        return false;
    openArea.offsetX = px - openArea.cx;
    openArea.offsetY = py - openArea.cy;
    openArea.offset = std::hypot(openArea.offsetX, openArea.offsetY);
    const double reach = (firstSearchRings + 2.0 * ringRoom) * buffer;
    for (const OpenEntry& entry : openEntries) {
        if (entry.bucket > firstSearchRings + 1)
            break;
        if (!(openLowerBound(entry) > reach))
            return false;
    }
    if (!(openAreaHiddenRing(px, py) > firstSearchRings + 1.0))
        return false;
    listReach = openArea.reach - openArea.offset;
    // Its neighbours are likely open as well: the areas that follow need
    // no nearby gathering.
    ++wide.listNeeded;
    return true;
}

// The searches over the node's 250 candidates, which decide its state.
// True when the candidates held every segment that the rings up to 200 and
// 300 can cut (a nearby search); `listReach` receives how far from the node
// the segments searched reach.
bool RingSearch::searchWithCandidates(double px, double py, Outcome& node, double& listReach)
{
    // Once a node of the area needed its exact list, its neighbours likely
    // need theirs as well.
    if (!wide.wanted && searchArea(px, py, node)) {
        listReach = area.memberRadius;
        return true;
    }
    if (searchAreaList(px, py, node)) {
        listReach = wide.reach;
        return false;
    }
    // Each public call points `cand` at the list it works on (a copy of
    // the object would otherwise still point into the original).
    cand = &listed;
    if (nearbyPause > 0) {
        --nearbyPause;
    } else if (tryNearby) {
        if (searchNearby(px, py, node, listReach))
            return true;
        nearbyPause = nodesToSkipNearby;
    }
    gatherCandidates(px, py);
    int32_t decidingRing = 0;
    searchCandidates(px, py, Loaded::exactList, candidateRings, node, decidingRing);
    expectNearby(decidingRing);
    listReach = farthestCandidate();
    return false;
}

// A node beyond the largest distance keeps its rings but gets no height.
void RingSearch::limitDistance(Outcome& node) const
{
    if (node.firstRing * buffer > maxDistance || node.secondRing * buffer > 1.5 * maxDistance) {
        node.nodeHeight = std::numeric_limits<double>::quiet_NaN();
        node.completed = false;
    }
}

// The rings of the wider search: on past 200 and 300 up to the first ring
// that passes the farthest corner of the box around the end points, beyond
// which no ring cuts a segment, and with a largest distance no farther than
// the first ring beyond it. Rings that do not grow (a step that is not a
// positive number) reach no farther than 200 and 300.
RingSearch::RingLimits RingSearch::widerRings(double px, double py) const
{
    if (!(buffer > 0.0 && std::isfinite(buffer)))
        return candidateRings;
    const int32_t farthest = ringPast(farthestEndPoint(px, py));
    return {std::max(firstSearchRings, std::min(farthest, firstLimitRing)),
            std::max(secondSearchRings, std::min(farthest, secondLimitRing))};
}

// The first ring whose radius (ring number times step, as the cut test
// takes it) exceeds `distance`, at most largestRing; 0 for not a number.
int32_t RingSearch::ringPast(double distance) const
{
    if (std::isnan(distance) || !(buffer > 0.0))
        return std::isnan(distance) ? 0 : largestRing;
    double guess = std::floor(distance * inverseBuffer);
    if (!(guess >= 0.0))
        guess = 0.0;
    int32_t ring = static_cast<int32_t>(std::min(guess, static_cast<double>(largestRing)));
    // The guess is off by a rounding at most: a step or two either way.
    while (ring > 0 && ring * buffer > distance)
        --ring;
    while (ring < largestRing && !(ring * buffer > distance))
        ++ring;
    return ring;
}

// A bound from above of the distance from the node to the farthest end
// point: that of the box's farthest corner, with room for its rounding.
// Segments with a coordinate beyond largestCoordinate are left out of the
// box (their cut test no longer follows the geometry, and they would make
// the rings of every search that finds nothing run to the largest ring);
// so is a node there, for which the rings stop at 200 and 300.
double RingSearch::farthestEndPoint(double px, double py) const
{
    if (!(std::fabs(px) <= largestCoordinate && std::fabs(py) <= largestCoordinate))
        return std::numeric_limits<double>::quiet_NaN();
    if (!(boxMinX <= boxMaxX))
        return 0.0;
    const double dx = std::max(std::fabs(px - boxMinX), std::fabs(px - boxMaxX));
    const double dy = std::max(std::fabs(py - boxMinY), std::fabs(py - boxMaxY));
    return std::hypot(dx, dy) * (1.0 + 1e-12);
}

// Neighbouring nodes are decided at nearly the same ring. When the full
// list's farthest candidate lies beyond the radius that would have decided
// this node, the next node will likely be decided nearby; otherwise a
// nearby search would only find too many segments and be wasted.
void RingSearch::expectNearby(int32_t decidingRing)
{
    if (cand->nearest.size() < static_cast<size_t>(maxCandidates)) {
        tryNearby = true;
        return;
    }
    double farthest = 0.0;
    for (const SegmentIndex::Neighbour& candidate : cand->nearest)
        farthest = std::max(farthest, candidate.distance);
    const double radius = nextNodeRadius(decidingRing);
    tryNearby = radius < farthest;
    if (tryNearby)
        nearbyRadius = radius;
}

// Tries the segments within a radius around the node, the radius growing
// until it decides the node; false when that would take more than the 250
// candidates (or the bounds are not to be trusted).
bool RingSearch::searchNearby(double px, double py, Outcome& node, double& radius)
{
    radius = nearbyRadius;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!index.findWithin(px, py, radius, maxCandidates, search, cand->nearest, hiddenLong))
            return false;
        cand->inRankOrder = false;
        firstHeightAside.clear();
        loadCandidates(px, py);
        int32_t decidingRing = 0;
        if (!searchCandidates(px, py, Loaded::nearbyPart, candidateRings, node, decidingRing))
            return false;
        // A segment beyond the radius cannot be cut up to the deciding ring
        // (one ring of room for the rounded bound), so it cannot change the
        // outcome, whether or not it is among the 250 candidates.
        if (hiddenEarliestRing(px, py, radius) > decidingRing + 1.0) {
            nearbyRadius = nextNodeRadius(decidingRing);
            return true;
        }
        radius = std::max(2.0 * radius, radiusFor(decidingRing));
    }
    return false;
}

// Gathers, once for all nodes of the area, the segments within a radius R
// of the area's centre such that no more than 250 segments lie nearer than
// R to it (see gatherAround). For a node within h (half the area's
// diagonal) of the centre, no more than 250 then lie within R - h of the
// node: every segment within that radius is one of its candidates, and the
// node is searched as a nearby search over them (searchArea).
void RingSearch::setArea(double xmin, double ymin, double xmax, double ymax)
{
    setArea(xmin, ymin, xmax, ymax, nullptr, nullptr, 0);
}

void RingSearch::setArea(double xmin, double ymin, double xmax, double ymax, const double* nodeX,
                         const double* nodeY, int32_t nodes)
{
    lanes.count = 0;
    lanes.lane = -1;
    if (nodes > 0 && nodes <= NodeBatch::maxLanes && NodeBatch::lanesPerVector() >= 4) {
        // Lanes beyond the nodes repeat the first one: they are worked out
        // along with the others and never read.
        for (int32_t k = 0; k < NodeBatch::maxLanes; ++k) {
            lanes.x[k] = nodeX[k < nodes ? k : 0];
            lanes.y[k] = nodeY[k < nodes ? k : 0];
        }
        lanes.count = nodes;
    }
    cand = &areaSegments;
    area.usable = false;
    area.nearbyGathered = false;
    area.longOnes.clear();
    const int32_t suggestedRing = area.widestRing;
    area.widestRing = 0;
    wide.gathered = false;
    wide.wanted = false;
    placeArea(xmin, ymin, xmax, ymax);
    const double cx = area.cx;
    const double cy = area.cy;
    const double halfDiagonal = area.halfDiagonal;
    const bool listExpected = wide.listNeeded >= listNeededToExpectIt;
    wide.listNeeded = 0;
    if (table.n == 0 || !bufferTrusted || !std::isfinite(cx) || !std::isfinite(cy)
        || !std::isfinite(halfDiagonal))
        return;
    if (listExpected && table.n > maxCandidates) {
        // Several nodes of the area before needed their exact lists: their
        // neighbours here likely need theirs as well, so the nearby gathering
        // is left out.
        area.usable = true;
        wide.wanted = true;
        return;
    }
    if (table.n <= maxCandidates) {
        // Every segment is a candidate of every node.
        index.findNearestUnordered(cx, cy, table.n, areaSearch, cand->nearest);
        area.memberRadius = std::numeric_limits<double>::infinity();
        area.hiddenRing = std::numeric_limits<double>::infinity();
    } else {
        const double reach = gatherAround(cx, cy, halfDiagonal, suggestedRing);
        if (!(reach >= 0.0))
            return;
        // Room for the rounding of the distances, each a few units in the
        // last place of the coordinates.
        const double margin = roundingRoom * (reach + halfDiagonal + std::fabs(cx) + std::fabs(cy));
        area.memberRadius = reach - halfDiagonal - margin;
        // As hiddenEarliestRing, for the nodes' distances to the long
        // segments left out, each at least the centre's less halfDiagonal.
        if (!(area.memberRadius > 0.0 && 2.0 * (area.memberRadius + cellLength) <= 1e6 * buffer))
            return;
        area.hiddenRing = ringBound(area.memberRadius, cellLength);
        for (const SegmentIndex::Neighbour& far : hiddenLong) {
            const double bound = longSegmentRing(far, cx, cy, halfDiagonal + margin);
            if (std::isnan(bound))
                return;
            area.hiddenRing = std::min(area.hiddenRing, bound);
        }
        if (!(area.hiddenRing >= 0.0))
            return;
    }
    loadArea(cx, cy, halfDiagonal);
    area.nearbyGathered = true;
    area.usable = true;
}

// Notes the rectangle of the area with its centre and half its diagonal.
void RingSearch::placeArea(double xmin, double ymin, double xmax, double ymax)
{
    area.cx = 0.5 * (xmin + xmax);
    area.cy = 0.5 * (ymin + ymax);
    area.halfDiagonal = 0.5 * std::hypot(xmax - xmin, ymax - ymin);
    area.xmin = xmin;
    area.ymin = ymin;
    area.xmax = xmax;
    area.ymax = ymax;
}

// Gathers the segments within a radius of (cx, cy) that holds no more than
// 250 segments, or else at least all within D, D being the distance of the
// 250th nearest there; returns that radius or D, negative when the index
// cannot tell. Where the nodes of the area before were decided by the ring
// `suggestedRing`, a radius that decides such nodes (grown by halfDiagonal)
// usually holds far fewer than 250 segments. Otherwise an area nearby
// suggests a radius that holds 250 segments already: D grows by no more
// than the distance between the centres.
double RingSearch::gatherAround(double cx, double cy, double halfDiagonal, int32_t suggestedRing)
{
    if (suggestedRing > 0) {
        const double wanted = radiusFor(suggestedRing) + halfDiagonal;
        if (index.findWithin(cx, cy, wanted, maxCandidates, areaSearch, cand->nearest, hiddenLong))
            return wanted;
    }
    const double move = std::hypot(cx - area.lastX, cy - area.lastY);
    const double guess = (area.lastReach + move) * (1.0 + 1e-6);
    const bool nearby = area.lastReach > 0.0 && move <= 8.0 * halfDiagonal;
    if (nearby
        && index.findWithin(cx, cy, guess, largestGathering, areaSearch, cand->nearest, hiddenLong)
        && cand->nearest.size() >= static_cast<size_t>(maxCandidates)) {
        // All segments within the guess are there, so the 250th smallest
        // distance among them is D.
        distances.clear();
        for (const SegmentIndex::Neighbour& found : cand->nearest)
            distances.push_back(found.distance);
        std::nth_element(distances.begin(), distances.begin() + (maxCandidates - 1), distances.end());
        area.lastReach = distances[maxCandidates - 1];
    } else {
        index.findNearestUnordered(cx, cy, maxCandidates, areaSearch, cand->nearest);
        const double reach = farthestCandidate();
        if (!index.findWithin(cx, cy, reach, largestGathering, areaSearch, cand->nearest, hiddenLong)) {
            area.lastReach = 0.0;
            return -1.0;
        }
        area.lastReach = reach;
    }
    area.lastX = cx;
    area.lastY = cy;
    return area.lastReach;
}

// Loads the gathered segments, ordered by a bound of their earliest ring
// that holds for every node of the area.
void RingSearch::loadArea(double cx, double cy, double halfDiagonal)
{
    const size_t count = cand->nearest.size();
    cand->inRankOrder = false;
    cand->others.listed = false;
    sizeColumns(count);
    cand->slackBound.resize(count);
    cand->workedOutFor.assign(count, 0);
    int32_t lastUsedBucket = 0;
    for (size_t c = 0; c < count; ++c) {
        loadSegment(c, cand->nearest[c]);
        // A bound for every node within halfDiagonal of the centre; the slack
        // it allowed for bounds that of each of them.
        const double lowest = earliestRingWithin(static_cast<int32_t>(c), cx, cy, halfDiagonal,
                                                 cand->slackBound[c]);
        cand->bucketOf[c] = earliestBucket(lowest);
        lastUsedBucket = std::max(lastUsedBucket, cand->bucketOf[c]);
    }
    sortByEarliestRing(lastUsedBucket);
    // Every node walks the candidates in this order: stored in it, they
    // are read one after the other.
    const std::vector<int32_t>& order = cand->byEarliest;
    for (std::vector<double>* column : {&cand->x1, &cand->y1, &cand->x2, &cand->y2, &cand->height,
                                        &cand->length, &cand->inverseLength, &cand->slackBound})
        applyOrder(*column, order, reorderedValues);
    applyOrder(cand->heightIndex, order, reorderedIndexes);
    applyOrder(cand->bucketOf, order, reorderedIndexes);
    reorderedNeighbours.resize(count);
    for (size_t c = 0; c < count; ++c)
        reorderedNeighbours[c] = cand->nearest[order[c]];
    cand->nearest.swap(reorderedNeighbours);
    std::iota(cand->byEarliest.begin(), cand->byEarliest.end(), 0);
    if (cand == &areaSegments) {
        for (size_t c = 0; c < count; ++c) {
            if (!(cand->length[c] <= cellLength))
                area.longOnes.push_back(static_cast<int32_t>(c));
        }
    }
    if (cand == &areaSegments || cand == &areaWide)
        prepareLanes();
}

// Gives the lanes of the area's nodes room for the list just loaded, with
// nothing worked out yet. The columns only grow: their values are read
// only once a stage has written them.
void RingSearch::prepareLanes()
{
    const size_t count = cand->nearest.size();
    Candidates::Lanes& columns = cand->lanes;
    columns.stage.assign(count, 0);
    if (lanes.count == 0)
        return;
    const size_t slots = count * NodeBatch::maxLanes;
    for (std::vector<double>* column : {&columns.squared, &columns.distance, &columns.earliest,
                                        &columns.firstRing, &columns.lastRing, &columns.cutRing}) {
        if (column->size() < slots)
            column->resize(slots);
    }
    if (columns.untrusted.size() < slots)
        columns.untrusted.resize(slots);
}

// The lane of a node named by setArea; -1 for any other node.
int32_t RingSearch::laneOf(double px, double py) const
{
    for (int32_t k = 0; k < lanes.count; ++k) {
        if (lanes.x[k] == px && lanes.y[k] == py)
            return k;
    }
    return -1;
}

template <class T>
void RingSearch::applyOrder(std::vector<T>& column, const std::vector<int32_t>& order,
                            std::vector<T>& scratch)
{
    scratch.resize(column.size());
    for (size_t c = 0; c < column.size(); ++c)
        scratch[c] = column[order[c]];
    column.swap(scratch);
}

// Searches a node of the area over the gathered segments that lie within
// memberRadius of it, all of them its candidates. Decided, as a nearby
// search, when no segment beyond that radius can be cut up to the deciding
// ring (one ring of room for the rounded bound).
bool RingSearch::searchArea(double px, double py, Outcome& node)
{
    if (!area.nearbyGathered || !isInArea(px, py))
        return false;
    cand = &areaSegments;
    nextNodeStamp();
    // A node of the area named by setArea is searched in its lane.
    lanes.lane = laneOf(px, py);
    const bool decided = searchAreaNode(px, py, node);
    lanes.lane = -1;
    return decided;
}

bool RingSearch::searchAreaNode(double px, double py, Outcome& node)
{
    int32_t decidingRing = 0;
    const bool decided = searchCandidates(px, py, Loaded::nearbyPart, candidateRings, node, decidingRing);
    area.widestRing = std::max(area.widestRing, decided ? decidingRing : secondSearchRings);
    if (!decided)
        return false;
    double hidden = area.hiddenRing;
    for (const int32_t c : area.longOnes) {
        if (earliestOf(c, px, py) != notLoaded)
            continue;
        const double distance = inLane() ? cand->lanes.distance[laneSlot(c)] : cand->nearest[c].distance;
        const double bound = ringBound(distance, cand->length[c]);
        if (std::isnan(bound))
            return false;
        hidden = std::min(hidden, bound);
    }
    return hidden > decidingRing + 1.0;
}

// A new stamp for the node about to be searched: no area candidate has
// been worked out for it yet.
void RingSearch::nextNodeStamp()
{
    if (++nodeStamp == 0) {
        for (Candidates* list : {&areaSegments, &areaWide, &openSegments})
            std::fill(list->workedOutFor.begin(), list->workedOutFor.end(), 0);
        nodeStamp = 1;
    }
}

bool RingSearch::isInArea(double px, double py) const
{
    return area.usable && px >= area.xmin && px <= area.xmax && py >= area.ymin && py <= area.ymax;
}

// Searches a node of the area that its nearby segments left undecided over
// its exact list of 250 candidates, out of the segments gathered for the
// area. False when the area cannot tell.
bool RingSearch::searchAreaList(double px, double py, Outcome& node)
{
    if (!isInArea(px, py) || table.n <= maxCandidates)
        return false;
    wide.wanted = true;
    if (!wide.gathered)
        gatherWide();
    cand = &areaWide;
    nextNodeStamp();
    if (!wide.usable)
        return false;
    wide.nodeX = px;
    wide.nodeY = py;
    // Each nearer-end distance, and so the 250th of them as well, moves by
    // no more than the node's offset from the centre.
    const double offset = std::hypot(px - area.cx, py - area.cy);
    const double margin = roundingRoom * (wide.reach + offset + std::fabs(area.cx) + std::fabs(area.cy));
    wide.surelyInBelow = wide.reach - offset - margin;
    wide.surelyOutAbove = wide.reach + offset + margin;
    wide.zoneRanked = false;
    wide.zoneUnranked = false;
    int32_t decidingRing = 0;
    lanes.lane = laneOf(px, py);
    const bool decided = searchCandidates(px, py, Loaded::areaList, candidateRings, node, decidingRing);
    lanes.lane = -1;
    if (!decided || wide.zoneUnranked)
        return false;
    // Whether segments within D of the centre, less the reach of the area,
    // would have decided it as well (see searchArea).
    if (node.nodeState <= 1 || radiusFor(decidingRing) + area.halfDiagonal > wide.reach)
        ++wide.listNeeded;
    return true;
}

// Gathers the segments within D + 2h of the area's centre (see WideArea).
void RingSearch::gatherWide()
{
    wide.gathered = true;
    wide.usable = false;
    cand = &areaWide;
    const double cx = area.cx;
    const double cy = area.cy;
    const double h = area.halfDiagonal;
    index.findNearestUnordered(cx, cy, maxCandidates, areaSearch, cand->nearest);
    const double reach = farthestCandidate();
    wide.reach = reach;
    const double margin = roundingRoom * (reach + 2.0 * h + std::fabs(cx) + std::fabs(cy));
    if (!index.findWithin(cx, cy, reach + 2.0 * h + margin, largestGathering, areaSearch, cand->nearest,
                          hiddenLong))
        return;
    loadArea(cx, cy, h);
    const size_t count = cand->nearest.size();
    cand->sharedByAll.resize(count);
    wide.zone.clear();
    wide.surelyIn = 0;
    for (size_t c = 0; c < count; ++c) {
        cand->sharedByAll[c] = cand->nearest[c].distance < reach - 2.0 * h - margin;
        if (cand->sharedByAll[c])
            ++wide.surelyIn;
        else
            wide.zone.push_back(static_cast<int32_t>(c));
    }
    if (wide.surelyIn >= maxCandidates)
        return;  // not for rounded distances
    wide.usable = true;
}

// Ranks the zone for the node: its candidates besides those every node
// shares are the nearest of the zone, up to 250 in all. Notes the last of
// them; false when the distances cannot be ranked.
bool RingSearch::rankZone(double px, double py)
{
    const size_t wanted = static_cast<size_t>(maxCandidates - wide.surelyIn);
    if (wide.zone.size() < wanted)
        return false;
    wide.ranked.clear();
    for (const int32_t c : wide.zone) {
        const double distance = SegmentIndex::nearerEndDistance(
            {cand->x1[c], cand->y1[c], cand->x2[c], cand->y2[c]}, px, py);
        if (std::isnan(distance))
            return false;
        wide.ranked.push_back({distance, cand->nearest[c].segment, c});
    }
    const auto ranksLower = [](const SegmentIndex::Neighbour& a, const SegmentIndex::Neighbour& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.segment < b.segment);
    };
    std::nth_element(wide.ranked.begin(), wide.ranked.begin() + (wanted - 1), wide.ranked.end(), ranksLower);
    wide.lastDistance = wide.ranked[wanted - 1].distance;
    wide.lastSegment = wide.ranked[wanted - 1].segment;
    return true;
}

// Whether area candidate c, at `distance` from the node, is one of the
// node's candidates (for the segments of searchArea: one within the radius
// that makes it one for sure).
bool RingSearch::isAreaCandidate(int32_t c, double distance)
{
    if (cand == &openSegments)
        return true;  // every segment is a candidate of the wider search
    if (cand == &areaSegments)
        return distance <= area.memberRadius;
    if (cand->sharedByAll[c])
        return true;
    // Nearer than the node's 250th nearest can be, or farther than it can be.
    if (distance < wide.surelyInBelow)
        return true;
    if (distance > wide.surelyOutAbove)
        return false;
    // The zone is ranked for the node only when a segment of it matters.
    if (!wide.zoneRanked) {
        wide.zoneRanked = true;
        wide.zoneUnranked = !rankZone(wide.nodeX, wide.nodeY);
    }
    return distance < wide.lastDistance
           || (distance == wide.lastDistance && cand->nearest[c].segment <= wide.lastSegment);
}

// The square of the distance from (px, py) to the nearest point of
// candidate c, on which its band of rings begins.
inline double RingSearch::nearestPointSquared(int32_t c, double px, double py) const
{
    const double ax = cand->x1[c] - px;
    const double ay = cand->y1[c] - py;
    const double dx = cand->x2[c] - cand->x1[c];
    const double dy = cand->y2[c] - cand->y1[c];
    const double foot = std::clamp(-(ax * dx + ay * dy) * (cand->inverseLength[c] * cand->inverseLength[c]),
                                   0.0, 1.0);
    const double nearX = ax + foot * dx;
    const double nearY = ay + foot * dy;
    return nearX * nearX + nearY * nearY;
}

// Whether an area candidate not yet worked out for the node surely cannot
// be cut up to `ring`: the band of rings that can cut it would begin beyond,
// as the distance to its nearest point, less the slack bound of the area,
// already does. Cheaper than working it out: no square root.
bool RingSearch::surelyBeyond(int32_t c, double px, double py, int32_t ring) const
{
    return surelyBeyondSquared(c, nearestPointSquared(c, px, py), ring);
}

// surelyBeyond from the squared distance of the candidate's nearest point.
bool RingSearch::surelyBeyondSquared(int32_t c, double nearestSquared, int32_t ring) const
{
    // Not a number where the area has no bound: then nothing is ruled out.
    const double reach = (ring + 2.0 * ringRoom) * buffer + cand->slackBound[c];
    return nearestSquared > reach * reach * (1.0 + 1e-9);
}

// The earliest ring of candidate c; an area candidate is worked out for
// the node when first asked for.
double RingSearch::earliestOf(int32_t c, double px, double py)
{
    if (inLane())
        return laneEarliest(c);
    if (cand != &listed && cand->workedOutFor[c] != nodeStamp)
        workOutAreaCandidate(c, px, py);
    return cand->earliest[c];
}

// Works out an area candidate for the node: its ranking distance, and its
// earliest ring when it is one of the node's candidates (notLoaded otherwise).
void RingSearch::workOutAreaCandidate(int32_t c, double px, double py)
{
    const double distance = SegmentIndex::nearerEndDistance(
        {cand->x1[c], cand->y1[c], cand->x2[c], cand->y2[c]}, px, py);
    cand->nearest[c].distance = distance;
    cand->earliest[c] = isAreaCandidate(c, distance) ? earliestRing(c, px, py) : notLoaded;
    cand->bands[c] = unknownBand;
    cand->workedOutFor[c] = nodeStamp;
}

// The crossing test over the area candidates of the node. A segment whose
// test reports a crossing lies within a quarter ring of P->I, which lies
// within half a ring of the second contour's ring, unless it is nearly
// level (searchSecond tests those apart): only the buckets up to one ring
// beyond can hold it. loadArea stores the candidates in the order of their
// buckets, so those are the first ones, tested a vector at a time; whether
// a segment that crosses is a candidate of the node is asked only then.
bool RingSearch::areaCrossesFirstContour(double px, double py, double Ix, double Iy,
                                         double firstHeight, int32_t secondRing)
{
    const int32_t end = static_cast<int32_t>(
        std::upper_bound(cand->bucketOf.begin(), cand->bucketOf.end(), secondRing + 1) - cand->bucketOf.begin());
    for (int32_t from = 0; from < end;) {
        const int32_t R = NodeBatch::firstCrossing(cand->x1.data(), cand->y1.data(), cand->x2.data(),
                                                   cand->y2.data(), cand->height.data(), firstHeight, from, end,
                                                   px, py, Ix, Iy);
        if (R == end)
            return false;
        if (earliestOf(R, px, py) != notLoaded)
            return true;
        from = R + 1;
    }
    return false;
}

// The lowest first ring any segment farther than `radius` from (px, py) can
// be cut by; negative when the bound is not trusted (extreme or non-finite values).
// The segments in the index's cells are bounded all at once by the longest
// of them (unless `cellsBeyond` says that none lies beyond the radius), the
// long ones that findWithin left out one by one; infinity when none is left.
double RingSearch::hiddenEarliestRing(double px, double py, double radius, bool cellsBeyond) const
{
    double earliestHidden = std::numeric_limits<double>::infinity();
    if (cellsBeyond) {
        // Up to this scale the bound grows with the distance, so it holds for
        // every segment farther out as well.
        if (!(2.0 * (radius + cellLength) <= 1e6 * buffer))
            return -1.0;
        earliestHidden = ringBound(radius, cellLength);
    }
    for (const SegmentIndex::Neighbour& far : hiddenLong) {
        const double bound = longSegmentRing(far, px, py, 0.0);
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
    return ringBoundFromNearest(distance - 0.5 * length, distance, length);
}

// A lower bound of the first ring that can cut a segment whose nearest
// point lies at least `nearest` away, its nearer end point at `distance`.
double RingSearch::ringBoundFromNearest(double nearest, double distance, double length) const
{
    const double scale = 2.0 * (distance + length);  // at least the band's scale
    if (!(bufferTrusted && scale <= hugeLength))
        return std::numeric_limits<double>::quiet_NaN();
    const double slack = bandSlack * scale + tangentSlack * scale * (scale / buffer);
    return (nearest - slack) / buffer;
}

// A lower bound of the first ring that can cut a long segment the index
// left out, for every node within `offset` of (px, py). Half its length
// is all ringBound can take off the distance of its nearer end; a segment
// thousands of cells long (a vertex slipped far away) would be in reach of
// every ring, so its own nearest point bounds it as well. Not a number
// when the bound is not trusted.
double RingSearch::longSegmentRing(const SegmentIndex::Neighbour& far, double px, double py,
                                   double offset) const
{
    const SegmentIndex::EndPoints e = index.endPoints(far);
    const double length = index.length(far);
    const double margin = roundingRoom
                          * (far.distance + offset + length + std::fabs(px) + std::fabs(py)
                             + std::fabs(e.x1) + std::fabs(e.y1) + std::fabs(e.x2) + std::fabs(e.y2));
    const double byEnd = ringBound(far.distance - offset - margin, length);
    const double nearest = std::sqrt(squaredDistanceToSegment(e, px, py)) - offset - margin;
    const double byNearest = ringBoundFromNearest(nearest, far.distance + offset, length);
    if (std::isnan(byEnd) || std::isnan(byNearest))
        return std::numeric_limits<double>::quiet_NaN();
    return std::max(byEnd, byNearest);
}

// The radius the next node's nearby search starts with. Neighbouring nodes
// end their searches at nearly the same ring; a ring to spare saves most
// of the second attempts, which would take a radius twice as large.
double RingSearch::nextNodeRadius(int32_t decidingRing) const { return radiusFor(decidingRing + 1); }

// A radius that decides a node whose searches end at `decidingRing`.
double RingSearch::radiusFor(int32_t decidingRing) const
{
    const double radius = (decidingRing + 2.5) * buffer + 0.5 * cellLength;
    return radius + 2.0 * (radius - ringBound(radius, cellLength) * buffer - 0.5 * cellLength);
}

// Runs both searches over the candidates loaded into `node`. `decidingRing`
// receives the last ring the outcome depends on: a segment first cut beyond
// it could not have changed the outcome. False when segments that were not
// loaded might still change it whatever their rings (see searchSecond).
bool RingSearch::searchCandidates(double px, double py, Loaded loaded, const RingLimits& rings,
                                  Outcome& node, int32_t& decidingRing, const RingLimits& hint)
{
    node = Outcome();
    decidingRing = rings.first;
    const Cut first = firstCut(px, py, rings.first, false, 0.0, hint.first);
    if (first.ring == 0)
        return true;
    node.nodeState = 1;
    node.firstRing = first.ring;
    node.firstHeight = cand->height[first.candidate];
    decidingRing = first.ring;
    // A first height that is not a number equals no candidate's height, not
    // even its own: nothing can bracket it.
    if (std::isnan(node.firstHeight))
        return true;
    int32_t secondDecidingRing = 0;
    const bool decided = searchSecond(px, py, loaded, rings.second, node, secondDecidingRing, hint.second);
    decidingRing = std::max(first.ring, secondDecidingRing);
    return decided;
}

// The second search over the candidates loaded, for a node whose first
// contour is known (state 1); sets the second contour and the height.
bool RingSearch::searchSecond(double px, double py, Loaded loaded, int32_t rings, Outcome& node,
                              int32_t& decidingRing, int32_t hint)
{
    decidingRing = rings;
    const Cut second = firstCut(px, py, rings, true, node.firstHeight, hint);
    if (second.ring == 0)
        return true;
    const int32_t c = second.candidate;
    const int32_t L = second.ring;
    decidingRing = L;
    double Ix = 0.0;
    double Iy = 0.0;
    ringCutPoint(cand->x1[c], cand->y1[c], cand->x2[c], cand->y2[c], px, py, L * buffer, Ix, Iy);
    bool crossed = crossesFirstContour(px, py, Ix, Iy, node.firstHeight, L);
    if (loaded != Loaded::exactList) {
        // A segment that crosses P->I lies within |PI| plus a quarter ring of
        // P, unless it is nearly level (buildNearlyLevelList). With I within
        // half a ring of ring L, every such segment is first cut by ring
        // L + 1 at the latest, so a caller that has every segment cut up to
        // the deciding ring plus one has all that can cross as well.
        const double reach = std::sqrt((Ix - px) * (Ix - px) + (Iy - py) * (Iy - py)) / buffer;
        if (!(reach <= L + 0.5))
            return false;
        if (!crossed) {
            bool trusted = false;
            const bool levelCrossed = nearlyLevelCrosses(px, py, Ix, Iy, node.firstHeight, trusted);
            // Whether such a segment is among the 250 candidates only the
            // full list can tell.
            if (!trusted || (levelCrossed && loaded != Loaded::superset))
                return false;
            crossed = levelCrossed;
        }
    }
    const double H = cand->height[c];
    node.secondRing = L;
    if (crossed) {
        node.nodeState = 3;
        node.secondHeight = node.firstHeight + (node.firstHeight - H);
        node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, node.secondHeight, L);
    } else {
        node.nodeState = 2;
        node.secondHeight = H;
        node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, H, L);
    }
    return true;
}

// Searches a node that the 250 candidates left open once more, with every
// segment of the table as a candidate and the rings given: both searches
// for a node in state 0, the second one only in state 1, whose first
// contour stays. Sets the first contour (state 0) and the second one with
// the height where the wider search finds them; the state stays.
// `listReach`, how far the candidates reached, is where the search starts.
void RingSearch::completeOpenNode(double px, double py, Outcome& node, double listReach,
                                  const RingLimits& rings)
{
    // A first height that is not a number cannot be bracketed by any segment,
    // nor can any height where every segment has it.
    if (node.nodeState == 1
        && (std::isnan(node.firstHeight) || (oneHeight && node.firstHeight == table.height[0])))
        return;
    const int32_t lastRing = std::max(rings.first, rings.second);
    // Buckets for the rings the search may go to, so that it can still stop
    // at the first bucket beyond the best cut, and bands whose slack holds
    // for rings far out.
    bucketCap = std::clamp(lastRing + 2, lastBucket, mostBuckets);
    widerBands = true;
    // The last ring either search may end at bounds the radius worth trying;
    // the node before, if it was open too, suggests where this one ends.
    const double lastRadius = radiusFor(lastRing);
    double radius = std::min(widerRadius > 0.0 ? widerRadius : listReach, lastRadius);
    Outcome wider;
    bool complete = searchOpenArea(px, py, node, rings, wider);
    for (int attempt = 0; attempt < attemptsBeforeEverySegment && !complete; ++attempt) {
        int32_t decidingRing = 0;
        complete = searchEverySegmentWithin(px, py, radius, node, rings, wider, decidingRing);
        if (complete) {
            widerRadius = nextNodeRadius(decidingRing);
        } else if (decidingRing < 0) {
            break;  // not to be trusted: no radius would do
        } else {
            // Where the outcome found so far would be decided, but never
            // more than twice as far (an earlier cut may turn up first).
            radius = std::max(1.25 * radius, std::min(2.0 * radius, radiusFor(decidingRing)));
        }
    }
    if (!complete) {
        searchEverySegment(px, py, node, rings, wider);
        widerRadius = 0.0;
    }
    openArea.firstRing = node.nodeState == 0 ? wider.firstRing : 0;
    openArea.secondRing = wider.secondRing;
    // Where the wider searches end within the candidates' rings, each node
    // gathers what it needs cheaply enough on its own; an open area pays
    // only for the searches that go beyond them.
    const bool firstBeyond =
        node.nodeState == 0 && (wider.firstRing == 0 || wider.firstRing > firstSearchRings);
    const bool secondBeyond =
        wider.nodeState >= 1 && (wider.secondRing == 0 || wider.secondRing > secondSearchRings);
    openArea.wanted = firstBeyond || secondBeyond;
    bucketCap = lastBucket;
    widerBands = false;
    if (node.nodeState == 0 && wider.nodeState >= 1) {
        node.firstRing = wider.firstRing;
        node.firstHeight = wider.firstHeight;
    }
    if (wider.nodeState >= 2) {
        node.secondRing = wider.secondRing;
        node.secondHeight = wider.secondHeight;
        node.nodeHeight = wider.nodeHeight;
        node.completed = true;
    }
}

// The wider search of an open node over the segments gathered for the open
// nodes around it (see OpenArea), gathered afresh where the node lies
// outside them. Only where the open node before lay near: a lone one is
// searched as cheaply on its own. True when the outcome is final: no
// segment left out could change it.
bool RingSearch::searchOpenArea(double px, double py, const Outcome& open, const RingLimits& rings,
                                Outcome& wider)
{
    const double step = std::hypot(px - openArea.lastX, py - openArea.lastY);
    openArea.lastX = px;
    openArea.lastY = py;
    // The reach the node before needed; none when it needed every segment.
    if (!openArea.wanted || !(widerRadius > 0.0) || !bufferTrusted || !(step <= openNeighbourSteps * buffer))
        return false;
    if (!openArea.usable || !(std::hypot(px - openArea.cx, py - openArea.cy) <= openArea.halfSide)) {
        // Never more than half the node's own reach: where the rings end
        // near (coarse cells, contours close by), gathering for the
        // neighbours as well would cost more than each searching alone.
        const double halfSide =
            std::min(std::max(openHalfSideSteps * buffer, openHalfSideShare * widerRadius), 0.5 * widerRadius);
        if (!(halfSide >= openHalfSideSteps * buffer))
            return false;
        gatherOpenArea(px + openAhead * halfSide, py, halfSide, widerRadius + 2.0 * halfSide, rings);
        if (!openArea.usable)
            return false;
    }
    cand = &openSegments;
    nextNodeStamp();
    openArea.offsetX = px - openArea.cx;
    openArea.offsetY = py - openArea.cy;
    openArea.offset = std::hypot(openArea.offsetX, openArea.offsetY);
    // The open node before was decided at nearly the same rings.
    const int32_t nearBy = static_cast<int32_t>(std::min(step * inverseBuffer + 2.0, 1e6));
    const RingLimits hint{openArea.firstRing > 0 ? openArea.firstRing + nearBy : 0,
                          openArea.secondRing > 0 ? openArea.secondRing + nearBy : 0};
    bool decided = false;
    int32_t ring = 0;
    wider = searchOpenNode(px, py, open, Loaded::superset, rings, decided, ring, hint);
    cand = &listed;
    const double hidden = openAreaHiddenRing(px, py);
    if (decided && hidden >= 0.0 && hidden > ring + 1.0) {
        widerRadius = nextNodeRadius(ring);
        return true;
    }
    // Too small for this node, and likely for the next: gathered afresh,
    // for a reach the node's own search suggests.
    openArea.usable = false;
    return false;
}

// Gathers every segment whose nearer end point lies within `radius` of
// (cx, cy), and the long ones beyond it that the rings may reach from
// within halfSide of it, ordered by a bound that holds for every node there.
void RingSearch::gatherOpenArea(double cx, double cy, double halfSide, double radius, const RingLimits& rings)
{
    openArea.usable = false;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(radius >= 0.0) || !std::isfinite(radius))
        return;
    cand = &openSegments;
    if (!index.findWithin(cx, cy, radius, std::numeric_limits<int32_t>::max(), areaSearch, cand->nearest,
                          openArea.hiddenLong)) {
        cand = &listed;
        return;
    }
    openArea.cx = cx;
    openArea.cy = cy;
    openArea.halfSide = halfSide;
    openArea.reach = radius;
    openArea.cellsBeyond =
        cand->nearest.size() + openArea.hiddenLong.size() < static_cast<size_t>(table.n);
    // Long segments beyond the reach that a ring may cut from some node of
    // the area are loaded; the others count as hidden.
    const double margin = roundingRoom * (radius + halfSide + std::fabs(cx) + std::fabs(cy));
    const double lastRing = std::max(rings.first, rings.second) + 2.0;
    const auto reachable = [this, cx, cy, halfSide, margin, lastRing](const SegmentIndex::Neighbour& far) {
        return !(longSegmentRing(far, cx, cy, halfSide + margin) > lastRing);
    };
    std::vector<SegmentIndex::Neighbour>& beyond = openArea.hiddenLong;
    const auto firstOutOfReach = std::partition(beyond.begin(), beyond.end(), reachable);
    cand->nearest.insert(cand->nearest.end(), beyond.begin(), firstOutOfReach);
    beyond.erase(beyond.begin(), firstOutOfReach);
    loadArea(cx, cy, halfSide);
    const size_t count = cand->nearest.size();
    openEntries.resize(count);
    for (size_t c = 0; c < count; ++c) {
        const int32_t k = static_cast<int32_t>(c);
        const double distance = std::sqrt(nearestPointSquared(k, cx, cy));
        const double dx = cand->x2[c] - cand->x1[c];
        const double dy = cand->y2[c] - cand->y1[c];
        const double foot = std::clamp(-((cand->x1[c] - cx) * dx + (cand->y1[c] - cy) * dy)
                                           * (cand->inverseLength[c] * cand->inverseLength[c]),
                                       0.0, 1.0);
        // No bound where the centre lies on the segment or so near it that
        // the rounding of the direction towards it would matter (or values
        // are not finite): not a number rules nothing out.
        const bool bounded = distance >= 1e-6 * (std::fabs(cx) + std::fabs(cy) + radius)
                             && std::isfinite(distance) && std::isfinite(cand->length[c]);
        OpenEntry& entry = openEntries[c];
        // The rounded direction leans by at most 1e-9 (see openLowerBound):
        // the points of the segment, up to D and its length from C, may lie
        // that share of their distance nearer than D along it. The slack
        // bound is not a number where the area has no bound.
        entry.nearest = bounded ? distance - margin - 1e-8 * (distance + cand->length[c]) - cand->slackBound[c]
                                : std::numeric_limits<double>::quiet_NaN();
        entry.towardsX = bounded ? (cand->x1[c] + foot * dx - cx) / distance : 0.0;
        entry.towardsY = bounded ? (cand->y1[c] + foot * dy - cy) / distance : 0.0;
        entry.height = cand->height[c];
        entry.bucket = cand->bucketOf[c];
    }
    openArea.firstWinner = -1;
    openArea.secondWinner = -1;
    openArea.usable = true;
    cand = &listed;
}

// A lower bound, for the node being searched, of the distance of an open
// area candidate's nearest point less the slack of the cut test, from what
// the gathering worked out once. N being the segment's point nearest to the
// centre C, at distance D, and u the unit vector from C towards N, the
// whole segment lies where (X - C).u >= D (the line through N square to u
// supports it), so for the node P = C + o, |X - P| >= (X - P).u >= D - o.u.
// The direction was rounded by a few units in the last place of the
// coordinates over D, at most 1e-9 (D is never that much smaller); room
// for ten times that. Not a number where the gathering has no bound.
inline double RingSearch::openLowerBound(const OpenEntry& entry) const
{
    return entry.nearest - (openArea.offsetX * entry.towardsX + openArea.offsetY * entry.towardsY)
           - 1e-8 * openArea.offset;
}

// The lowest first ring that a segment left out of the open area can be cut
// by from the node (negative when not trusted): its distance from the node
// is at least that from the centre less the node's offset.
double RingSearch::openAreaHiddenRing(double px, double py) const
{
    const double offset = std::hypot(px - openArea.cx, py - openArea.cy);
    const double margin =
        roundingRoom * (openArea.reach + offset + std::fabs(openArea.cx) + std::fabs(openArea.cy));
    double hidden = std::numeric_limits<double>::infinity();
    if (openArea.cellsBeyond) {
        const double radius = openArea.reach - offset - margin;
        if (!(radius > 0.0 && 2.0 * (radius + cellLength) <= 1e6 * buffer))
            return -1.0;
        hidden = ringBound(radius, cellLength);
    }
    for (const SegmentIndex::Neighbour& far : openArea.hiddenLong) {
        const double bound = longSegmentRing(far, openArea.cx, openArea.cy, offset + margin);
        if (std::isnan(bound))
            return -1.0;
        hidden = std::min(hidden, bound);
    }
    return hidden >= 0.0 ? hidden : -1.0;  // also when not a number
}

// The wider search over every segment that lies within `radius` (by its
// nearer end point) and every long one that may pass closer. Loading more
// segments than the rings can reach changes nothing, since every segment
// is a candidate of this search and they rank among themselves as in the
// whole table. True when no segment left out could change the outcome;
// false with a negative `decidingRing` when no radius would be trusted.
bool RingSearch::searchEverySegmentWithin(double px, double py, double radius, const Outcome& open,
                                          const RingLimits& rings, Outcome& wider, int32_t& decidingRing)
{
    decidingRing = -1;
    if (!index.findWithin(px, py, radius, std::numeric_limits<int32_t>::max(), search, cand->nearest,
                          hiddenLong))
        return false;
    // Whether segments of the cells lie beyond the radius: when the radius
    // holds them all, only the long ones left out can still be hidden.
    const bool cellsBeyond = cand->nearest.size() + hiddenLong.size() < static_cast<size_t>(table.n);
    // Long segments left out that the rings may reach are simply added, up
    // to where the segments of the cells beyond the radius may be cut
    // (adding farther ones would not let a search end sooner); the rest
    // can be cut by no ring searched, or are counted as hidden.
    const double cellsHiddenFrom =
        cellsBeyond ? ringBound(radius, cellLength) : std::numeric_limits<double>::infinity();
    const double addedUpTo = std::min(std::max(rings.first, rings.second) + 2.0,
                                      std::max(secondSearchRings + 2.0, cellsHiddenFrom));
    const auto reachable = [this, px, py, addedUpTo](const SegmentIndex::Neighbour& far) {
        return !(longSegmentRing(far, px, py, 0.0) > addedUpTo);
    };
    const auto firstOutOfReach = std::partition(hiddenLong.begin(), hiddenLong.end(), reachable);
    cand->nearest.insert(cand->nearest.end(), hiddenLong.begin(), firstOutOfReach);
    hiddenLong.erase(hiddenLong.begin(), firstOutOfReach);
    // With the first contour known, the segments of its height take part in
    // the crossing test only; most of those gathered belong to it.
    firstHeightAside.clear();
    if (open.nodeState == 1) {
        const auto firstAside = std::partition(cand->nearest.begin(), cand->nearest.end(),
                                               [this, &open](const SegmentIndex::Neighbour& n) {
                                                   return table.height[n.segment] != open.firstHeight;
                                               });
        firstHeightAside.assign(firstAside, cand->nearest.end());
        cand->nearest.erase(firstAside, cand->nearest.end());
    }
    cand->inRankOrder = false;
    loadCandidates(px, py);

    bool decided = false;
    int32_t ring = 0;
    wider = searchOpenNode(px, py, open, Loaded::superset, rings, decided, ring);
    const double hidden = hiddenEarliestRing(px, py, radius, cellsBeyond);
    if (!decided || hidden < 0.0)
        return false;
    decidingRing = ring;
    return hidden > ring + 1.0;
}

// The wider search with every segment of the table loaded.
void RingSearch::searchEverySegment(double px, double py, const Outcome& open, const RingLimits& rings,
                                    Outcome& wider)
{
    cand->inRankOrder = index.findNearestUnordered(px, py, table.n, search, cand->nearest);
    firstHeightAside.clear();
    loadCandidates(px, py);
    bool decided = false;
    int32_t decidingRing = 0;
    wider = searchOpenNode(px, py, open, Loaded::exactList, rings, decided, decidingRing);
}

// The searches a node open after its 250 candidates runs again over the
// candidates loaded.
RingSearch::Outcome RingSearch::searchOpenNode(double px, double py, const Outcome& open,
                                               Loaded loaded, const RingLimits& rings, bool& decided,
                                               int32_t& decidingRing, const RingLimits& hint)
{
    Outcome wider;
    if (open.nodeState == 0) {
        decided = searchCandidates(px, py, loaded, rings, wider, decidingRing, hint);
    } else {
        wider.nodeState = 1;
        wider.firstRing = open.firstRing;
        wider.firstHeight = open.firstHeight;
        decided = searchSecond(px, py, loaded, rings.second, wider, decidingRing, hint.second);
    }
    return wider;
}

double RingSearch::farthestCandidate() const
{
    double farthest = 0.0;
    for (const SegmentIndex::Neighbour& candidate : cand->nearest)
        farthest = std::max(farthest, candidate.distance);
    return farthest;
}

void RingSearch::gatherCandidates(double px, double py)
{
    cand->inRankOrder = index.findNearestUnordered(px, py, maxCandidates, search, cand->nearest);
    firstHeightAside.clear();
    loadCandidates(px, py);
}

// Copies what the searches need of a segment found by the index into entry
// c of the list, which must have room for it.
void RingSearch::loadSegment(size_t c, const SegmentIndex::Neighbour& found)
{
    const SegmentIndex::EndPoints ends = index.endPoints(found);
    cand->x1[c] = ends.x1;
    cand->y1[c] = ends.y1;
    cand->x2[c] = ends.x2;
    cand->y2[c] = ends.y2;
    cand->height[c] = table.height[found.segment];
    cand->heightIndex[c] = table.heightIndex[found.segment];
    cand->length[c] = index.length(found);
    cand->inverseLength[c] = index.inverseLength(found);
}

// Gives the columns every list has room for `count` entries, with no band
// worked out yet.
void RingSearch::sizeColumns(size_t count)
{
    for (std::vector<double>* column : {&cand->x1, &cand->y1, &cand->x2, &cand->y2, &cand->height,
                                        &cand->length, &cand->inverseLength, &cand->earliest})
        column->resize(count);
    cand->heightIndex.resize(count);
    cand->bucketOf.resize(count);
    cand->bands.assign(count, unknownBand);
}

void RingSearch::loadCandidates(double px, double py)
{
    const size_t count = cand->nearest.size();
    sizeColumns(count);
    int32_t lastUsedBucket = 0;
    for (size_t c = 0; c < count; ++c) {
        loadSegment(c, cand->nearest[c]);
        cand->earliest[c] = earliestRing(static_cast<int32_t>(c), px, py);
        cand->bucketOf[c] = earliestBucket(cand->earliest[c]);
        lastUsedBucket = std::max(lastUsedBucket, cand->bucketOf[c]);
    }
    sortByEarliestRing(lastUsedBucket);
}

// A counting sort of the candidates by the whole part of their earliest
// ring, so that the searches look at the likeliest ones first and can stop
// at the first that lies beyond the best ring found. Only the buckets up to
// the last one in use are counted: most lists end far below the last ring.
void RingSearch::sortByEarliestRing(int32_t lastUsedBucket)
{
    cand->bucketStart.assign(lastUsedBucket + 2, 0);
    for (const int32_t b : cand->bucketOf)
        ++cand->bucketStart[b + 1];
    for (size_t b = 1; b < cand->bucketStart.size(); ++b)
        cand->bucketStart[b] += cand->bucketStart[b - 1];
    cand->byEarliest.resize(cand->bucketOf.size());
    for (size_t c = 0; c < cand->bucketOf.size(); ++c)
        cand->byEarliest[cand->bucketStart[cand->bucketOf[c]]++] = static_cast<int32_t>(c);
}

// A segment no ring cuts (a point) gets the candidates' last bucket, a bound
// as good as any, rather than the wider search's last one, which would make
// every list sort through as many buckets.
int32_t RingSearch::earliestBucket(double earliestRing) const
{
    if (std::isinf(earliestRing))
        return lastBucket;
    return static_cast<int32_t>(std::min(earliestRing, static_cast<double>(bucketCap)));
}

// Whether candidate c has the lower rank (the nearer, or at equal distance
// the lower segment index).
bool RingSearch::ranksBefore(int32_t c, int32_t other) const
{
    if (cand->inRankOrder)
        return c < other;
    if (inLane()) {
        // Both worked out for the node's lane (a candidate is compared only
        // with the best cut so far, and only once it is worked out itself).
        const double a = cand->lanes.distance[laneSlot(c)];
        const double b = cand->lanes.distance[laneSlot(other)];
        return a < b || (a == b && cand->nearest[c].segment < cand->nearest[other].segment);
    }
    const SegmentIndex::Neighbour& a = cand->nearest[c];
    const SegmentIndex::Neighbour& b = cand->nearest[other];
    return a.distance < b.distance || (a.distance == b.distance && a.segment < b.segment);
}

// A quick lower bound, from the distance of the nearer end point and the
// length, of the first ring that can cut candidate c. Points get a bound
// beyond every ring; values the band does not trust get 0.
double RingSearch::earliestRing(int32_t c, double px, double py) const
{
    double slack = 0.0;
    return earliestRingWithin(c, px, py, 0.0, slack);
}

// earliestRing for every node within `reach` of (px, py), the candidate's
// distance being that from (px, py): a node's distances to the nearer end
// point and to the line through the segment are each at least those of
// (px, py) less `reach`, and its slack is no larger than one for the scale
// grown by `reach`; a ring of room and the last term of the slack cover the
// rounding of both bounds. `slack` receives the slack allowed for (not a
// number where there is no bound).
double RingSearch::earliestRingWithin(int32_t c, double px, double py, double reach, double& slack) const
{
    slack = std::numeric_limits<double>::quiet_NaN();
    const double length = cand->length[c];
    if (!(length >= tinyLength)) {
        const bool point = cand->x2[c] == cand->x1[c] && cand->y2[c] == cand->y1[c];
        return point ? std::numeric_limits<double>::infinity() : 0.0;
    }
    // The segment's nearest point lies no nearer than half its length
    // before its nearer end point, nor nearer than the line through it. As
    // ringBound, multiplying by the inverse step: the rounding that changes
    // lies far within the slack and the ring of room the callers leave.
    const double distance = cand->nearest[c].distance;
    const double scale = 2.0 * (distance + reach + length);
    if (!(bufferTrusted && scale <= hugeLength))
        return 0.0;
    const double ax = cand->x1[c] - px;
    const double ay = cand->y1[c] - py;
    const double dx = cand->x2[c] - cand->x1[c];
    const double dy = cand->y2[c] - cand->y1[c];
    const double line = std::fabs(ax * dy - ay * dx) * cand->inverseLength[c];
    slack = scale * (bandSlack + tangentSlack * scale * inverseBuffer);
    if (reach == 0.0) {
        const double nearestPoint = std::max(distance - 0.5 * length, line);
        if (widerBands)
            slack = widerSlack(scale, nearestPoint);
        const double lowest = (nearestPoint - slack) * inverseBuffer;
        return lowest >= 0.0 ? lowest : 0.0;  // also when it is not a number
    }
    slack += roundingRoom * (scale + std::fabs(px) + std::fabs(py));
    const double lowest = (std::max(distance - 0.5 * length, line) - reach - slack) * inverseBuffer - ringRoom;
    return lowest >= 0.0 ? lowest : 0.0;
}

const RingSearch::RingBand& RingSearch::ringBand(int32_t c, double px, double py)
{
    if (cand->bands[c].firstRing == unknownBand.firstRing)
        cand->bands[c] = computeRingBand(c, px, py);
    return cand->bands[c];
}

// Geometrically a ring of radius r cuts the open segment exactly when r
// lies strictly between the distance of the segment's nearest point and
// that of its farther end point.
RingSearch::RingBand RingSearch::computeRingBand(int32_t c, double px, double py) const
{
    return computeRingBand(c, px, py, cand->nearest[c].distance);
}

// As above, for the ranking distance `nearer` of the node.
RingSearch::RingBand RingSearch::computeRingBand(int32_t c, double px, double py, double nearer) const
{
    const double dx = cand->x2[c] - cand->x1[c];
    const double dy = cand->y2[c] - cand->y1[c];
    const RingBand noRing{1, 0};
    if (dx == 0.0 && dy == 0.0)
        return noRing;  // a point: its line is never cut

    // The farther end point lies at most the length beyond the nearer one,
    // whose distance the query gave: scale and farthest bound those of the
    // two end points from above.
    const double length = cand->length[c];
    const double scale = 2.0 * (nearer + length);
    if (!(buffer >= tinyLength && buffer <= hugeLength && length >= tinyLength
          && scale <= hugeLength))
        return untrustedBand(c, px, py);

    const double nearestPoint = std::sqrt(nearestPointSquared(c, px, py));
    const double farthest = nearer + length;
    const double slack = widerBands ? widerSlack(scale, nearestPoint)
                                    : bandSlack * scale + tangentSlack * scale * (scale * inverseBuffer);

    // Multiplying by the inverse step rounds differently from dividing by
    // far less than the slack.
    const double low = (nearestPoint - slack) * inverseBuffer;
    const double high = (farthest + slack) * inverseBuffer;
    RingBand band;
    band.firstRing = low <= 1.0 ? 1 : static_cast<int32_t>(std::min(std::ceil(low), 1.0 + largestRing));
    band.lastRing = high >= largestRing ? largestRing : static_cast<int32_t>(std::floor(high));
    return band;
}

// The slack of a band for the wider search, whose rings may lie many
// thousands of steps out, where the term of a tangent taken against the
// first ring alone would span thousands of rings. The rounding near a
// tangent grows as eps * S^2 / r; a ring smaller than half the distance of
// the segment's nearest point cuts nothing (see untrustedBand: the same
// holds for the nearest point as for the box, while the end points lie no
// farther than S, at most a million such distances), so r can be taken as
// at least that half.
double RingSearch::widerSlack(double scale, double nearestPoint) const
{
    const double radius = scale <= 1e6 * nearestPoint ? std::max(buffer, 0.5 * nearestPoint) : buffer;
    return bandSlack * scale + tangentSlack * scale * (scale / radius);
}

// Where the band is not trusted every ring may cut, except those far inside
// the gap between the node and the segment's bounding box. A ring of radius
// r, the gap g and the segment's parameter t: the line meets the ring at
// least (g - r) / length in t away from the segment, and the rounding moves
// the computed t by at most about sqrt(eps) times the end points' distance
// over the length. With r below 0.4 g, coordinates whose squares neither
// overflow nor underflow, and end points no farther than a million gaps,
// the rounding stays far below that; a larger ring may cut. This keeps a
// far segment from being tested ring by ring up to the wider search's last
// ring, which can be large where the step is not trusted.
RingSearch::RingBand RingSearch::untrustedBand(int32_t c, double px, double py) const
{
    const RingBand allRings{1, largestRing};
    const double x1 = cand->x1[c], y1 = cand->y1[c], x2 = cand->x2[c], y2 = cand->y2[c];
    const double gap = std::max({0.0, std::min(x1, x2) - px, px - std::max(x1, x2), std::min(y1, y2) - py,
                                 py - std::max(y1, y2)});
    const double farEnd =
        std::max({std::fabs(x1 - px), std::fabs(x2 - px), std::fabs(y1 - py), std::fabs(y2 - py)});
    const double length = cand->length[c];
    const double normal = 1e-140;
    if (!(gap >= normal && length >= normal && farEnd <= 1e150 && farEnd <= 1e6 * gap && buffer > 0.0))
        return allRings;
    const double below = 0.4 * gap / buffer;  // rings up to this one cut nothing
    if (!(below < largestRing))
        return {largestRing, largestRing - 1};
    return {std::max(1, static_cast<int32_t>(std::floor(below))), largestRing};
}

// The exact cut test, run over the candidate's band up to `lastRing`;
// returns the first ring that cuts, or 0.
int32_t RingSearch::firstCutRing(int32_t c, double px, double py, int32_t lastRing)
{
    const RingBand& band = ringBand(c, px, py);
    return firstCutBetween(c, px, py, band.firstRing, std::min(lastRing, band.lastRing));
}

// The first of the rings `from` to `last` that cuts candidate c, or 0.
int32_t RingSearch::firstCutBetween(int32_t c, double px, double py, int32_t from, int32_t last) const
{
    for (int32_t l = from; l <= last; ++l) {
        if (ringCutsSegment(cand->x1[c], cand->y1[c], cand->x2[c], cand->y2[c], px, py, l * buffer))
            return l;
    }
    return 0;
}

// Makes c the best cut if it is cut earlier in the order ring number,
// height index, rank. Only the rings that could still win are tested.
void RingSearch::tryCandidate(int32_t c, double px, double py, int32_t rings, Cut& best)
{
    if (inLane()) {
        tryLaneCandidate(c, px, py, rings, best);
        return;
    }
    const int32_t widest = best.ring != 0 ? best.ring : rings;
    if (cand != &listed && cand->workedOutFor[c] != nodeStamp && surelyBeyond(c, px, py, widest))
        return;
    // First, as in an area it works out the candidate's distance for the rank.
    const double lowestRing = earliestOf(c, px, py);
    const int32_t lastRing = lastRingThatCanWin(c, rings, best);
    if (lastRing < 1 || lowestRing > lastRing + ringRoom)
        return;
    const int32_t ring = firstCutRing(c, px, py, lastRing);
    if (ring != 0)
        best = {ring, c};
}

// The last ring at which candidate c could still beat the best cut so far:
// the best's own ring when c comes first among equal rings (a lower height
// index, or the same one and a better rank), the ring before it otherwise.
int32_t RingSearch::lastRingThatCanWin(int32_t c, int32_t rings, const Cut& best) const
{
    if (best.ring == 0)
        return rings;
    const int32_t b = best.candidate;
    const bool winsTies = cand->heightIndex[c] < cand->heightIndex[b]
                          || (cand->heightIndex[c] == cand->heightIndex[b] && ranksBefore(c, b));
    return winsTies ? best.ring : best.ring - 1;
}

// tryCandidate for the node in its lane of the area: what it needs of
// candidate c is worked out for every node of the area at once, the first
// time one of them needs it, and read from the lanes after that.
void RingSearch::tryLaneCandidate(int32_t c, double px, double py, int32_t rings, Cut& best)
{
    const int32_t widest = best.ring != 0 ? best.ring : rings;
    if (cand->lanes.stage[c] < 2) {
        workOutLanes(c, 1);
        if (surelyBeyondSquared(c, cand->lanes.squared[laneSlot(c)], widest))
            return;
    }
    const double lowestRing = laneEarliest(c);
    const int32_t lastRing = lastRingThatCanWin(c, rings, best);
    if (lastRing < 1 || lowestRing > lastRing + ringRoom)
        return;
    const int32_t ring = laneFirstCutRing(c, px, py, lastRing);
    if (ring != 0)
        best = {ring, c};
}

// The earliest ring of area candidate c for the node in its lane, or
// notLoaded where c is not one of the node's candidates (as earliestOf).
double RingSearch::laneEarliest(int32_t c)
{
    workOutLanes(c, 2);
    const size_t slot = laneSlot(c);
    return isAreaCandidate(c, cand->lanes.distance[slot]) ? cand->lanes.earliest[slot] : notLoaded;
}

// Works area candidate c out for every lane, up to `stage` (see Lanes): the
// same values workOutAreaCandidate, nearestPointSquared and computeRingBand
// give for each node on its own.
void RingSearch::workOutLanes(int32_t c, uint8_t stage)
{
    Candidates::Lanes& columns = cand->lanes;
    uint8_t& done = columns.stage[c];
    if (done >= stage)
        return;
    const size_t at = static_cast<size_t>(c) * NodeBatch::maxLanes;
    const NodeBatch::Segment s{cand->x1[c], cand->y1[c], cand->x2[c], cand->y2[c], cand->length[c],
                               cand->inverseLength[c]};
    if (done < 1) {
        NodeBatch::nearestPointSquared(s, lanes.x, lanes.y, lanes.count, &columns.squared[at]);
        done = 1;
    }
    if (stage < 2)
        return;
    if (cand->length[c] >= tinyLength) {
        // The area is only gathered where the step is trusted.
        const NodeBatch::Bounds bounds{buffer,     inverseBuffer, bandSlack,
                                       tangentSlack, hugeLength,   static_cast<double>(largestRing)};
        NodeBatch::workOut(s, bounds, lanes.x, lanes.y, &columns.squared[at], lanes.count,
                           &columns.distance[at], &columns.earliest[at], &columns.firstRing[at],
                           &columns.lastRing[at], &columns.untrusted[at]);
    } else {
        // A point, or a piece too short for the bounds: neither its earliest
        // ring nor its band depends on the distance (see earliestRingWithin
        // and computeRingBand, which the lane's band is left to).
        const bool point = cand->x2[c] == cand->x1[c] && cand->y2[c] == cand->y1[c];
        for (int32_t k = 0; k < lanes.count; ++k) {
            columns.distance[at + k] = SegmentIndex::nearerEndDistance(
                {cand->x1[c], cand->y1[c], cand->x2[c], cand->y2[c]}, lanes.x[k], lanes.y[k]);
            columns.earliest[at + k] = point ? std::numeric_limits<double>::infinity() : 0.0;
            columns.untrusted[at + k] = 1;
        }
    }
    done = 2;
}

// firstCutRing for the node in its lane. The first cut ring of every lane
// whose candidate c is, from its band's first ring up to its last (at most
// the second search's last ring), is found at once; a ring up to lastRing
// is then the node's answer exactly when that first cut lies there, since
// no ring before it cuts. Lanes whose band the scalar code sets up (not
// trusted), and rings beyond those of the candidates' searches, are tested
// as firstCutRing does.
int32_t RingSearch::laneFirstCutRing(int32_t c, double px, double py, int32_t lastRing)
{
    Candidates::Lanes& columns = cand->lanes;
    const size_t slot = laneSlot(c);
    if (columns.untrusted[slot] || lastRing > secondSearchRings) {
        const RingBand band = computeRingBand(c, px, py, columns.distance[slot]);
        return firstCutBetween(c, px, py, band.firstRing, std::min(lastRing, band.lastRing));
    }
    if (columns.stage[c] < 3) {
        const size_t at = static_cast<size_t>(c) * NodeBatch::maxLanes;
        alignas(64) double first[NodeBatch::maxLanes];
        alignas(64) double last[NodeBatch::maxLanes];
        for (int32_t k = 0; k < NodeBatch::maxLanes; ++k) {
            const bool wanted = k < lanes.count && !columns.untrusted[at + k];
            first[k] = wanted ? columns.firstRing[at + k] : 1.0;
            last[k] = wanted ? std::min(columns.lastRing[at + k], static_cast<double>(secondSearchRings)) : 0.0;
        }
        const NodeBatch::Segment s{cand->x1[c], cand->y1[c], cand->x2[c], cand->y2[c], cand->length[c],
                                   cand->inverseLength[c]};
        NodeBatch::firstCutRings(s, buffer, lanes.x, lanes.y, first, last, lanes.count, laneCutRounds,
                                 &columns.cutRing[at]);
        columns.stage[c] = 3;
    }
    const double found = columns.cutRing[slot];
    if (found >= 0.0)
        return found <= lastRing ? static_cast<int32_t>(found) : 0;
    // The rounds ran out before this lane's band did: on from where they stopped.
    return firstCutBetween(c, px, py, static_cast<int32_t>(-found),
                           std::min(lastRing, static_cast<int32_t>(columns.lastRing[slot])));
}

// The first cut in the order ring number, height index, rank, over rings 1
// to `rings`, optionally among the candidates of another height only.
// Candidates that may be cut early go first: the first cut found usually
// rules out all the others.
RingSearch::Cut RingSearch::firstCut(double px, double py, int32_t rings, bool skipFirstHeight,
                                     double firstHeight, int32_t hint)
{
    // A hint of where the first cut lies: the rings up to it go first. A cut
    // among them is the first of all, and until one is found the hint rules
    // candidates beyond it out cheaply, where `rings` reaches far.
    if (hint > 0 && hint < rings) {
        const Cut hinted = firstCut(px, py, hint, skipFirstHeight, firstHeight);
        if (hinted.ring != 0)
            return hinted;
    }
    Cut best{0, -1};
    if (cand == &openSegments)
        return firstOpenCut(px, py, rings, skipFirstHeight, firstHeight, best);
    if (skipFirstHeight && (cand == &areaSegments || cand == &areaWide))
        return firstCutAmongOtherHeights(px, py, rings, firstHeight);
    for (const int32_t c : cand->byEarliest) {
        // A bucket bounds the earliest ring of its candidates from below, and
        // the buckets come in order: all that follow lie beyond the best too.
        if (best.ring != 0 && cand->bucketOf[c] > best.ring)
            break;
        if (!(skipFirstHeight && cand->height[c] == firstHeight))
            tryCandidate(c, px, py, rings, best);
    }
    return best;
}

// A second search walks past the candidates of the first contour's
// height, most of those gathered for an area, and the nodes of an area
// mostly share that height: the others are listed once for it (see
// otherHeightCandidate). Starts a walk over them.
void RingSearch::walkOtherHeights(double firstHeight)
{
    Candidates::OtherHeights& others = cand->others;
    if (others.listed && others.height == firstHeight)
        return;
    others.listed = true;
    others.height = firstHeight;
    others.scanned = 0;
    others.list.clear();
}

// The k-th candidate in the order of byEarliest whose height is not the
// one the walk started with; -1 past the last. The list grows only as far
// as the walks reach.
int32_t RingSearch::otherHeightCandidate(size_t k)
{
    Candidates::OtherHeights& others = cand->others;
    const auto count = static_cast<int32_t>(cand->byEarliest.size());
    while (others.list.size() <= k && others.scanned < count) {
        const int32_t c = cand->byEarliest[others.scanned++];
        if (!(cand->height[c] == others.height))
            others.list.push_back(c);
    }
    return k < others.list.size() ? others.list[k] : -1;
}

// firstCut's second search over an area's segments.
RingSearch::Cut RingSearch::firstCutAmongOtherHeights(double px, double py, int32_t rings,
                                                      double firstHeight)
{
    walkOtherHeights(firstHeight);
    Cut best{0, -1};
    for (size_t k = 0;; ++k) {
        const int32_t c = otherHeightCandidate(k);
        if (c < 0 || (best.ring != 0 && cand->bucketOf[c] > best.ring))
            break;
        tryCandidate(c, px, py, rings, best);
    }
    return best;
}

// firstCut over the open area, whose candidates lie in the order of the
// walk. The candidate that gave the open node before its cut goes first:
// it is likely cut about as early for this one, and its cut rules most
// others out at the cost of openLowerBound. Any candidate may go first:
// the best is the first in the order ring, height index, rank all the same.
RingSearch::Cut RingSearch::firstOpenCut(double px, double py, int32_t rings, bool skipFirstHeight,
                                         double firstHeight, Cut best)
{
    int32_t& lastWinner = skipFirstHeight ? openArea.secondWinner : openArea.firstWinner;
    if (lastWinner >= 0 && !(skipFirstHeight && openEntries[lastWinner].height == firstHeight))
        tryCandidate(lastWinner, px, py, rings, best);
    const auto reachFor = [this](int32_t ring) { return (ring + 2.0 * ringRoom) * buffer; };
    double reach = reachFor(best.ring != 0 ? best.ring : rings);
    if (skipFirstHeight)
        walkOtherHeights(firstHeight);
    const auto count = static_cast<int32_t>(openEntries.size());
    for (int32_t k = 0;; ++k) {
        const int32_t c = skipFirstHeight ? otherHeightCandidate(k) : k < count ? k : -1;
        if (c < 0)
            break;
        const OpenEntry& entry = openEntries[c];
        if (best.ring != 0 && entry.bucket > best.ring)
            break;
        const double lowerBound = openLowerBound(entry);
        if (lowerBound > reach)
            continue;
        // Worked out for the node from that bound: its distance for the
        // rank, and as its earliest ring the ring of the bound.
        if (cand->workedOutFor[c] != nodeStamp) {
            cand->nearest[c].distance = SegmentIndex::nearerEndDistance(
                {cand->x1[c], cand->y1[c], cand->x2[c], cand->y2[c]}, px, py);
            const double lowest = lowerBound * inverseBuffer;
            cand->earliest[c] = lowest >= 0.0 ? lowest : 0.0;  // also when it is not a number
            cand->bands[c] = unknownBand;
            cand->workedOutFor[c] = nodeStamp;
        }
        const int32_t before = best.ring;
        tryCandidate(c, px, py, rings, best);
        if (best.ring != before)
            reach = reachFor(best.ring);
    }
    if (best.ring != 0)
        lastWinner = best.candidate;
    return best;
}

// Where a crossing test says that R crosses P->I, the point Q of P->I at
// the computed u lies within h of R's line (u times the denominator equals
// the numerator up to rounding, whatever the angle), and R holds a point
// whose y lies within d of Q's (the position s on R ends between 0 and 1).
// Along R's line the y changes by its rise over its length, so Q lies
// within h + (d + h) * c of R, c being R's length over its rise (for a
// horizontal R the same argument runs on x with c = 1). Unless R is nearly
// level this stays below a quarter ring, by far at ordinary scales. The few
// others, whose test may report a crossing far from P->I, are listed here
// once, the most nearly level first, and tested wherever their rounding
// could matter.
void RingSearch::buildNearlyLevelList()
{
    nearlyLevel.clear();
    largestMagnitude = -1.0;  // no query is covered
    tableMagnitude = 0.0;
    for (int32_t s = 0; s < table.n; ++s)
        tableMagnitude = std::max({tableMagnitude, std::fabs(table.x1[s]), std::fabs(table.y1[s]),
                                   std::fabs(table.x2[s]), std::fabs(table.y2[s])});
    if (!bufferTrusted || !(tableMagnitude <= hugeLength))
        return;
    // Queries up to this magnitude are covered: nodes a thousand times
    // farther out than the table and the candidates' rings reach. The wider
    // search's rings go farther, but its cut points lie on segments of the
    // table as well, so |PI| grows only with the node's own distance; a node
    // beyond the room is searched over every segment of the table, which
    // needs no list (nearlyLevelCrosses tells).
    largestMagnitude = magnitudeRoom * (tableMagnitude + secondSearchRings * buffer);
    const double listedFrom = 0.25 * buffer / (crossingRounding * largestMagnitude) - 2.0;
    for (int32_t s = 0; s < table.n; ++s) {
        const double dx = table.x2[s] - table.x1[s];
        const double dy = table.y2[s] - table.y1[s];
        const double conditioning = dy == 0.0 ? 1.0 : std::sqrt(dx * dx + dy * dy) / std::fabs(dy);
        if (!(conditioning <= listedFrom))
            nearlyLevel.push_back({std::isnan(conditioning) ? std::numeric_limits<double>::infinity()
                                                            : conditioning,
                                   s});
    }
    std::sort(nearlyLevel.begin(), nearlyLevel.end(), [](const LevelSegment& a, const LevelSegment& b) {
        return a.conditioning > b.conditioning || (a.conditioning == b.conditioning && a.segment < b.segment);
    });
}

// Whether a segment of the first height whose crossing test may report a
// crossing more than a quarter ring away from P->I does cross it. `trusted`
// is false when the node lies too far from the table for the list.
bool RingSearch::nearlyLevelCrosses(double px, double py, double Ix, double Iy, double firstHeight,
                                    bool& trusted) const
{
    // Bounds every coordinate the test works with: the node, the cut point
    // (|PI| from the node) and the segment.
    const double magnitude = tableMagnitude + std::fabs(px) + std::fabs(py)
                             + std::sqrt((Ix - px) * (Ix - px) + (Iy - py) * (Iy - py));
    trusted = magnitude <= largestMagnitude;
    if (!trusted)
        return false;
    const double conditioningFrom = 0.25 * buffer / (crossingRounding * magnitude) - 2.0;
    for (const LevelSegment& level : nearlyLevel) {
        if (level.conditioning <= conditioningFrom)
            break;
        const int32_t s = level.segment;
        if (table.height[s] == firstHeight
            && pieceCrossesSegment(px, py, Ix, Iy, table.x1[s], table.y1[s], table.x2[s], table.y2[s]))
            return true;
    }
    return false;
}

bool RingSearch::crossesFirstContour(double px, double py, double Ix, double Iy, double firstHeight,
                                     int32_t secondRing)
{
    if (cand != &listed)
        return areaCrossesFirstContour(px, py, Ix, Iy, firstHeight, secondRing);
    const int32_t count = static_cast<int32_t>(cand->nearest.size());
    for (int32_t R = 0; R < count; ++R) {
        if (cand->height[R] == firstHeight
            && pieceCrossesSegment(px, py, Ix, Iy, cand->x1[R], cand->y1[R], cand->x2[R], cand->y2[R]))
            return true;
    }
    for (const SegmentIndex::Neighbour& aside : firstHeightAside) {
        const SegmentIndex::EndPoints e = index.endPoints(aside);
        if (pieceCrossesSegment(px, py, Ix, Iy, e.x1, e.y1, e.x2, e.y2))
            return true;
    }
    return false;
}
