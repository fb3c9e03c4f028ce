#include "cli/GridJob.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>

#include "cli/ProgressBar.h"
#include "interp/sel_attrib_points.h"
#include "lines/SystemPath.h"

namespace
{

// Numbers in messages are written as the diagnostic lines write them:
// six significant digits and a point, whatever the locale.
wxString formatNumber(double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return wxString::FromAscii(text.str().c_str());
}

// Corners and widths in full, shortest form, as a script would pass them.
wxString formatExact(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return wxString::FromAscii(text, result.ptr - text);
}

std::optional<std::pair<double, double>> heightRange(const std::vector<double>& heights)
{
    std::optional<std::pair<double, double>> range;
    for (const double z : heights)
        if (!std::isnan(z))
            range = range ? std::pair(std::min(range->first, z), std::max(range->second, z))
                          : std::pair(z, z);
    return range;
}

} // namespace

GridJob::GridJob(GridSettings settings, std::ostream& diagnostics, std::ostream& messages,
                 std::FILE* progress)
    : settings(std::move(settings)), diagnostics(diagnostics), messages(messages),
      progress(progress), formats(this->settings.gis)
{
}

GridExitCode GridJob::run()
{
    const auto start = std::chrono::steady_clock::now();
    if (!readContours())
        return gridInputUnreadable;

    const wxString outputProblem = formats.checkOutput(settings.resultFile);
    if (!outputProblem.empty())
    {
        report(outputProblem);
        return gridBadUsage;
    }
    if (const wxString warning = formats.coordinateSystemWarning(settings.resultFile); !warning.empty())
        report("warning: " + warning);

    const GridPipeline::RasterRequest request = rasterRequest();
    GridPipeline::RunHooks hooks;
    formats.prepare(hooks, settings.resultFile);
    hooks.diagnostics = settings.quiet ? nullptr : &diagnostics;
    std::optional<ProgressBar> bar;
    if (progress != nullptr)
    {
        hooks.beforeInterpolation = [&] { bar.emplace(progress, job.getNumberRasterPoints()); };
        hooks.progress = [&bar](int32_t nodesDone) { bar->update(nodesDone); };
        hooks.beforeWriting = [&bar] { bar->finish(); };
    }
    const GridPipeline::RunReport outcome = job.run(request, settings.resultFile, hooks);
    const GridExitCode status = translate(outcome, request);
    if (status != gridWritten)
        return status;
    if (wxString error; !formats.writePreview(job, error))
    {
        report(error);
        return gridNotWritten;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!outcome.diagnosticsProblem.empty())
        report("standard output: " + outcome.diagnosticsProblem);
    reportSummary(elapsed.count());
    return outcome.diagnosticsProblem.empty() ? gridWritten : gridDiagnosticsIncomplete;
}

bool GridJob::readContours()
{
    const GridPipeline::InputReport input = formats.readContours(job, settings.inputFile);
    switch (input.status)
    {
    case GridPipeline::InputStatus::noFile:
        report("no input file given");
        return false;
    case GridPipeline::InputStatus::unreadable:
    case GridPipeline::InputStatus::noPoints:
        report(input.message);
        return false;
    case GridPipeline::InputStatus::readWithWarning:
        report("warning: " + input.message);
        return true;
    case GridPipeline::InputStatus::read:
        return true;
    }
    return false;
}

GridPipeline::RasterRequest GridJob::rasterRequest() const
{
    GridPipeline::RasterRequest request;
    request.xLL = settings.xLL.value_or(job.getMinX());
    request.yLL = settings.yLL.value_or(job.getMinY());
    request.xUR = settings.xUR.value_or(job.getMaxX());
    request.yUR = settings.yUR.value_or(job.getMaxY());
    request.width = settings.rasterWidth;
    return request;
}

GridExitCode GridJob::translate(const GridPipeline::RunReport& outcome,
                                const GridPipeline::RasterRequest& request)
{
    switch (outcome.status)
    {
    case GridPipeline::RunStatus::written:
        return gridWritten;
    case GridPipeline::RunStatus::rasterRefused:
        report("raster refused for the corners (" + formatExact(request.xLL) + ", "
               + formatExact(request.yLL) + ") and (" + formatExact(request.xUR) + ", "
               + formatExact(request.yUR) + ") with width " + formatExact(request.width) + ": "
               + outcome.message);
        return gridBadUsage;
    case GridPipeline::RunStatus::resultRefused:
    case GridPipeline::RunStatus::notWritten:
        report(outcome.message);
        return gridNotWritten;
    }
    return gridNotWritten;
}

void GridJob::reportSummary(double seconds)
{
    const sel_attrib_points& interpolation = *job.getInterpolation();
    const int32_t nodes = job.getNumberRasterPoints();
    const int32_t withHeight = interpolation.countHeightNodes();

    wxString summary = "wrote " + settings.resultFile;
    summary << ": " << job.getNumberColumns() << " x " << job.getNumberRows() << " nodes, "
            << withHeight << " with a height (" << interpolation.countCompletedNodes()
            << " of them completed by the wider search), " << (nodes - withHeight) << " blank";
    if (const auto range = heightRange(interpolation.getRasterZ()))
        summary << ", heights " << formatNumber(range->first) << " to "
                << formatNumber(range->second);
    summary << ", " << wxString::Format("%.1f s", seconds);
    report(summary);
}

void GridJob::report(const wxString& text)
{
    messages << "velmora-grid: " << systemText(text) << '\n' << std::flush;
}
