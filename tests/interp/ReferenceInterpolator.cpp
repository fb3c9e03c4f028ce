#include "ReferenceInterpolator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>

// The per-node steps as first written, plain loop for plain loop.

namespace {

constexpr int32_t maxCandidates = 250;
constexpr int32_t firstSearchRings = 200;
constexpr int32_t secondSearchRings = 300;
// Ring numbers stop here, so that the sum of two of them fits in 32 bits.
constexpr int32_t largestRing = std::numeric_limits<int32_t>::max() / 2;
constexpr double largestCoordinate = 1e60;

constexpr double noHeight = std::numeric_limits<double>::quiet_NaN();

bool isInsideSegment(double t)
{
    return 0.0 < t && t < 1.0;
}

// Where the ring of radius r around P meets the line through a segment,
// as parameters t of X1 + t*dx. A ring that only touches the line, and a
// segment of length zero, do not meet it.
bool ringMeetsLine(double X1, double Y1, double X2, double Y2, double Px, double Py, double r, double& tLow,
                   double& tHigh)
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

// First search: the ring cuts the segment strictly between its end points.
bool ringCutsSegment(double X1, double Y1, double X2, double Y2, double Px, double Py, double r)
{
    double tLow = 0.0;
    double tHigh = 0.0;
    if (!ringMeetsLine(X1, Y1, X2, Y2, Px, Py, r, tLow, tHigh))
        return false;
    return isInsideSegment(tHigh) || isInsideSegment(tLow);
}

// Second search: as ringCutsSegment, and gives the cut point nearer to the
// segment's start when the ring crosses the segment twice.
bool ringCutPoint(double X1, double Y1, double X2, double Y2, double Px, double Py, double r, double& Ix,
                  double& Iy)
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
bool pieceCrossesSegment(double Px, double Py, double Ix, double Iy, double X1r, double Y1r, double X2r,
                         double Y2r)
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

} // namespace

struct ReferenceInterpolator::CandidateList
{
    CandidateList(int32_t nSegments, int32_t nCandidates)
        : segDistance(nSegments), segOrder(nSegments), nCandidates(nCandidates), candX1(nCandidates),
          candY1(nCandidates), candX2(nCandidates), candY2(nCandidates), candHeight(nCandidates),
          candHeightIndex(nCandidates), searchOrder(nCandidates)
    {}

    std::vector<double> segDistance;
    std::vector<int32_t> segOrder;
    int32_t nCandidates;
    std::vector<double> candX1;
    std::vector<double> candY1;
    std::vector<double> candX2;
    std::vector<double> candY2;
    std::vector<double> candHeight;
    std::vector<int32_t> candHeightIndex;
    // Ranks ordered by height index, then rank: the order in which both
    // searches look at the candidates within one ring.
    std::vector<int32_t> searchOrder;
};

// How far the rings of a search go: the 250 candidates' searches stop at
// ring 200 and 300; the wider search goes on while a ring has neither passed
// the farthest end point nor the largest distance.
struct ReferenceInterpolator::Rings
{
    bool unlimited = false;
    double farthest = 0.0;
};

struct ReferenceInterpolator::NodeResult
{
    int32_t nodeState = 0;
    int32_t firstRing = 0;
    double firstHeight = noHeight;
    int32_t secondRing = 0;
    double secondHeight = noHeight;
    double nodeHeight = noHeight;
};

// Ranks all segments by the distance of their nearer end point to P with a
// stable insertion sort (equal distances keep the table order) and copies
// the nearest ones into the candidate list.
void ReferenceInterpolator::rankSegments(double px, double py, CandidateList& work) const
{
    for (int32_t s = 0; s < nSegments; ++s) {
        const double d1 = std::sqrt((segX1[s] - px) * (segX1[s] - px) + (segY1[s] - py) * (segY1[s] - py));
        const double d2 = std::sqrt((segX2[s] - px) * (segX2[s] - px) + (segY2[s] - py) * (segY2[s] - py));
        work.segDistance[s] = d1 > d2 ? d2 : d1;
        work.segOrder[s] = s;
    }
    for (int32_t s = 1; s < nSegments; ++s) {
        const double distance = work.segDistance[s];
        const int32_t order = work.segOrder[s];
        int32_t pos = s;
        while (pos > 0 && work.segDistance[pos - 1] > distance) {
            work.segDistance[pos] = work.segDistance[pos - 1];
            work.segOrder[pos] = work.segOrder[pos - 1];
            --pos;
        }
        work.segDistance[pos] = distance;
        work.segOrder[pos] = order;
    }
    copyCandidates(work, work);
}

