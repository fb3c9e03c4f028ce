#include "velmora/Job.h"

#include <memory>
#include <new>
#include <utility>

#include <wx/filename.h>
#include <wx/intl.h>

#include "api/ContourData.h"
#include "api/Outcomes.h"
#include "common/SystemPath.h"
#include "gis/CoordinateSystem.h"
#include "gis/PreviewSink.h"
#include "gis/RasterGridSink.h"
#include "job/GridPipeline.h"
#include "job/GridSinkPair.h"
#include "job/ResultFile.h"
#include "job/SurferGridWriter.h"

namespace velmora
{

namespace
{

bool hasExtension(const wxString& path, const char* extension)
{
    return wxFileName(path).GetExt().IsSameAs(extension, false);
}

// Whether the result is a Surfer ASCII grid: asked for by name, or by an
// extension that no GDAL raster driver claims (.grd always).
bool writesSurferGrid(const GridSettings& settings, const wxString& output)
{
    if (!settings.format.empty())
        return wxString(settings.format).IsSameAs("DSAA", false);
    if (hasExtension(output, "tif") || hasExtension(output, "tiff"))
        return false;
    return !settings.rasterFormatByExtension || hasExtension(output, "grd")
           || !RasterGridWriter::hasDriverFor(output);
}

RasterGridWriter::DataType writerType(DataType type)
{
    return type == DataType::float64 ? RasterGridWriter::DataType::float64
                                     : RasterGridWriter::DataType::float32;
}

// One job: each step fills the outcome and says whether the next may run.
class JobRun
{
public:
    JobRun(const GridSettings& settings, const JobCallbacks& callbacks, GridOutcome& outcome)
        : settings(settings), callbacks(callbacks), outcome(outcome),
          output(fromSystemPath(settings.output.c_str()))
    {
    }

    void run()
    {
        if (!takeContours() || !chooseOutput() || !layOutRaster() || !checkResultPath())
            return;
        interpolateAndWrite();
    }

private:
    bool fail(Status status, const wxString& message)
    {
        outcome.status = status;
        outcome.message = systemText(message);
        return false;
    }

    void warn(const std::string& warning)
    {
        outcome.warnings.push_back(warning);
        if (callbacks.message)
            callbacks.message(warning);
    }

    bool takeContours()
    {
        if (settings.contours)
            contours = *settings.contours;
        else
        {
            ContoursRead read = readContours(settings.input, settings.read);
            for (const std::string& warning : read.warnings)
                warn(warning);
            if (read.status != Status::ok)
            {
                outcome.status = read.status;
                outcome.message = read.message;
                return false;
            }
            contours = std::move(read.contours);
        }
        outcome.contourExtent = contours.extent();
        outcome.segments = contours.segmentCount();
        return true;
    }

    // The format and the coordinate system of the result, decided once.
    bool chooseOutput()
    {
        wxString system = fromSystemPath(contours.coordinateSystem().c_str());
        if (!settings.coordinateSystem.empty())
        {
            wxString error;
            if (!CoordinateSystem::toWkt(fromSystemPath(settings.coordinateSystem.c_str()), system, error))
                return fail(Status::settingsRefused, error);
        }
        outcome.coordinateSystem = systemText(system);
        surferGrid = writesSurferGrid(settings, output);
        if (surferGrid)
        {
            if (!system.empty())
                warn(systemText(wxString::Format(
                    _("%s: a Surfer ASCII grid cannot keep the coordinate system of the "
                      "contours; write a GeoTIFF (.tif) to keep it."),
                    output)));
            return true;
        }
        writing.coordinateSystem = system;
        writing.driver = fromSystemPath(settings.format.c_str());
        writing.dataType = writerType(settings.dataType);
        for (const std::string& option : settings.creationOptions)
            writing.creationOptions.push_back(fromSystemPath(option.c_str()));
        const wxString problem = RasterGridWriter::checkDriver(writing.driver, output);
        return problem.empty() || fail(Status::settingsRefused, problem);
    }

    bool layOutRaster()
    {
        const Extent extent = contours.extent();
        RasterRequest& request = outcome.raster;
        request.xMin = settings.xMin.value_or(extent.xMin);
        request.yMin = settings.yMin.value_or(extent.yMin);
        request.xMax = settings.xMax.value_or(extent.xMax);
        request.yMax = settings.yMax.value_or(extent.yMax);
        request.cellSize = settings.cellSize;
        request.window = settings.window;

        const detail::ContourData& data = contours.data();
        pipeline = std::make_unique<GridPipeline>(data.segments, data.altiDistance);
        pipeline->setNodesPerBlock(settings.nodesPerBlock);
        wxString refusal;
        const bool laidOut = pipeline->layOut(request, refusal);
        outcome.layout = detail::layoutOf(*pipeline, refusal);
        return laidOut || fail(Status::rasterRefused, refusal);
    }

    bool checkResultPath()
    {
        const wxString problem = ResultFile::checkPath(output);
        return problem.empty() || fail(Status::resultRefused, problem);
    }

    std::unique_ptr<GridSink> makeSink() const
    {
        std::unique_ptr<GridSink> grid;
        if (surferGrid)
            grid = std::make_unique<SurferGridWriter>(output);
        else
            grid = std::make_unique<RasterGridSink>(output, writing);
        if (settings.preview.empty())
            return grid;
        return std::make_unique<GridSinkPair>(
            std::move(grid), std::make_unique<PreviewSink>(fromSystemPath(settings.preview.c_str())));
    }

    GridPipeline::Hooks hooks() const
    {
        GridPipeline::Hooks hooks;
        hooks.diagnostics = settings.diagnostics;
        if (callbacks.step)
        {
            hooks.beforeInterpolation = [this] { callbacks.step(JobStep::interpolating); };
            hooks.notify = [this] { callbacks.step(JobStep::searchNotice); };
            hooks.beforeWriting = [this] { callbacks.step(JobStep::writing); };
        }
        if (callbacks.progress)
            hooks.progress = [this, total = pipeline->getNumberNodes()](int64_t done) {
                return callbacks.progress(done, total);
            };
        return hooks;
    }

    void interpolateAndWrite()
    {
        const std::unique_ptr<GridSink> sink = makeSink();
        const GridPipeline::RunReport report = pipeline->run(*sink, hooks());
        outcome.counts = detail::countsOf(pipeline->getSummary());
        outcome.diagnosticsProblem = systemText(report.diagnosticsProblem);
        switch (report.status)
        {
        case GridPipeline::RunStatus::written:
            outcome.status = Status::ok;
            outcome.writtenFile = settings.output;
            return;
        case GridPipeline::RunStatus::cancelled:
            fail(Status::cancelled, wxString::Format(_("%s: cancelled; the file was not written."), output));
            return;
        case GridPipeline::RunStatus::notWritten:
            fail(Status::notWritten, report.message);
            return;
        }
    }

    const GridSettings& settings;
    const JobCallbacks& callbacks;
    GridOutcome& outcome;
    const wxString output;
    Contours contours;
    bool surferGrid = true;
    RasterGridWriter::Options writing;
    std::unique_ptr<GridPipeline> pipeline;
};

} // namespace

GridOutcome runGridJob(const GridSettings& settings, const JobCallbacks& callbacks)
{
    GridOutcome outcome;
    try
    {
        JobRun(settings, callbacks, outcome).run();
    }
    catch (const std::bad_alloc&)
    {
        outcome.status = Status::rasterRefused;
        outcome.message = detail::outOfMemory(outcome.layout.nodes(), outcome.segments);
    }
    return outcome;
}

} // namespace velmora
