// ReferenceInterpolator: the ring interpolation done the plain way, used
// only by the tests to hold the fast interpolator to its results. For every
// node it ranks the whole segment table with an insertion sort, then tests
// every ring against every candidate, candidates in the order height index
// then rank, exactly as the procedure is defined. A node that its 250
// candidates leave in state 0 or 1 is searched once more with the whole
// ranked table as its candidates (state 0: both searches; state 1: the
// second one, the first contour staying); the state printed stays. That
// wider search does not stop at ring 200 or 300: its rings go on until one
// finds what the search looks for, or has passed the farthest corner of the
// box around the end points, or (with a largest distance) has passed that
// distance (1.5 times it in the second search). A node whose first contour lies
// beyond the largest distance, or its second beyond 1.5 times it, gets no
// height. Far too slow for real grids; fine for the small generated cases
// of the tests.
#ifndef VELMORA_TESTS_INTERP_REFERENCE_INTERPOLATOR_H
#define VELMORA_TESTS_INTERP_REFERENCE_INTERPOLATOR_H

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <vector>

class ReferenceInterpolator
{
public:
    // Copy the nodes and the segment table, as sel_attrib_points does.
    void setRaster(const double* x, const double* y, int32_t n);
    void setLineSegments(int32_t n, const int32_t* heightIndex, const double* height, const double* x1,
                         const double* y1, const double* x2, const double* y2);
    void setBuffer(double cellSize);
    // As sel_attrib_points::setMaxDistance (default: no limit).
    void setMaxDistance(double distance);

    // Computes the heights (NaN where two contours do not bracket the node)
    // and writes one diagnostic line per node to `diagnostics`.
    void select_and_set(std::ostream& diagnostics);
    const std::vector<double>& getRasterZ() const { return rasterZ; }
    // Nodes open after their 250 candidates that the whole table completed.
    int32_t countCompletedNodes() const { return completedNodes; }

private:
    struct CandidateList;
    struct NodeResult;
    struct Rings;

    void rankSegments(double px, double py, CandidateList& work) const;
    void copyCandidates(const CandidateList& ranking, CandidateList& work) const;
    void searchEverySegment(double px, double py, const CandidateList& everySegment, NodeResult& node) const;
    double farthestEndPoint(double px, double py) const;
    bool ringsGoOn(int32_t ring, int32_t candidateRings, const Rings& rings, double limit) const;
    NodeResult firstSearch(double px, double py, const CandidateList& work, const Rings& rings) const;
    void secondSearch(double px, double py, const CandidateList& work, const Rings& rings,
                      NodeResult& node) const;
    static void writeDiagnosticLine(std::ostream& out, double px, double py, const NodeResult& node);

    int32_t nSegments = 0;
    std::vector<double> segX1, segY1, segX2, segY2, segHeight;
    std::vector<int32_t> segHeightIndex;
    int32_t nRasterPoints = 0;
    std::vector<double> rasterX, rasterY, rasterZ;
    int32_t completedNodes = 0;
    double buffer = 0.0;
    double maxDistance = std::numeric_limits<double>::infinity();
};

#endif