// Copies the first nCandidates segments of a ranking into `work`'s list.
void ReferenceInterpolator::copyCandidates(const CandidateList& ranking, CandidateList& work) const
{
    for (int32_t c = 0; c < work.nCandidates; ++c) {
        const int32_t s = ranking.segOrder[c];
        work.candX1[c] = segX1[s];
        work.candY1[c] = segY1[s];
        work.candX2[c] = segX2[s];
        work.candY2[c] = segY2[s];
        work.candHeight[c] = segHeight[s];
        work.candHeightIndex[c] = segHeightIndex[s];
    }
    std::iota(work.searchOrder.begin(), work.searchOrder.end(), 0);
    std::stable_sort(work.searchOrder.begin(), work.searchOrder.end(), [&work](int32_t lhs, int32_t rhs) {
        return work.candHeightIndex[lhs] < work.candHeightIndex[rhs];
    });
}

// How far from P the wider search's rings reach: to the farthest corner of
// the box around the end points (with room for the rounding of the corner's
// distance), no ring beyond which cuts a segment. A segment with a
// coordinate beyond 1e60 in magnitude, whose cut test no longer follows the
// geometry, is left out of the box; a node there, or one that is not
// finite, gets no rings beyond the candidates' 200 and 300 (reach 0).
double ReferenceInterpolator::farthestEndPoint(double px, double py) const
{
    const auto within = [](double v) { return std::fabs(v) <= largestCoordinate; };
    if (!within(px) || !within(py))
        return 0.0;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (int32_t s = 0; s < nSegments; ++s) {
        if (!within(segX1[s]) || !within(segY1[s]) || !within(segX2[s]) || !within(segY2[s]))
            continue;
        minX = std::min({minX, segX1[s], segX2[s]});
        maxX = std::max({maxX, segX1[s], segX2[s]});
        minY = std::min({minY, segY1[s], segY2[s]});
        maxY = std::max({maxY, segY1[s], segY2[s]});
    }
    if (minX > maxX)
        return 0.0;
    const double dx = std::max(std::fabs(px - minX), std::fabs(px - maxX));
    const double dy = std::max(std::fabs(py - minY), std::fabs(py - maxY));
    return std::hypot(dx, dy) * (1.0 + 1e-12);
}

// Whether a search goes on to the ring after `ring`. A ring that has passed
// every end point cuts nothing, nor does any larger one; rings that do not
// grow never get farther.
bool ReferenceInterpolator::ringsGoOn(int32_t ring, int32_t candidateRings, const Rings& rings,
                                      double limit) const
{
    if (ring < candidateRings)
        return true;
    return rings.unlimited && ring < largestRing && buffer > 0.0 && ring * buffer <= rings.farthest &&
           ring * buffer <= limit;
}

// The first contour: the first cut in the order ring, height index, rank.
ReferenceInterpolator::NodeResult
ReferenceInterpolator::firstSearch(double px, double py, const CandidateList& work, const Rings& rings) const
{
    NodeResult node;
    for (int32_t l = 1;; ++l) {
        const double r = l * buffer;
        for (const int32_t c : work.searchOrder) {
            if (ringCutsSegment(work.candX1[c], work.candY1[c], work.candX2[c], work.candY2[c], px, py, r)) {
                node.firstRing = l;
                node.firstHeight = work.candHeight[c];
                node.nodeState = 1;
                return node;
            }
        }
        if (!ringsGoOn(l, firstSearchRings, rings, maxDistance))
            return node;
    }
}

// The first cut contour of another height, again from the smallest ring.
// When the straight piece from the node to that cut crosses any candidate
// of the first height, the second contour lies beyond the first one and the
// height is extrapolated by mirroring it about the first height.
void ReferenceInterpolator::secondSearch(double px, double py, const CandidateList& work, const Rings& rings,
                                         NodeResult& node) const
{
    for (int32_t L = 1;; ++L) {
        const double r = L * buffer;
        for (const int32_t c : work.searchOrder) {
            if (work.candHeight[c] == node.firstHeight)
                continue;
            double Ix = 0.0;
            double Iy = 0.0;
            if (!ringCutPoint(work.candX1[c], work.candY1[c], work.candX2[c], work.candY2[c], px, py, r, Ix,
                              Iy))
                continue;
            const double H = work.candHeight[c];
            for (int32_t R = 0; R < work.nCandidates; ++R) {
                if (work.candHeight[R] != node.firstHeight)
                    continue;
                if (pieceCrossesSegment(px, py, Ix, Iy, work.candX1[R], work.candY1[R], work.candX2[R],
                                        work.candY2[R])) {
                    node.nodeState = 3;
                    node.secondHeight = node.firstHeight + (node.firstHeight - H);
                    node.secondRing = L;
                    node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, node.secondHeight, L);
                } else if (node.nodeState != 3) {
                    node.secondHeight = H;
                    node.secondRing = L;
                    node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, H, L);
                    node.nodeState = 2;
                }
            }
            // Only a first height that matches no candidate (not a number)
            // leaves the node in state 1; the search then goes on.
            if (node.nodeState != 1)
                return;
        }
        if (!ringsGoOn(L, secondSearchRings, rings, 1.5 * maxDistance))
            return;
    }
}

