#include "interp/GridPipeline.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/intl.h>

#include "interp/sel_attrib_points.h"
#include "lines/getLines.h"
#include "raster/generateRaster.h"

namespace
{

wxString systemReason(int error) { return wxString(std::strerror(error)); }

// What the reader made of a file that departs from the layout: the first
// departing line and why, and what was read from the whole file. The
// reader handles each departing line as its reason says and goes on.
wxString layoutWarning(const wxString& path, getLines& lines)
{
    return wxString::Format(_("%s, line %d: the file departs from the Atlas BNA layout here (%s). "
                              "Every line that departs from the layout was skipped or read as far "
                              "as it goes; %d records with %d contour points were read from the "
                              "whole file."),
                            path, int(lines.getLayoutErrorLine()), lines.getLayoutError(),
                            int(lines.getNumberRecords()), int(lines.getNumberPointsRead()));
}

wxString noPointsReason(const wxString& path, getLines& lines)
{
    wxString reason =
        wxString::Format(_("%s: no contour point found, not an Atlas BNA file"), path);
    if (!lines.isLayoutValid())
        reason << wxString::Format(" (line %d: ", int(lines.getLayoutErrorLine()))
               << lines.getLayoutError() << ")";
    return reason;
}

// A grid that cannot fit into the machine's memory is refused before
// anything is allocated: on Linux a large allocation may succeed and the
// process be killed later, when the memory is touched. Physical memory is
// the measure, so that the same job is refused or accepted every time.
wxString memoryRefusal(int32_t nodes)
{
    const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
    const double needed = double(nodes) * GridPipeline::bytesPerNode;
    if (memory <= 0.0 || needed <= memory)
        return {};
    return wxString::Format(_("not enough memory: the raster has too many grid nodes for this "
                              "machine (%d nodes need about %.3g GB, and it has %.3g GB). Make the "
                              "raster smaller or the raster width larger."),
                            int(nodes), needed / 1e9, memory / 1e9);
}

wxString outOfMemory(int32_t nodes, int32_t segments)
{
    return wxString::Format(_("not enough memory for this job (%d grid nodes, %d segments)"),
                            int(nodes), int(segments));
}

std::string systemPath(const wxString& path)
{
    const wxCharBuffer bytes = path.mb_str(wxConvLibc);
    return std::string(bytes.data(), bytes.length());
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the result path cannot take the grid, as far as can be known before
// the run, or an empty text. A file the user may not write is refused as
// any program that opens it for writing would refuse it, although the
// grid replaces it through a new file in its folder.
wxString resultPathProblem(const wxString& path)
{
    if (path.empty())
        return _("No result file was given.");
    const std::string bytes = systemPath(path);
    if (bytes.empty())
        return wxString::Format(_("The result file name \"%s\" cannot be written in the "
                                  "system's character encoding."),
                                path);
    struct stat status{};
    const bool exists = ::stat(bytes.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        return wxString::Format(_("\"%s\" is a folder, not a file."), path);

    const std::string folder = folderOf(bytes);
    struct stat folderStatus{};
    if (::stat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode))
        return wxString::Format(_("The folder of \"%s\" does not exist."), path);
    if (exists && ::access(bytes.c_str(), W_OK) != 0)
        return wxString::Format(_("\"%s\" cannot be overwritten: %s."), path, systemReason(errno));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return wxString::Format(_("The folder of \"%s\" cannot be written to: %s."), path,
                                systemReason(errno));
    return {};
}

} // namespace

GridPipeline::GridPipeline() = default;
GridPipeline::~GridPipeline() = default;

GridPipeline::InputReport GridPipeline::readContours(const wxString& path)
{
    InputReport report;
    try
    {
        getLines lines;
        lines.setFile(path);
        lines.getLinesFromFile();
        if (lines.getReadStatus() == getLines::ReadStatus::unreadable)
        {
            forgetContours();
            report.status = InputStatus::unreadable;
            report.message = lines.getReadError();
            return report;
        }
        const int32_t nPoints = lines.getNumberPoints_bna();
        lines.analyze_file_content_bna();
        lines.findBoundaries();
        maxX = lines.getMaxX();
        maxY = lines.getMaxY();
        minX = lines.getMinX();
        minY = lines.getMinY();
        lines.getNumberLines();
        altiDistance = lines.getAltiDistance();
        lines.getNumberParts();
        lines.set_short_Lines(segments.segHeightIndex, segments.segHeight, segments.segX1,
                              segments.segY1, segments.segX2, segments.segY2);

        if (lines.getReadStatus() == getLines::ReadStatus::noFile)
            report.status = InputStatus::noFile;
        else if (nPoints == 0)
        {
            report.status = InputStatus::noPoints;
            report.message = noPointsReason(path, lines);
        }
        else if (!lines.isLayoutValid())
        {
            report.status = InputStatus::departsFromLayout;
            report.message = layoutWarning(path, lines);
        }
        else
            report.status = InputStatus::read;
    }
    catch (const std::bad_alloc&)
    {
        forgetContours();
        report.status = InputStatus::unreadable;
        report.message = wxString::Format(_("%s: not enough memory to read the file"), path);
    }
    return report;
}

void GridPipeline::forgetContours()
{
    minX = minY = maxX = maxY = 0.0;
    altiDistance = 0.0;
    segments.clear();
}

GridPipeline::RunReport GridPipeline::run(const RasterRequest& request, const wxString& resultPath,
                                          const RunHooks& hooks)
{
    RunReport report;
    try
    {
        if (!makeNodes(request, report))
            return report;
        const wxString pathProblem = resultPathProblem(resultPath);
        if (!pathProblem.empty())
        {
            report.status = RunStatus::resultRefused;
            report.message = pathProblem;
            return report;
        }
        interpolateAndWrite(resultPath, hooks, report);
    }
    catch (const std::bad_alloc&)
    {
        const int32_t nodes = nRasterPoints;
        interpolation.reset();
        forgetNodes();
        report.status = RunStatus::rasterRefused;
        report.message = outOfMemory(nodes, segments.nSegments());
    }
    return report;
}

bool GridPipeline::makeNodes(const RasterRequest& request, RunReport& report)
{
    // What the previous run left is released first, so that it does not
    // count against the new one.
    interpolation.reset();
    forgetNodes();

    generateRaster raster;
    raster.setXLL(request.xLL);
    raster.setYLL(request.yLL);
    raster.setXUR(request.xUR);
    raster.setYUR(request.yUR);
    raster.setDist(request.width);
    const int32_t nodes = raster.setDimensions(cellSize);
    wxString refusal = raster.getRefusal();
    if (refusal.empty())
        refusal = memoryRefusal(nodes);
    if (!refusal.empty())
    {
        report.status = RunStatus::rasterRefused;
        report.message = refusal;
        return false;
    }
    rasterX.resize(nodes);
    rasterY.resize(nodes);
    raster.getRasterPoints(rasterX.data(), rasterY.data(), nodes);
    nRasterPoints = nodes;
    nColumns = raster.getNumberColumns();
    nRows = raster.getNumberRows();
    return true;
}

void GridPipeline::interpolateAndWrite(const wxString& resultPath, const RunHooks& hooks,
                                       RunReport& report)
{
    interpolation = std::make_unique<sel_attrib_points>();
    sel_attrib_points& interpolator = *interpolation;
    interpolator.setRaster(rasterX.data(), rasterY.data(), nRasterPoints);
    interpolator.setLineSegments(segments.nSegments(), segments.segHeightIndex.data(),
                                 segments.segHeight.data(), segments.segX1.data(),
                                 segments.segY1.data(), segments.segX2.data(),
                                 segments.segY2.data(), altiDistance);
    interpolator.setBuffer(cellSize);
    interpolator.setNotifyHook(hooks.notify);
    interpolator.setProgressHook(hooks.progress);
    interpolator.setDiagnosticStream(hooks.diagnostics);

    if (hooks.beforeInterpolation)
        hooks.beforeInterpolation();
    interpolator.select_and_set();
    if (hooks.beforeWriting)
        hooks.beforeWriting();

    interpolator.setOutFileName(resultPath);
    if (!interpolator.getRaster())
    {
        report.status = RunStatus::notWritten;
        report.message = interpolator.getWriteError();
        return;
    }
    report.status = RunStatus::written;
}

void GridPipeline::forgetNodes()
{
    nRasterPoints = nColumns = nRows = 0;
    rasterX = {};
    rasterY = {};
}
