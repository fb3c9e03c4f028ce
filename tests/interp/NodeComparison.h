// Runs the fast interpolator and the plain procedure on the same nodes and
// compares them node by node: the diagnostic line byte for byte and the
// height bit for bit. Nodes may come from several runs of the fast
// interpolator (windows or blocks of a raster), each with its own object,
// the way a job hands them over.
#ifndef VELMORA_TESTS_INTERP_NODE_COMPARISON_H
#define VELMORA_TESTS_INTERP_NODE_COMPARISON_H

#include <cstdint>
#include <string>
#include <vector>

namespace nodecomparison {

struct Segment
{
    double height;
    double x1, y1, x2, y2;
};

// The segment table as the line statistics hand it over: the height index
// is the position of the height among the ascending distinct heights.
struct SegmentTable
{
    std::vector<int32_t> heightIndex;
    std::vector<double> height, x1, y1, x2, y2;

    SegmentTable() = default;
    explicit SegmentTable(const std::vector<Segment>& segments);
    int32_t size() const { return static_cast<int32_t>(height.size()); }
};

struct Nodes
{
    std::vector<double> x, y;

    void append(const Nodes& more);
    int32_t size() const { return static_cast<int32_t>(x.size()); }
};

// What a run gives for its nodes, in node order.
struct Results
{
    std::vector<std::string> lines;
    std::vector<double> heights;
    int32_t completed = 0; // nodes the search over every segment completed

    void append(const Results& more);
};

// One sel_attrib_points run over the nodes.
Results runFast(const SegmentTable& table, const Nodes& nodes, double cellSize);
// The plain procedure over the nodes.
Results runReference(const SegmentTable& table, const Nodes& nodes, double cellSize);

// Expects the same line and the same height bits for every node; reports
// the first few nodes that differ.
void expectSameNodes(const Results& fast, const Results& reference);

// How many of the nodes got each state (the fifth field of their lines).
std::vector<int32_t> countStates(const Results& results);

} // namespace nodecomparison

#endif
