#include "JobRun.h"

#include <sstream>

#include <gtest/gtest.h>

namespace velmora_test {

velmora::GridSettings jobSettings(const std::filesystem::path& contours, const velmora::RasterRequest& raster,
                                  const std::filesystem::path& result)
{
    velmora::GridSettings settings;
    settings.input = contours.string();
    settings.output = result.string();
    settings.xMin = raster.xMin;
    settings.yMin = raster.yMin;
    settings.xMax = raster.xMax;
    settings.yMax = raster.yMax;
    settings.cellSize = raster.cellSize;
    settings.cellHeight = raster.cellHeight;
    settings.window = raster.window;
    return settings;
}

std::string runJob(const std::filesystem::path& contours, const Raster& entered,
                   const std::filesystem::path& result)
{
    velmora::GridSettings settings = jobSettings(
        contours, {entered.xLL, entered.yLL, entered.xUR, entered.yUR, entered.width, {}}, result);
    if (contours.empty())
        settings.contours = velmora::Contours();
    std::ostringstream diagnostics;
    settings.diagnostics = &diagnostics;
    const velmora::GridOutcome outcome = velmora::runGridJob(settings);
    EXPECT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
    return diagnostics.str();
}

} // namespace velmora_test
