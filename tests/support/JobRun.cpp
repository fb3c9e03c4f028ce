#include "JobRun.h"

#include <sstream>

#include <gtest/gtest.h>

#include "interp/GridPipeline.h"

namespace velmora_test
{

std::string runJob(const std::filesystem::path& contours, const Raster& entered,
                   const std::filesystem::path& result)
{
    GridPipeline job;
    job.readContours(wxString(contours.string()));
    std::ostringstream diagnostics;
    GridPipeline::RunHooks hooks;
    hooks.diagnostics = &diagnostics;
    const GridPipeline::RunReport report =
        job.run({entered.xLL, entered.yLL, entered.xUR, entered.yUR, entered.width},
                wxString(result.string()), hooks);
    EXPECT_EQ(report.status, GridPipeline::RunStatus::written) << report.message;
    return diagnostics.str();
}

} // namespace velmora_test
