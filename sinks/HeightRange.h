// HeightRange: the lowest and highest of the heights seen so far, blank
// nodes (NaN) left out, and how many had a height. The grid file's header,
// the job's summary and the library's counts all take it from here.
#ifndef VELMORA_SINKS_HEIGHTRANGE_H
#define VELMORA_SINKS_HEIGHTRANGE_H

#include <cmath>
#include <cstdint>

struct HeightRange
{
    int64_t withHeight = 0;
    double lowest = 0.0; // 0 to 0 while no node has a height
    double highest = 0.0;

    bool any() const { return withHeight > 0; }

    void add(const double* heights, int64_t count)
    {
        for (int64_t i = 0; i < count; ++i) {
            const double z = heights[i];
            if (std::isnan(z))
                continue;
            if (withHeight == 0 || z < lowest)
                lowest = z;
            if (withHeight == 0 || z > highest)
                highest = z;
            ++withHeight;
        }
    }
};

#endif
