/*
 * Builds once what the node searches of one method share, and tells whether a later request can
 * reuse it.
 */
#include "interp/SearchContext.h"

#include <cmath>
#include <limits>

namespace {

RingSearch::SegmentTable columnsOf(const SegmentTable& segments)
{
    return {segments.segX1.data(), segments.segY1.data(),     segments.segX2.data(),
            segments.segY2.data(), segments.segHeight.data(), segments.segHeightIndex.data(),
            segments.nSegments()};
}

// Not a number differs even from itself, so left as it is it would make serves refuse every such
// request; as infinity, two of them match.
double distanceLimit(double distance)
{
    return std::isnan(distance) ? std::numeric_limits<double>::infinity() : distance;
}

} // namespace

SearchContext::SearchContext(const RingSearch::SegmentTable& table, double ringStep, double maxDistance,
                             const ring::Options& options, InterpolationMethod method)
    : table(table), buffer(ringStep), maxDistance(distanceLimit(maxDistance)),
      defaultOptions(options == ring::Options()), searchMethod(method)
{
    if (method == InterpolationMethod::distance) {
        distanceParts.emplace(this->table, this->maxDistance);
        return;
    }
    // The ring search's shared parts keep a reference to this index, so it must be built before
    // them and, declared first, is destroyed after them.
    index.emplace(table.x1, table.y1, table.x2, table.y2, table.n);
    ringShared.emplace(this->table, *index, buffer, this->maxDistance, options);
}

SearchContext::SearchContext(const SegmentTable& segments, double ringStep, double maxDistance,
                             const ring::Options& options, InterpolationMethod method)
    : SearchContext(columnsOf(segments), ringStep, maxDistance, options, method)
{}

// The distance method's cells do not depend on the cell size.
bool SearchContext::serves(double step, double distance, InterpolationMethod method) const
{
    // The caller cannot name options, so a context built with any but the defaults is refused.
    if (method != searchMethod || !defaultOptions || distanceLimit(distance) != maxDistance)
        return false;
    return method == InterpolationMethod::distance || step == buffer;
}
