/*
 * Rebuilds the vertices of the lines from a segment table, to count the lines or to move them into
 * another system. Counting and rebuilding share one test for where a line starts, so they agree on
 * the number of lines. Moved vertices go through a fresh line store and deriveContours, which
 * works out extents, interval and segments again from the new coordinates.
 */
#include "api/ContourLines.h"

#include "gis/CoordinateTransform.h"
#include "lines/ContourPoints.h"
#include "lines/getLines.h"

namespace velmora::detail {

namespace {

// The first segment never continues a line, and j > 0 also guards the reads at j - 1. Coordinates
// and heights are compared exactly, without a tolerance.
bool continuesLine(const SegmentTable& table, int32_t j)
{
    return j > 0 && table.segX1[j] == table.segX2[j - 1] && table.segY1[j] == table.segY2[j - 1] &&
           table.segHeight[j] == table.segHeight[j - 1];
}

// The vertices of the lines in the layout the line store takes.
ContourPoints pointsOf(const SegmentTable& table)
{
    ContourPoints points;
    // Starts at -1 because the first segment always opens a line and raises it to 0.
    int32_t record = -1;
    int32_t position = 0;
    const auto add = [&](double x, double y, double height) {
        points.x.push_back(x);
        points.y.push_back(y);
        points.height.push_back(height);
        points.record.push_back(record);
        points.position.push_back(position++);
    };
    for (int32_t j = 0; j < table.nSegments(); ++j) {
        // Only the opening segment adds its first end, so n segments give n + 1 vertices:
        // (0,0)-(1,0) and (1,0)-(1,1) at one height become three points at positions 0, 1 and 2.
        if (!continuesLine(table, j)) {
            ++record;
            position = 0;
            add(table.segX1[j], table.segY1[j], table.segHeight[j]);
        }
        add(table.segX2[j], table.segY2[j], table.segHeight[j]);
    }
    return points;
}

} // namespace

int32_t lineCount(const SegmentTable& segments)
{
    int32_t lines = 0;
    for (int32_t j = 0; j < segments.nSegments(); ++j)
        lines += continuesLine(segments, j) ? 0 : 1;
    return lines;
}

ReprojectedContours reprojectContours(const ContourData& contours, const CoordinateTransform& transform,
                                      const std::string& targetWkt)
{
    ContourPoints points = pointsOf(contours.segments);
    std::vector<char> moved;
    transform.apply(points.x.size(), points.x.data(), points.y.data(), moved);

    // Vertices without an image go; the others close up, each line
    // numbered from its first vertex left.
    ReprojectedContours result;
    result.vertices = static_cast<int64_t>(points.x.size());
    ContourPoints kept;
    int32_t position = 0;
    for (size_t i = 0; i < points.x.size(); ++i) {
        // The change of line is looked for among all points, not the kept ones, so the count
        // restarts even when a line loses its first vertex. A line that loses the second of three
        // vertices keeps positions 0 and 1.
        if (i > 0 && points.record[i] != points.record[i - 1])
            position = 0;
        if (!moved[i] || !isUsableVertex(points.x[i], points.y[i])) {
            ++result.droppedVertices;
            continue;
        }
        kept.x.push_back(points.x[i]);
        kept.y.push_back(points.y[i]);
        kept.height.push_back(points.height[i]);
        kept.record.push_back(points.record[i]);
        kept.position.push_back(position++);
    }
    getLines store;
    store.setPoints(std::move(kept));
    result.data = deriveContours(store);
    // deriveContours leaves the coordinate system empty, so it is set here.
    result.data->coordinateSystem = targetWkt;
    return result;
}

} // namespace velmora::detail
