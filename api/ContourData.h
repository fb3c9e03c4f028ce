// What a velmora::Contours value holds: the line statistics the job needs,
// derived once when the contours are read or built.
#ifndef VELMORA_API_CONTOURDATA_H
#define VELMORA_API_CONTOURDATA_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "interp/SearchContext.h"
#include "interp/SegmentTable.h"
#include "velmora/Contours.h"
#include "velmora/Raster.h"

class getLines;

namespace velmora::detail {

// The search context a set of contours was gridded with last, kept for the
// next raster of the same method, ring step and largest distance: the bands,
// windows and chunks of one raster then build it once. Safe to use from
// several threads at once.
class SearchCache
{
public:
    std::shared_ptr<const SearchContext> contextFor(const SegmentTable& segments, double ringStep,
                                                    double maxDistance, InterpolationMethod method) const
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!last || !last->serves(ringStep, maxDistance, method)) {
            last = std::make_shared<const SearchContext>(segments, ringStep, maxDistance, ring::Options(),
                                                         method);
            ++built;
        }
        return last;
    }

    // How many contexts were built so far, for tests.
    int64_t builds() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return built;
    }

private:
    mutable std::mutex lock;
    mutable std::shared_ptr<const SearchContext> last;
    mutable int64_t built = 0;
};

inline InterpolationMethod methodOf(velmora::Method method)
{
    return method == velmora::Method::distance ? InterpolationMethod::distance : InterpolationMethod::rings;
}

struct ContourData
{
    Extent extent;          // of all points
    Extent lineStoreExtent; // as the dialog shows a BNA file's
    double altiDistance = 0.0;
    SegmentTable segments;
    std::string coordinateSystem;
    SearchCache search; // over segments, which it must not outlive

    // The search context for a raster laid out by the pipeline, whose
    // rings grow by ringStep (GridPipeline::ringStep).
    std::shared_ptr<const SearchContext> searchFor(double ringStep, double maxDistance,
                                                   InterpolationMethod method) const
    {
        return search.contextFor(segments, ringStep, maxDistance, method);
    }
};

// The extent, contour interval and segment table of the lines in the store,
// in the order each step of the statistics relies on the one before.
std::shared_ptr<ContourData> deriveContours(getLines& lines);

} // namespace velmora::detail

#endif
