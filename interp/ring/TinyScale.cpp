#include "interp/ring/TinyScale.h"

#include <algorithm>
#include <cmath>

namespace ring {
TinyScale::TinyScale(const SegmentTable& table, const RingBounds& bounds)
{
    bool finite = true; // a coordinate not a number or infinite rules the source out
    for (int32_t s = 0; s < table.n; ++s) {
        const double x1 = table.x1[s], y1 = table.y1[s], x2 = table.x2[s], y2 = table.y2[s];
        finite = finite && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
        largestCoordinate =
            std::max({largestCoordinate, std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
        largestDifference = std::max({largestDifference, std::fabs(x2 - x1), std::fabs(y2 - y1)});
    }
    largestRadius = std::fabs(largestRing * bounds.step());
    // At coordinates beyond tinyLength the squares of their differences
    // alone no longer underflow: not worth working out for any node.
    possible = finite && table.n > 0 && largestCoordinate <= tinyLength && std::isfinite(largestRadius);
}

// Each bound is the cut test's own expression (Formulas.h: ringMeetsLine)
// over bounds of its terms' magnitudes: |X - Px| <= largestCoordinate +
// |Px| for either end, |dx|, |dy| <= largestDifference, and for a ring of
// radius r <= largestRadius, |e| = |q - r * r| <= q + r * r.
bool TinyScale::nothingCut(double px, double py) const
{
    if (!possible)
        return false;
    const double gap = largestCoordinate + std::max(std::fabs(px), std::fabs(py)); // |X1 - Px|, |Y1 - Py|
    const double d = largestDifference;
    const double term = gap * d;
    const double b = term + term;
    const double a = d * d + d * d;
    const double e = (gap * gap + gap * gap) + largestRadius * largestRadius;
    return b * b == 0.0 && a * e == 0.0;
}
} // namespace ring
