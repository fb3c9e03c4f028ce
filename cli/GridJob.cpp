#include "cli/GridJob.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <locale>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>

#include <unistd.h>

#include <wx/filename.h>

#include "cli/ProgressBar.h"
#include "interp/sel_attrib_points.h"
#include "lines/getLines.h"
#include "raster/generateRaster.h"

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

// The nodes run row by row, x fastest, and every node of the first row has
// exactly the first node's y, so the first row's length is the column count.
int32_t countColumns(const std::vector<double>& rasterY)
{
    if (rasterY.empty())
        return 0;
    const auto rowEnd = std::find_if(rasterY.begin(), rasterY.end(),
                                     [&](double y) { return y != rasterY.front(); });
    return int32_t(rowEnd - rasterY.begin());
}

// Every node takes five doubles: its coordinates here, and the
// interpolator's copies of them with the height.
constexpr double bytesPerNode = 5 * sizeof(double);

// A grid that cannot fit into the machine's memory is refused before
// anything is allocated: on Linux a large allocation may succeed and the
// process be killed later, when the memory is touched.
wxString memoryRefusal(int32_t nodes)
{
    const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
    const double needed = double(nodes) * bytesPerNode;
    if (memory <= 0.0 || needed <= memory)
        return {};
    return wxString::Format("The raster has too many grid nodes for this machine: %d nodes need "
                            "about %s GB of memory, and it has %s GB. Make it smaller or the "
                            "raster width larger.",
                            int(nodes), formatNumber(needed / 1e9), formatNumber(memory / 1e9));
}

} // namespace

GridJob::GridJob(GridSettings settings, std::ostream& diagnostics, std::ostream& messages,
                 std::FILE* progress)
    : settings(std::move(settings)), diagnostics(diagnostics), messages(messages),
      progress(progress)
{
}

