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

double distanceLimit(double distance)
{
    return std::isnan(distance) ? std::numeric_limits<double>::infinity() : distance;
}

} // namespace

SearchContext::SearchContext(const RingSearch::SegmentTable& table, double ringStep, double maxDistance,
                             const ring::Options& options)
    : table(table), buffer(ringStep), maxDistance(distanceLimit(maxDistance)),
      defaultOptions(options == ring::Options()), index(table.x1, table.y1, table.x2, table.y2, table.n),
      ringShared(this->table, index, buffer, this->maxDistance, options)
{}

SearchContext::SearchContext(const SegmentTable& segments, double ringStep, double maxDistance,
                             const ring::Options& options)
    : SearchContext(columnsOf(segments), ringStep, maxDistance, options)
{}

bool SearchContext::serves(double step, double distance) const
{
    return defaultOptions && step == buffer && distanceLimit(distance) == maxDistance;
}
