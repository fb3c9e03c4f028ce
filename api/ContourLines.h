// The lines behind a segment table: a segment that starts where the one
// before it ended, at the same height, continues its line. The table keeps
// the segments of a line in a row, so the lines come back vertex by vertex
// as they were read (two lines of one height that meet end to start come
// back as one, which gives the same segments). Used to count the contours
// and to move them into another coordinate system.
#ifndef VELMORA_API_CONTOURLINES_H
#define VELMORA_API_CONTOURLINES_H

#include <cstdint>
#include <memory>
#include <string>

#include "api/ContourData.h"

class CoordinateTransform;

namespace velmora::detail {

// The number of lines that gave the segments.
int32_t lineCount(const SegmentTable& segments);

struct ReprojectedContours
{
    std::shared_ptr<ContourData> data;
    // Vertices that had no image in the target system and were left out
    // of their line, which joins the vertices before and after them.
    int64_t droppedVertices = 0;
    int64_t vertices = 0;
};

// The contours with every vertex moved by the transform, derived anew as
// contours read with those coordinates would be, in the system targetWkt.
ReprojectedContours reprojectContours(const ContourData& contours, const CoordinateTransform& transform,
                                      const std::string& targetWkt);

} // namespace velmora::detail

#endif
