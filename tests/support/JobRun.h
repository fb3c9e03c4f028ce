// The job the dialog and the batch tool run, driven in process: the input
// selection, then a run. The end-to-end tests compare what the programs
// write with this.
#ifndef VELMORA_TESTS_SUPPORT_JOBRUN_H
#define VELMORA_TESTS_SUPPORT_JOBRUN_H

#include <filesystem>
#include <string>

#include "velmora/Job.h"

namespace velmora_test {

// The raster a run is asked for, as the numbers entered.
struct Raster
{
    double xLL, yLL, xUR, yUR, width;
};

// A job from the contour file over the raster (its window too) into result.
velmora::GridSettings jobSettings(const std::filesystem::path& contours, const velmora::RasterRequest& raster,
                                  const std::filesystem::path& result);

// Interpolates the contour file (an empty path: no contours) on the raster
// and writes the grid to result. Returns the diagnostic lines. A job that
// does not write its grid is a test failure.
std::string runJob(const std::filesystem::path& contours, const Raster& entered,
                   const std::filesystem::path& result);

} // namespace velmora_test

#endif
