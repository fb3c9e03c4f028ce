// The job the dialog runs, driven call by call on the core classes: the
// input selection, then the Run button. The dialog's and the batch tool's
// end-to-end tests compare what they write with this.
#ifndef VELMORA_TESTS_SUPPORT_DIALOGSEQUENCE_H
#define VELMORA_TESTS_SUPPORT_DIALOGSEQUENCE_H

#include <filesystem>
#include <string>

namespace velmora_test
{

// The raster a run is asked for, as the numbers entered.
struct Raster
{
    double xLL, yLL, xUR, yUR, width;
};

// Interpolates the contour file (an empty path: no contours) on the raster
// and writes the grid to result. Returns the diagnostic lines. A failed
// write is a test failure.
std::string runDialogSequence(const std::filesystem::path& contours, const Raster& entered,
                              const std::filesystem::path& result);

} // namespace velmora_test

#endif
