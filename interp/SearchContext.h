// SearchContext: what the search of every node of a job reads and nothing
// changes: the segment table, and what the job's method works out from it
// once (the ring search's index and shared parts, or the distance method's
// cells). Built once for a job and shared by all its blocks, windows and
// threads, instead of once for every block; a set of contours keeps the
// one it was gridded with last, so that the bands and chunks of one raster
// share it too.
//
// The table is not copied: its columns must outlive the context.
#ifndef VELMORA_INTERP_SEARCHCONTEXT_H
#define VELMORA_INTERP_SEARCHCONTEXT_H

#include <memory>
#include <optional>

#include "interp/DistanceSearch.h"
#include "interp/Method.h"
#include "interp/RingSearch.h"
#include "interp/SegmentIndex.h"
#include "interp/SegmentTable.h"

class SearchContext
{
public:
    // ringStep: the radius step of the rings (ringStep(cellSize)), which
    // the distance method does not use; maxDistance as
    // sel_attrib_points::setMaxDistance takes it.
    SearchContext(const RingSearch::SegmentTable& table, double ringStep, double maxDistance,
                  const ring::Options& options = {}, InterpolationMethod method = InterpolationMethod::rings);
    SearchContext(const SegmentTable& segments, double ringStep, double maxDistance,
                  const ring::Options& options = {}, InterpolationMethod method = InterpolationMethod::rings);
    SearchContext(const SearchContext&) = delete;
    SearchContext& operator=(const SearchContext&) = delete;

    InterpolationMethod method() const { return searchMethod; }
    // The ring search's shared parts; only for the rings.
    const RingSearch::Shared& shared() const { return *ringShared; }
    // The distance method's cells; only for distances.
    const DistanceSearch::Shared& distanceShared() const { return *distanceParts; }
    // Whether the context serves a search with these settings and the
    // default options.
    bool serves(double ringStep, double maxDistance,
                InterpolationMethod method = InterpolationMethod::rings) const;

    // The radius step of the rings for a cell size: half of it, as
    // sel_attrib_points::setBuffer keeps it. For a cell that is not square,
    // half its smaller side, so that the rings are never coarser than the
    // nodes are dense along either axis.
    static double ringStep(double cellSize) { return cellSize * 0.5; }
    static double ringStep(double cellWidth, double cellHeight)
    {
        return ringStep(cellHeight > 0.0 && cellHeight < cellWidth ? cellHeight : cellWidth);
    }

private:
    RingSearch::SegmentTable table;
    double buffer;
    double maxDistance;
    bool defaultOptions;
    InterpolationMethod searchMethod;
    std::optional<SegmentIndex> index;
    std::optional<RingSearch::Shared> ringShared;
    std::optional<DistanceSearch::Shared> distanceParts;
};

#endif
