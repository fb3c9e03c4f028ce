/*
 * Runs sel_attrib_points and ReferenceInterpolator over the same segments, nodes and cell size and
 * checks that they agree node by node. A SegmentTable holds the segments as parallel arrays, which
 * both runners pass on by pointer. Each runner returns its diagnostic lines, raster heights and
 * completed count as a Results, which expectSameNodes compares and countStates tallies by state.
 */
#include "NodeComparison.h"

#include "ReferenceInterpolator.h"
#include "interp/sel_attrib_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace nodecomparison {

SegmentTable::SegmentTable(const std::vector<Segment>& segments)
{
    std::vector<double> levels;
    for (const Segment& s : segments)
        levels.push_back(s.height);
    std::sort(levels.begin(), levels.end());
    // unique drops only adjacent repeats, so the sort must come first. Heights 20, 10, 20 leave
    // levels 10, 20 and give indexes 1, 0, 1.
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    for (const Segment& s : segments) {
        heightIndex.push_back(
            static_cast<int32_t>(std::lower_bound(levels.begin(), levels.end(), s.height) - levels.begin()));
        height.push_back(s.height);
        x1.push_back(s.x1);
        y1.push_back(s.y1);
        x2.push_back(s.x2);
        y2.push_back(s.y2);
    }
}

void Nodes::append(const Nodes& more)
{
    x.insert(x.end(), more.x.begin(), more.x.end());
    y.insert(y.end(), more.y.begin(), more.y.end());
}

// Order is kept, so fast and reference results still line up by index if their batches are
// appended in the same sequence.
void Results::append(const Results& more)
{
    lines.insert(lines.end(), more.lines.begin(), more.lines.end());
    heights.insert(heights.end(), more.heights.begin(), more.heights.end());
    completed += more.completed;
}

namespace {
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline strips the newline, and a final newline adds no empty entry.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

Results runFast(const SegmentTable& t, const Nodes& nodes, double cellSize)
{
    sel_attrib_points fast;
    fast.setRaster(nodes.x.data(), nodes.y.data(), nodes.size());
    fast.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                         t.x2.data(), t.y2.data(), 10.0);
    fast.setBuffer(cellSize);
    std::ostringstream lines;
    fast.setDiagnosticStream(&lines);
    fast.select_and_set();
    return {splitLines(lines.str()), fast.getRasterZ(), fast.countCompletedNodes()};
}

Results runReference(const SegmentTable& t, const Nodes& nodes, double cellSize)
{
    ReferenceInterpolator reference;
    reference.setRaster(nodes.x.data(), nodes.y.data(), nodes.size());
    reference.setLineSegments(t.size(), t.heightIndex.data(), t.height.data(), t.x1.data(), t.y1.data(),
                              t.x2.data(), t.y2.data());
    reference.setBuffer(cellSize);
    std::ostringstream lines;
    reference.select_and_set(lines);
    return {splitLines(lines.str()), reference.getRasterZ(), reference.countCompletedNodes()};
}

void expectSameNodes(const Results& fast, const Results& reference)
{
    // A failed ASSERT returns from this function only; the calling test carries on.
    ASSERT_EQ(fast.lines.size(), reference.lines.size());
    ASSERT_EQ(fast.heights.size(), reference.heights.size());
    int differing = 0;
    // Stops after five differing nodes to keep a broad mismatch readable.
    for (size_t k = 0; k < fast.lines.size() && differing < 5; ++k) {
        // Compares bits, not values: 0.0 and -0.0 differ, while NaNs with identical bits match.
        const bool sameHeight = std::memcmp(&fast.heights[k], &reference.heights[k], sizeof(double)) == 0;
        if (fast.lines[k] == reference.lines[k] && sameHeight)
            continue;
        ++differing;
        ADD_FAILURE() << "node " << k << "\n  fast:      " << fast.lines[k] << " (height " << fast.heights[k]
                      << ")\n  reference: " << reference.lines[k] << " (height " << reference.heights[k]
                      << ")";
    }
    EXPECT_EQ(fast.completed, reference.completed);
}

std::vector<int32_t> countStates(const Results& results)
{
    std::vector<int32_t> counts(4, 0);
    for (const std::string& line : results.lines) {
        // Px,Py,firstRing,firstHeight,nodeState,...
        size_t field = 0;
        // Each pass moves field just past the next comma. For "3,4,0,10,2,..." it goes 2, 4, 6, 9,
        // and line[9] is the state digit '2'.
        for (int comma = 0; comma < 4; ++comma)
            field = line.find(',', field) + 1;
        const int state = line[field] - '0';
        // Any other character is left out, so the counts can sum to less than the number of lines.
        if (state >= 0 && state < 4)
            ++counts[state];
    }
    return counts;
}

} // namespace nodecomparison
