#include "interp/GridPipeline.h"

#include <cstring>
#include <new>
#include <utility>

#include <unistd.h>

#include <wx/intl.h>

#include "interp/ResultFile.h"
#include "interp/sel_attrib_points.h"
#include "lines/getLines.h"
#include "raster/generateRaster.h"

namespace
{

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
        takeContours(lines);

        if (lines.getReadStatus() == getLines::ReadStatus::noFile)
            report.status = InputStatus::noFile;
        else if (nPoints == 0)
        {
            report.status = InputStatus::noPoints;
            report.message = noPointsReason(path, lines);
        }
        else if (!lines.isLayoutValid())
        {
            report.status = InputStatus::readWithWarning;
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

void GridPipeline::useContourPoints(ContourPoints points)
{
    getLines lines;
    lines.setPoints(std::move(points));
    takeContours(lines);
}

// The line statistics, in the order each step relies on the one before.
void GridPipeline::takeContours(getLines& lines)
{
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
        const wxString pathProblem = ResultFile::checkPath(resultPath);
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
    if (const int error = interpolator.getDiagnosticsError(); error != 0)
        report.diagnosticsProblem =
            wxString::Format(_("the diagnostic lines are incomplete: writing them failed (%s)"),
                             wxString(std::strerror(error)));
    if (hooks.beforeWriting)
        hooks.beforeWriting();

    wxString writeError;
    bool written = false;
    if (hooks.writeGrid)
        written = hooks.writeGrid(*this, resultPath, writeError);
    else
    {
        interpolator.setOutFileName(resultPath);
        written = interpolator.getRaster();
        writeError = interpolator.getWriteError();
    }
    report.status = written ? RunStatus::written : RunStatus::notWritten;
    if (!written)
        report.message = writeError;
}

void GridPipeline::forgetNodes()
{
    nRasterPoints = nColumns = nRows = 0;
    rasterX = {};
    rasterY = {};
}