// The searches of a node left in state 0 or 1 by its 250 candidates, run
// again with every segment as a candidate. The state stays; the first
// contour changes only for a node in state 0.
void ReferenceInterpolator::searchEverySegment(double px, double py, const CandidateList& everySegment,
                                               NodeResult& node) const
{
    Rings rings;
    rings.unlimited = true;
    rings.farthest = farthestEndPoint(px, py);
    NodeResult wider = node;
    if (node.nodeState == 0)
        wider = firstSearch(px, py, everySegment, rings);
    if (wider.nodeState == 1)
        secondSearch(px, py, everySegment, rings, wider);
    if (node.nodeState == 0) {
        node.firstRing = wider.firstRing;
        node.firstHeight = wider.firstHeight;
    }
    node.secondRing = wider.secondRing;
    node.secondHeight = wider.secondHeight;
    node.nodeHeight = wider.nodeHeight;
}

// One line per node: Px,Py,firstRing,firstHeight,nodeState,secondRing,
// secondHeight,nodeHeight, in the classic locale.
void ReferenceInterpolator::writeDiagnosticLine(std::ostream& out, double px, double py,
                                                const NodeResult& node)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << px << ',' << py << ',' << node.firstRing << ',' << node.firstHeight << ',' << node.nodeState
         << ',' << node.secondRing << ',' << node.secondHeight << ',' << node.nodeHeight << '\n';
    out << line.str();
}

void ReferenceInterpolator::select_and_set(std::ostream& diagnostics)
{
    rasterZ.assign(nRasterPoints, noHeight);
    completedNodes = 0;
    CandidateList work(nSegments, std::min(maxCandidates, nSegments));
    CandidateList everySegment(0, nSegments);
    for (int32_t k = 0; k < nRasterPoints; ++k) {
        const double px = rasterX[k];
        const double py = rasterY[k];
        rankSegments(px, py, work);
        const Rings candidateRings;
        NodeResult node = firstSearch(px, py, work, candidateRings);
        if (node.nodeState == 1)
            secondSearch(px, py, work, candidateRings, node);
        // With 250 segments or fewer every one is a candidate already, and
        // the wider search differs only where its rings go farther.
        bool completed = false;
        if (node.nodeState <= 1) {
            copyCandidates(work, everySegment);
            searchEverySegment(px, py, everySegment, node);
            completed = node.secondRing != 0;
        }
        if (node.firstRing * buffer > maxDistance || node.secondRing * buffer > 1.5 * maxDistance) {
            node.nodeHeight = noHeight;
            completed = false;
        }
        if (completed)
            ++completedNodes;
        writeDiagnosticLine(diagnostics, px, py, node);
        rasterZ[k] = node.nodeHeight;
    }
}

void ReferenceInterpolator::setRaster(const double* x, const double* y, int32_t n)
{
    nRasterPoints = std::max(n, 0);
    rasterX.assign(x, x + nRasterPoints);
    rasterY.assign(y, y + nRasterPoints);
}

void ReferenceInterpolator::setLineSegments(int32_t n, const int32_t* heightIndex, const double* height,
                                            const double* x1, const double* y1, const double* x2,
                                            const double* y2)
{
    nSegments = std::max(n, 0);
    segHeightIndex.assign(heightIndex, heightIndex + nSegments);
    segHeight.assign(height, height + nSegments);
    segX1.assign(x1, x1 + nSegments);
    segY1.assign(y1, y1 + nSegments);
    segX2.assign(x2, x2 + nSegments);
    segY2.assign(y2, y2 + nSegments);
}

void ReferenceInterpolator::setBuffer(double cellSize)
{
    buffer = cellSize * 0.5;
}

void ReferenceInterpolator::setMaxDistance(double distance)
{
    maxDistance = std::isnan(distance) ? std::numeric_limits<double>::infinity() : distance;
}
