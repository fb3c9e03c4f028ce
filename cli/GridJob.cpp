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

#include <wx/longlong.h>

#include "cli/ProgressBar.h"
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

// Enough nodes a block that most jobs take one, few enough that a block
// takes some 200 MB at the most.
constexpr int64_t nodesPerBlock = 4'000'000;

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
    // Nodes are made, interpolated and written a block at a time, so that
    // the memory a run takes does not grow with the raster; a preview
    // picture needs the whole grid.
    if (!formats.wantsPreview())
        job.setNodesPerBlock(nodesPerBlock);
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
    request.windowColumn = settings.windowColumn;
    request.windowRow = settings.windowRow;
    request.windowColumns = settings.windowColumns;
    request.windowRows = settings.windowRows;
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
    const GridPipeline::RunSummary& grid = job.getSummary();
    wxString summary = "wrote " + settings.resultFile;
    summary << ": " << job.getNumberColumns() << " x " << job.getNumberRows() << " nodes, "
            << wxLongLong(grid.withHeight).ToString() << " with a height ("
            << wxLongLong(grid.completed).ToString()
            << " of them completed by the wider search), "
            << wxLongLong(grid.nodes - grid.withHeight).ToString() << " blank";
    if (grid.anyHeight)
        summary << ", heights " << formatNumber(grid.lowest) << " to " << formatNumber(grid.highest);
    summary << ", " << wxString::Format("%.1f s", seconds);
    report(summary);
}

void GridJob::report(const wxString& text)
{
    messages << "velmora-grid: " << systemText(text) << '\n' << std::flush;
}
