// ContourPoints: the points of a set of contour lines in the layout of the
// line store's point arrays. Five parallel vectors, one entry per point;
// points lie record by record, and within a record in the order of the
// line. Two neighbouring points belong to the same line exactly when their
// record numbers are equal, so a segment joins point i and i + 1 whenever
// record[i] == record[i + 1].
//
// Readers of other formats fill it and hand it to the line store, which
// derives the extent, the height levels and the segments from it exactly
// as from the points of a BNA file.
#ifndef VELMORA_LINES_CONTOURPOINTS_H
#define VELMORA_LINES_CONTOURPOINTS_H

#include <cstdint>
#include <vector>

struct ContourPoints
{
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> height;    // the height of the point's line
    std::vector<int32_t> record;   // the line's number, from 0, never decreasing
    std::vector<int32_t> position; // the point's place in its line, from 0
};

#endif
