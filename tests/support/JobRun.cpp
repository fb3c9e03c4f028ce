#include "JobRun.h"

#include <sstream>

#include <gtest/gtest.h>

#include "velmora/Job.h"

namespace velmora_test
{

std::string runJob(const std::filesystem::path& contours, const Raster& entered,
                   const std::filesystem::path& result)
{
    velmora::GridSettings settings;
    if (contours.empty())
        settings.contours = velmora::Contours();
    settings.input = contours.string();
    settings.output = result.string();
    settings.xMin = entered.xLL;
    settings.yMin = entered.yLL;
    settings.xMax = entered.xUR;
    settings.yMax = entered.yUR;
    settings.cellSize = entered.width;
    std::ostringstream diagnostics;
    settings.diagnostics = &diagnostics;
    const velmora::GridOutcome outcome = velmora::runGridJob(settings);
    EXPECT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
    return diagnostics.str();
}

} // namespace velmora_test
