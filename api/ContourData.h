// What a velmora::Contours value holds: the line statistics the job needs,
// derived once when the contours are read or built.
#ifndef VELMORA_API_CONTOURDATA_H
#define VELMORA_API_CONTOURDATA_H

#include <memory>
#include <string>

#include "interp/SegmentTable.h"
#include "velmora/Contours.h"

class getLines;

namespace velmora::detail
{

struct ContourData
{
    Extent extent;            // of all points
    Extent lineStoreExtent;   // as the dialog shows a BNA file's
    double altiDistance = 0.0;
    SegmentTable segments;
    std::string coordinateSystem;
};

// The extent, contour interval and segment table of the lines in the store,
// in the order each step of the statistics relies on the one before.
std::shared_ptr<ContourData> deriveContours(getLines& lines);

} // namespace velmora::detail

#endif
