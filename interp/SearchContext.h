// SearchContext: what the search of every node of a job reads and nothing
// changes: the segment table, the index over it and the parts of the ring
// search worked out from the table once (RingSearch::Shared). Built once
// for a job and shared by all its blocks, windows and threads, instead of
// once for every block; a set of contours keeps the one it was gridded
// with last, so that the bands and chunks of one raster share it too.
//
// The table is not copied: its columns must outlive the context.
#ifndef VELMORA_INTERP_SEARCHCONTEXT_H
#define VELMORA_INTERP_SEARCHCONTEXT_H

#include <memory>

#include "interp/RingSearch.h"
#include "interp/SegmentIndex.h"
#include "interp/SegmentTable.h"

class SearchContext
{
public:
    // ringStep: the radius step of the rings (ringStep(cellSize));
    // maxDistance as sel_attrib_points::setMaxDistance takes it.
    SearchContext(const RingSearch::SegmentTable& table, double ringStep, double maxDistance,
                  const ring::Options& options = {});
    SearchContext(const SegmentTable& segments, double ringStep, double maxDistance,
                  const ring::Options& options = {});
    SearchContext(const SearchContext&) = delete;
    SearchContext& operator=(const SearchContext&) = delete;

    const RingSearch::Shared& shared() const { return ringShared; }
    // Whether the context serves a search with these settings and the
    // default options.
    bool serves(double ringStep, double maxDistance) const;

    // The radius step of the rings for a cell size: half of it, as
    // sel_attrib_points::setBuffer keeps it.
    static double ringStep(double cellSize) { return cellSize * 0.5; }

private:
    RingSearch::SegmentTable table;
    double buffer;
    double maxDistance;
    bool defaultOptions;
    SegmentIndex index;
    RingSearch::Shared ringShared;
};

#endif