GridExitCode GridJob::run()
{
    const auto start = std::chrono::steady_clock::now();
    try
    {
        if (!readLines())
            return gridInputUnreadable;
        if (!makeRaster())
            return gridBadUsage;
        if (!checkResultPath())
            return gridNotWritten;

        sel_attrib_points interpolator;
        interpolate(interpolator);
        interpolator.setOutFileName(settings.resultFile);
        if (!interpolator.getRaster())
        {
            report(interpolator.getWriteError());
            return gridNotWritten;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        reportSummary(interpolator, elapsed.count());
        return gridWritten;
    }
    catch (const std::bad_alloc&)
    {
        report(wxString::Format("not enough memory for this job (%d grid nodes, %d segments)",
                                int(nRasterPoints), int(nSegments)));
        return gridBadUsage;
    }
}

bool GridJob::readLines()
{
    getLines lines;
    lines.setFile(settings.inputFile);
    lines.getLinesFromFile();
    if (lines.getReadStatus() == getLines::ReadStatus::noFile)
    {
        report("no input file given");
        return false;
    }
    if (lines.getReadStatus() == getLines::ReadStatus::unreadable)
    {
        report(lines.getReadError());
        return false;
    }
    const int32_t nPoints = lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();

    // A departure from the layout on the first line means nothing was read
    // before it: the file is not a contour file at all. Later departures
    // keep what came before, as the dialog does, with a warning.
    const bool failsAtFirstLine = !lines.isLayoutValid() && lines.getLayoutErrorLine() == 1;
    if (nPoints == 0 || failsAtFirstLine)
    {
        wxString reason = settings.inputFile + ": no contour point found, not an Atlas BNA file";
        if (!lines.isLayoutValid())
            reason << wxString::Format(" (line %d: ", int(lines.getLayoutErrorLine()))
                   << lines.getLayoutError() << ")";
        report(reason);
        return false;
    }
    if (!lines.isLayoutValid())
        report(wxString::Format("warning: %s, line %d: ", settings.inputFile,
                                int(lines.getLayoutErrorLine()))
               + lines.getLayoutError());

    lines.findBoundaries();
    maxX = lines.getMaxX();
    maxY = lines.getMaxY();
    minX = lines.getMinX();
    minY = lines.getMinY();
    lines.getNumberLines();
    altiDistance = lines.getAltiDistance();
    nSegments = lines.getNumberParts();
    lines.set_short_Lines(segHeightIndex, segHeight, segX1, segY1, segX2, segY2);
    return true;
}

bool GridJob::makeRaster()
{
    const double xLL = settings.xLL.value_or(minX);
    const double yLL = settings.yLL.value_or(minY);
    const double xUR = settings.xUR.value_or(maxX);
    const double yUR = settings.yUR.value_or(maxY);

    generateRaster raster;
    raster.setXLL(xLL);
    raster.setYLL(yLL);
    raster.setXUR(xUR);
    raster.setYUR(yUR);
    raster.setDist(settings.rasterWidth);
    nRasterPoints = raster.setDimensions(cellSize);
    wxString refusal = raster.getRefusal();
    if (raster.isUsable())
        refusal = memoryRefusal(nRasterPoints);
    if (!refusal.empty())
    {
        report("raster refused for the corners (" + formatExact(xLL) + ", " + formatExact(yLL)
               + ") and (" + formatExact(xUR) + ", " + formatExact(yUR) + ") with width "
               + formatExact(settings.rasterWidth) + ": " + refusal);
        return false;
    }
    rasterX.assign(nRasterPoints, 0.0);
    rasterY.assign(nRasterPoints, 0.0);
    raster.getRasterPoints(rasterX.data(), rasterY.data(), nRasterPoints);
    return true;
}

bool GridJob::checkResultPath()
{
    const wxFileName result(settings.resultFile);
    wxString reason;
    if (settings.resultFile.empty())
        reason = "no result file given";
    else if (wxFileName::DirExists(settings.resultFile))
        reason = settings.resultFile + ": is a folder, not a file";
    else if (!wxFileName::DirExists(result.GetPath().empty() ? wxString(".") : result.GetPath()))
        reason = settings.resultFile + ": the folder " + result.GetPath() + " does not exist";
    if (reason.empty())
        return true;
    report(reason);
    return false;
}

void GridJob::interpolate(sel_attrib_points& interpolator)
{
    interpolator.setRaster(rasterX.data(), rasterY.data(), nRasterPoints);
    interpolator.setLineSegments(nSegments, segHeightIndex.data(), segHeight.data(),
                                 segX1.data(), segY1.data(), segX2.data(), segY2.data(),
                                 altiDistance);
    interpolator.setBuffer(cellSize);
    interpolator.setDiagnosticStream(settings.quiet ? nullptr : &diagnostics);

    std::optional<ProgressBar> bar;
    if (progress != nullptr)
    {
        bar.emplace(progress, nRasterPoints);
        interpolator.setProgressHook([&bar](int32_t nodesDone) { bar->update(nodesDone); });
    }
    interpolator.select_and_set();
    if (bar)
        bar->finish();
}

void GridJob::reportSummary(const sel_attrib_points& interpolator, double seconds)
{
    const int32_t columns = countColumns(rasterY);
    const int32_t rows = columns > 0 ? nRasterPoints / columns : 0;
    const int32_t withHeight = interpolator.countHeightNodes();

    wxString summary = "wrote " + settings.resultFile;
    summary << ": " << columns << " x " << rows << " nodes, " << withHeight
            << " with a height, " << (nRasterPoints - withHeight) << " blank";

    const std::vector<double>& heights = interpolator.getRasterZ();
    std::optional<std::pair<double, double>> range;
    for (const double z : heights)
        if (!std::isnan(z))
            range = range ? std::pair(std::min(range->first, z), std::max(range->second, z))
                          : std::pair(z, z);
    if (range)
        summary << ", heights " << formatNumber(range->first) << " to "
                << formatNumber(range->second);
    summary << ", " << wxString::Format("%.1f s", seconds);
    report(summary);
}

void GridJob::report(const wxString& text)
{
    messages << "velmora-grid: " << text.ToStdString() << '\n' << std::flush;
}
