#include "cli/GridJob.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>

#include <sys/stat.h>

#include "cli/ProgressBar.h"

namespace {

// Numbers in messages are written as the diagnostic lines write them:
// six significant digits and a point, whatever the locale.
std::string formatNumber(double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// Corners and widths in full, shortest form, as a script would pass them.
std::string formatExact(double value)
{
    // The shortest form that reads back as the same double takes at most 24 characters, so 32 are
    // enough. to_chars writes no terminating zero; result.ptr marks the end.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The nodes' spacing as the summary gives it: one number for square
// cells, "X by Y" (along x, along y) for others.
std::string spacingOf(const velmora::RasterLayout& layout)
{
    if (layout.ySpacing() == layout.cellSize)
        return formatNumber(layout.cellSize);
    return formatNumber(layout.cellSize) + " by " + formatNumber(layout.ySpacing());
}

// Enough nodes a block that most jobs take one, few enough that a block
// takes some 200 MB at the most.
constexpr int64_t nodesPerBlock = 4'000'000;

// Why the diagnostic lines cannot go to the file, as far as can be known
// before the run, or an empty text. A regular file, or one still to be
// made, is tried as the grid's path is, so that a full or read-only file
// system stops the run now instead of breaking the lines off after it; a
// device or a pipe (/dev/null, a FIFO) is only opened.
std::string diagnosticsFileProblem(const std::string& path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return {};
    return velmora::checkFilePath(path);
}

} // namespace

GridJob::GridJob(GridSettings settings, std::ostream& diagnostics, std::ostream& messages,
                 std::FILE* progress)
    : settings(std::move(settings)), diagnostics(diagnostics), messages(messages), progress(progress)
{}

GridExitCode GridJob::run()
{
    const auto start = std::chrono::steady_clock::now();
    velmora::GridSettings job = settings.job;
    job.nodesPerBlock = nodesPerBlock;
    std::ofstream diagnosticsFile;
    if (settings.diagnostics == "-")
        job.diagnostics = &diagnostics;
    else if (!settings.diagnostics.empty()) {
        if (const std::string problem = diagnosticsFileProblem(settings.diagnostics); !problem.empty()) {
            report(problem);
            return gridNotWritten;
        }
        diagnosticsFile.open(settings.diagnostics, std::ios::binary | std::ios::trunc);
        if (!diagnosticsFile) {
            report(settings.diagnostics + ": cannot write the diagnostic lines: " + std::strerror(errno));
            return gridNotWritten;
        }
        job.diagnostics = &diagnosticsFile;
    }

    velmora::JobCallbacks callbacks;
    callbacks.message = [this](const std::string& warning) {
        if (!settings.quiet)
            report("warning: " + warning);
    };
    std::optional<ProgressBar> bar;
    if (progress != nullptr && !settings.quiet) {
        callbacks.step = [&](velmora::JobStep step) {
            if (step == velmora::JobStep::writing && bar)
                bar->finish();
        };
        callbacks.progress = [&](int64_t done, int64_t total) {
            if (!bar)
                bar.emplace(progress, total, progressClock);
            bar->update(done);
            return true;
        };
    }
    const velmora::GridOutcome outcome = velmora::runGridJob(job, callbacks);
    bar.reset();
    const GridExitCode status = translate(outcome);
    if (status != gridWritten)
        return status;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!outcome.extrasProblem.empty()) {
        report("the grid " + outcome.writtenFile + " was written, but " + outcome.extrasProblem);
        if (!settings.quiet)
            reportSummary(outcome, elapsed.count());
        return gridExtrasNotWritten;
    }
    if (!outcome.diagnosticsProblem.empty()) {
        report((settings.diagnostics == "-" ? std::string("standard output") : settings.diagnostics) + ": " +
               outcome.diagnosticsProblem);
        if (!settings.quiet)
            reportSummary(outcome, elapsed.count());
        return gridDiagnosticsIncomplete;
    }
    if (outcome.counts.withHeight == 0) {
        report("no node got a height: " + outcome.writtenFile + " holds " +
               std::to_string(outcome.counts.nodes) + " blank nodes; does the raster cover the contours?");
        return gridNoHeight;
    }
    if (!settings.quiet)
        reportSummary(outcome, elapsed.count());
    return gridWritten;
}

GridExitCode GridJob::translate(const velmora::GridOutcome& outcome)
{
    using velmora::Status;
    const velmora::RasterRequest& raster = outcome.raster;
    switch (outcome.status) {
    case Status::ok:
        return gridWritten;
    case Status::noInput:
        report("no input file given");
        return gridInputUnreadable;
    case Status::inputUnreadable:
    case Status::noContours:
        report(outcome.message);
        return gridInputUnreadable;
    case Status::settingsRefused:
        report(outcome.message);
        return gridBadUsage;
    case Status::rasterRefused:
        report("raster refused for the corners (" + formatExact(raster.xMin) + ", " +
               formatExact(raster.yMin) + ") and (" + formatExact(raster.xMax) + ", " +
               formatExact(raster.yMax) + ") with width " + formatExact(raster.cellSize) +
               (raster.cellHeight > 0.0 ? " and height " + formatExact(raster.cellHeight) : std::string()) +
               ": " + outcome.message);
        return gridBadUsage;
    case Status::resultRefused:
    case Status::notWritten:
    case Status::cancelled:
        report(outcome.message);
        return gridNotWritten;
    }
    return gridNotWritten;
}

void GridJob::reportSummary(const velmora::GridOutcome& outcome, double seconds)
{
    const velmora::GridCounts& nodes = outcome.counts;
    const std::string system = outcome.coordinateSystemName.empty()
                                   ? std::string("no coordinate system (assign one with -a_srs)")
                                   : outcome.coordinateSystemName;
    std::string summary =
        "wrote " + outcome.writtenFile + ": " + std::to_string(outcome.layout.columns) + " x " +
        std::to_string(outcome.layout.rows) + " nodes " + spacingOf(outcome.layout) + " apart, " + system +
        ", " + std::to_string(outcome.contourLines) + " contours of " + std::to_string(outcome.segments) +
        " segments read; " + std::to_string(nodes.withHeight) + " with a height";
    // Exact distances search every segment: no node needs the wider search.
    if (settings.job.method == velmora::Method::rings)
        summary += " (" + std::to_string(nodes.completed) +
                   " of them completed by the wider search beyond the nearest 250 segments)";
    summary += ", " + std::to_string(nodes.blank()) + " blank";
    if (!settings.job.clip.empty())
        summary += " (" + std::to_string(nodes.outside) + " of them outside the boundary)";
    if (nodes.withHeight > 0)
        summary += ", heights " + formatNumber(nodes.lowest) + " to " + formatNumber(nodes.highest);
    char time[32];
    std::snprintf(time, sizeof time, ", %.1f s", seconds);
    report(summary + time);
}

void GridJob::report(const std::string& text)
{
    messages << "velmora-grid: " << text << '\n' << std::flush;
}
