#include "velmora/Job.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <wx/filename.h>
#include <wx/intl.h>

#include "api/ContourData.h"
#include "api/ContourLines.h"
#include "api/Leftovers.h"
#include "api/Outcomes.h"
#include "api/ResultFormat.h"
#include "common/SystemPath.h"
#include "gis/CoordinateSystem.h"
#include "gis/CoordinateTransform.h"
#include "gis/GdalSupport.h"
#include "gis/PreviewSink.h"
#include "gis/RasterGridSink.h"
#include "job/GridPipeline.h"
#include "sinks/GridSinkPair.h"
#include "sinks/ResultFile.h"
#include "sinks/SurferGridWriter.h"

namespace velmora {

namespace {

using detail::exactNumber;

// The file a path names once every link is followed, also a link to a
// file that is not there yet (which a result replacing it creates).
std::filesystem::path linkTarget(const std::filesystem::path& path, std::error_code& error)
{
    std::filesystem::path target = std::filesystem::absolute(path, error);
    struct stat status
    {
    };
    for (int hops = 0;
         !error && hops < 40 && ::lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode); ++hops) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return error ? target : std::filesystem::weakly_canonical(target, error);
}

// Whether two paths name one file: the same device and inode when both
// exist (links followed, so that a link or another name of the file counts
// too), else the same path once the links of its folders are followed.
bool sameFile(const std::string& first, const std::string& second)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    const bool firstExists = ::stat(first.c_str(), &a) == 0;
    const bool secondExists = ::stat(second.c_str(), &b) == 0;
    if (firstExists || secondExists)
        return firstExists && secondExists && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    std::error_code firstError;
    std::error_code secondError;
    const std::filesystem::path firstPath = linkTarget(first, firstError);
    const std::filesystem::path secondPath = linkTarget(second, secondError);
    if (firstError || secondError)
        return first == second;
    return firstPath == secondPath;
}

// The file options of a job's result; its coordinate system is decided
// with the contours'.
GridFileOptions fileOptionsOf(const GridSettings& settings)
{
    GridFileOptions file;
    file.format = settings.format;
    file.rasterFormatByExtension = settings.rasterFormatByExtension;
    file.dataType = settings.dataType;
    file.noData = settings.noData;
    file.creationOptions = settings.creationOptions;
    return file;
}

// The node states in their Byte raster, block by block as the grid.
class StatesRaster
{
public:
    // A Byte raster of codes, 255 for the nodes outside a window.
    // Its tiles are compressed on up to `threads` threads (0: one per core).
    static RasterGridWriter::Options options(const wxString& system, int threads = 1)
    {
        return detail::ResultFormat::statesOptions(system, threads);
    }
    bool open(const wxString& path, const GridSink::Shape& shape, const wxString& system, int threads)
    {
        columns = static_cast<size_t>(shape.columns);
        return writer.open(path, shape, options(system, threads));
    }
    void writeRows(int32_t firstRow, int32_t rows, const int8_t* states)
    {
        if (failed)
            return;
        block.assign(states, states + size_t(rows) * columns);
        failed = !writer.writeRows(firstRow, rows, block.data());
    }
    bool commit() { return !failed && writer.commit(); }
    wxString error() const { return writer.getError(); }

private:
    RasterGridWriter writer;
    size_t columns = 0;
    std::vector<double> block;
    bool failed = false;
};

// One job: each step fills the outcome and says whether the next may run.
class JobRun
{
public:
    // likeSystem: the coordinate system of the raster whose pixels the
    // grid takes (GridSettings::pixelsLike), WKT; empty for none.
    JobRun(const GridSettings& settings, const JobCallbacks& callbacks, GridOutcome& outcome,
           const std::string& likeSystem = {})
        : settings(settings), callbacks(callbacks), outcome(outcome),
          output(fromSystemPath(settings.output.c_str())), targetSystem(settings.targetCoordinateSystem),
          assignedSystem(settings.coordinateSystem), likeSystem(likeSystem)
    {}

    void run()
    {
        for (const auto& [key, value] : settings.gdalConfig)
            gis::setConfigOption(key, value);
        if (!takeContours() || !reproject() || !chooseOutput() || !layOutRaster() || !takeBoundary() ||
            !checkResultPath() || !checkPreview() || !openStates())
            return;
        removeLeftovers();
        interpolateAndWrite();
    }

private:
    // The result is false in every case, so that a step can end with "return fail(...)" or
    // "problem.empty() || fail(...)".
    bool fail(Status status, const wxString& message)
    {
        outcome.status = status;
        outcome.message = systemText(message);
        return false;
    }

    // Kept in the outcome and also passed on at once, so a caller with a message callback hears it
    // before the long work starts.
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
        else {
            ContoursRead read = readContours(settings.input, settings.read);
            for (const std::string& warning : read.warnings)
                warn(warning);
            if (read.status != Status::ok) {
                outcome.status = read.status;
                outcome.message = read.message;
                return false;
            }
            contours = std::move(read.contours);
        }
        noteContours();
        return true;
    }

    // Called again after a reprojection: the extent is then in the new system, and dropped
    // vertices may have changed the counts.
    void noteContours()
    {
        outcome.contourExtent = contours.extent();
        outcome.segments = contours.segmentCount();
        outcome.contourLines = detail::lineCount(contours.data().segments);
    }

    // The contours' coordinate system and, when another one is asked for,
    // the contours moved into it.
    bool reproject()
    {
        contourSystem = fromSystemPath(contours.coordinateSystem().c_str());
        wxString error;
        if (!settings.sourceCoordinateSystem.empty() &&
            !CoordinateSystem::toWkt(fromSystemPath(settings.sourceCoordinateSystem.c_str()), contourSystem,
                                     error))
            return fail(Status::settingsRefused, error);
        adoptLikeSystem();
        if (targetSystem.empty()) {
            warnIfGeographic();
            return true;
        }
        if (!assignedSystem.empty())
            return fail(Status::settingsRefused,
                        _("a coordinate system to reproject the contours into and one to assign to the "
                          "grid cannot both be given: the grid carries the one the contours are "
                          "reprojected into"));
        wxString target;
        if (!CoordinateSystem::toWkt(fromSystemPath(targetSystem.c_str()), target, error))
            return fail(Status::settingsRefused, error);
        if (contourSystem.empty())
            return fail(Status::settingsRefused,
                        _("the contours have no coordinate system to reproject them from; name the "
                          "one they are in as the source coordinate system"));
        CoordinateTransform transform;
        if (!transform.open(contourSystem, target, error))
            return fail(Status::settingsRefused,
                        wxString::Format(_("the contours cannot be reprojected: %s"), error));
        detail::ReprojectedContours moved =
            detail::reprojectContours(contours.data(), transform, systemText(target));
        const wxString targetName = CoordinateSystem::name(target);
        if (moved.droppedVertices == moved.vertices && moved.vertices > 0)
            return fail(Status::noContours,
                        wxString::Format(_("none of the %lld contour vertices has an image in %s"),
                                         static_cast<long long>(moved.vertices), targetName));
        if (moved.droppedVertices > 0)
            warn(systemText(wxString::Format(
                _("%lld of the %lld contour vertices have no image in %s and were left out; their "
                  "lines join the vertices on either side"),
                static_cast<long long>(moved.droppedVertices), static_cast<long long>(moved.vertices),
                targetName)));
        contours = Contours(std::move(moved.data));
        readSystem = contourSystem;
        contourSystem = target;
        noteContours();
        return true;
    }

    // The raster whose pixels the grid takes gives its coordinate system
    // where none is asked for: the contours are reprojected into it when
    // they are in another one (as with targetCoordinateSystem), and it is
    // assigned when they have none (as with coordinateSystem).
    void adoptLikeSystem()
    {
        if (likeSystem.empty() || !targetSystem.empty() || !assignedSystem.empty())
            return;
        if (contourSystem.empty())
            assignedSystem = likeSystem;
        else if (!CoordinateSystem::same(contourSystem, fromSystemPath(likeSystem.c_str())))
            targetSystem = likeSystem;
    }

    // Degrees gridded as if they were metres give a grid stretched along x
    // (a degree of longitude is cos(latitude) of one of latitude), and the
    // cell size is in degrees: say so, with a system to reproject into.
    void warnIfGeographic()
    {
        const wxString utm = fromSystemPath(utmZoneOf(systemText(contourSystem), contours.extent()).c_str());
        if (utm.empty())
            return;
        wxString zoneSystem;
        wxString error;
        const wxString zoneName =
            CoordinateSystem::toWkt(utm, zoneSystem, error) ? CoordinateSystem::name(zoneSystem) : utm;
        warn(systemText(wxString::Format(
            _("the contours are in longitude and latitude (%s): they are gridded as if degrees were map "
              "units, the cell size is in degrees, and a degree of longitude is shorter than one of latitude "
              "away from the equator; reproject them with -t_srs %s (%s, the zone of their centre) to grid "
              "them in metres"),
            CoordinateSystem::name(contourSystem), utm, zoneName)));
    }

    // The format and the coordinate system of the result, decided once.
    bool chooseOutput()
    {
        wxString system = contourSystem;
        if (!assignedSystem.empty()) {
            wxString error;
            if (!CoordinateSystem::toWkt(fromSystemPath(assignedSystem.c_str()), system, error))
                return fail(Status::settingsRefused, error);
        }
        outcome.coordinateSystem = systemText(system);
        outcome.coordinateSystemName = systemText(CoordinateSystem::name(system));
        if (!assignedSystem.empty() && !contourSystem.empty() &&
            !CoordinateSystem::same(system, contourSystem))
            warn(systemText(wxString::Format(
                _("the grid is labelled %s, but the contours are in %s: a coordinate system given "
                  "for the grid is assigned, not reprojected to"),
                CoordinateSystem::name(system), CoordinateSystem::name(contourSystem))));
        if (!settings.states.empty())
            if (const wxString problem = CoordinateSystem::rasterProblem(system); !problem.empty())
                return fail(Status::settingsRefused, problem);
        wxString problem;
        return format.choose(
                   output, fileOptionsOf(settings), system,
                   [this](const wxString& warning) { warn(systemText(warning)); }, problem) ||
               fail(Status::settingsRefused, problem);
    }

    // The node corners and the cell size of pixels given by their edges.
    bool placePixels(const PixelGrid& pixels, RasterRequest& request)
    {
        const PixelRaster placed = rasterOfPixels(pixels, contours.extent());
        if (placed.status != Status::ok)
            return fail(placed.status, fromSystemPath(placed.message.c_str()));
        request.xMin = placed.request.xMin;
        request.yMin = placed.request.yMin;
        request.xMax = placed.request.xMax;
        request.yMax = placed.request.yMax;
        request.cellSize = placed.request.cellSize;
        request.cellHeight = placed.request.cellHeight;
        return true;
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
        request.cellHeight = settings.cellHeight;
        request.window = settings.window;
        if (settings.pixels && !placePixels(*settings.pixels, request))
            return false;

        const detail::ContourData& data = contours.data();
        pipeline = std::make_unique<GridPipeline>(data.segments, data.altiDistance);
        pipeline->setNodesPerBlock(settings.nodesPerBlock);
        wxString refusal;
        if (!pipeline->setSearch({settings.maxDistance, settings.threads, detail::methodOf(settings.method)},
                                 refusal))
            return fail(Status::settingsRefused, refusal);
        const bool laidOut = pipeline->layOut(request, refusal);
        outcome.layout = detail::layoutOf(*pipeline, refusal);
        if (!laidOut)
            return fail(Status::rasterRefused, refusal);
        pipeline->setSearchContext(
            data.searchFor(pipeline->ringStep(), settings.maxDistance, detail::methodOf(settings.method)));
        warnIfApart(extent);
        return true;
    }

    // The boundary's polygons in the grid's coordinates: typed ones and
    // those of a file without a system are where the contours were read.
    bool takeBoundary()
    {
        if (settings.clip.empty())
            return true;
        const std::string given = readSystem.empty() ? outcome.coordinateSystem : systemText(readSystem);
        BoundaryRead read = readBoundary(settings.clip, contours, outcome.coordinateSystem, given);
        if (read.status != Status::ok) {
            // The job's input is the contour file; a boundary is a setting.
            outcome.status = Status::settingsRefused;
            outcome.message = read.message;
            return false;
        }
        pipeline->setBoundary(read.polygons);
        return true;
    }

    // A raster that misses the contours gets blank nodes only, or heights
    // extrapolated from far away; the user hears it before the work.
    void warnIfApart(const Extent& lines)
    {
        const RasterLayout& nodes = outcome.layout;
        const double xLast = nodes.xFirst + (nodes.columns - 1) * nodes.cellSize;
        const double yLast = nodes.yFirst + (nodes.rows - 1) * nodes.ySpacing();
        if (contours.empty() || (nodes.xFirst <= lines.xMax && xLast >= lines.xMin &&
                                 nodes.yFirst <= lines.yMax && yLast >= lines.yMin))
            return;
        warn(systemText(wxString::Format(
            _("the raster's nodes (%s, %s to %s, %s) lie wholly outside the contours' extent "
              "(%s, %s to %s, %s): are both in the same coordinate system?"),
            exactNumber(nodes.xFirst), exactNumber(nodes.yFirst), exactNumber(xLast), exactNumber(yLast),
            exactNumber(lines.xMin), exactNumber(lines.yMin), exactNumber(lines.xMax),
            exactNumber(lines.yMax))));
    }

    bool checkResultPath()
    {
        wxString problem = ResultFile::checkPath(output);
        // A result that replaced the contours would destroy the user's data. sameFile follows
        // links, so another name for the input is caught as well.
        if (problem.empty() && readsInput() && sameFile(settings.output, settings.input))
            problem = wxString::Format(_("\"%s\" is the contour file being read; the grid needs a file of "
                                         "its own."),
                                       output);
        return problem.empty() || fail(Status::resultRefused, problem);
    }

    // When contours come in the settings, the input path is not opened, and a result may then take
    // that name.
    bool readsInput() const { return !settings.contours && !settings.input.empty(); }

    // Why a further file of the job (the preview picture, the states
    // raster) cannot be written at `path`: the path itself, or a file the
    // job reads or writes under another name.
    wxString extraFileProblem(const std::string& path, const wxString& what) const
    {
        // The tests run from the path itself to the clashes with other files, and the first
        // problem found is the one reported. The text in what names the kind of file in the
        // message.
        const wxString name = fromSystemPath(path.c_str());
        if (wxString problem = ResultFile::checkPath(name); !problem.empty())
            return problem;
        if (sameFile(path, settings.output))
            return wxString::Format(_("The %s \"%s\" would replace the grid \"%s\"; give it a name of its "
                                      "own."),
                                    what, name, output);
        if (readsInput() && sameFile(path, settings.input))
            return wxString::Format(_("The %s \"%s\" would replace the contour file being read; give it a "
                                      "name of its own."),
                                    what, name);
        return {};
    }

    // The preview picture is written after the grid, so a path it cannot
    // take is refused before the work: the grid would be written and the
    // job would fail all the same.
    bool checkPreview()
    {
        if (settings.preview.empty())
            return true;
        const wxString problem = extraFileProblem(settings.preview, _("preview picture"));
        return problem.empty() || fail(Status::resultRefused, problem);
    }

    // The states raster is opened with the result, before the work, so
    // that a path it cannot take is known before any node is interpolated.
    bool openStates()
    {
        if (settings.states.empty())
            return true;
        const wxString path = fromSystemPath(settings.states.c_str());
        wxString problem = RasterGridWriter::checkWrite(
            path, StatesRaster::options(fromSystemPath(outcome.coordinateSystem.c_str())));
        if (problem.empty())
            problem = extraFileProblem(settings.states, _("states raster"));
        if (problem.empty() && !settings.preview.empty() && sameFile(settings.states, settings.preview))
            problem = wxString::Format(_("The states raster \"%s\" would replace the preview picture; give "
                                         "it a name of its own."),
                                       path);
        if (problem.empty()) {
            states = std::make_unique<StatesRaster>();
            if (states->open(path, pipeline->getShape(), fromSystemPath(outcome.coordinateSystem.c_str()),
                             settings.threads))
                return true;
            problem = states->error();
        }
        return fail(Status::resultRefused, problem);
    }

    // Runs killed while they wrote (SIGKILL, a crash, a machine that went
    // down) leave their temporary folders beside the files they wrote;
    // this run, which writes there, removes them, and the user hears of it.
    void removeLeftovers()
    {
        const std::string removed =
            detail::removeLeftoversBeside({&settings.output, &settings.preview, &settings.states});
        if (!removed.empty())
            warn(removed);
    }

    std::unique_ptr<GridSink> makeSink()
    {
        // GeoTIFF tiles are compressed on the job's threads.
        std::unique_ptr<GridSink> grid = format.makeSink(settings.threads);
        if (settings.preview.empty())
            return grid;
        auto pair = std::make_unique<GridSinkPair>(
            std::move(grid), std::make_unique<PreviewSink>(fromSystemPath(settings.preview.c_str())));
        withPreview = pair.get();
        return pair;
    }

    GridPipeline::Hooks hooks() const
    {
        GridPipeline::Hooks hooks;
        hooks.diagnostics = settings.diagnostics;
        if (callbacks.step) {
            hooks.beforeInterpolation = [this] { callbacks.step(JobStep::interpolating); };
            hooks.notify = [this] { callbacks.step(JobStep::searchNotice); };
            hooks.beforeWriting = [this] { callbacks.step(JobStep::writing); };
        }
        if (callbacks.progress)
            hooks.progress = [this, total = pipeline->getNumberNodes()](int64_t done) {
                return callbacks.progress(done, total);
            };
        if (states)
            hooks.states = [this](int32_t firstRow, int32_t rows, const int8_t* nodeStates) {
                states->writeRows(firstRow, rows, nodeStates);
            };
        return hooks;
    }

    void interpolateAndWrite()
    {
        const std::unique_ptr<GridSink> sink = makeSink();
        const GridPipeline::RunReport report = pipeline->run(*sink, hooks());
        outcome.counts = detail::countsOf(pipeline->getSummary());
        outcome.diagnosticsProblem = systemText(report.diagnosticsProblem);
        switch (report.status) {
        case GridPipeline::RunStatus::written:
            outcome.writtenFile = settings.output;
            outcome.status = Status::ok;
            if (states && !states->commit())
                outcome.extrasProblem = systemText(states->error());
            return;
        case GridPipeline::RunStatus::cancelled:
            fail(Status::cancelled, wxString::Format(_("%s: cancelled; the file was not written."), output));
            return;
        case GridPipeline::RunStatus::notWritten:
            // The grid is committed first: when only the preview failed
            // after it, the grid is there and the job says so.
            if (withPreview != nullptr && withPreview->firstCommitted()) {
                outcome.writtenFile = settings.output;
                outcome.status = Status::ok;
                outcome.extrasProblem = systemText(report.message);
                if (states && !states->commit())
                    outcome.extrasProblem += "; " + systemText(states->error());
                return;
            }
            fail(Status::notWritten, report.message);
            return;
        }
    }

    const GridSettings& settings;
    const JobCallbacks& callbacks;
    GridOutcome& outcome;
    const wxString output;
    // The coordinate systems to reproject into and to assign: the
    // settings', or the one of the raster whose pixels the grid takes.
    std::string targetSystem;
    std::string assignedSystem;
    const std::string likeSystem;
    Contours contours;
    // The system the contours are in: their own, the source named, or the
    // one they were reprojected into.
    wxString contourSystem;
    // The system the contours were read in, when they were reprojected.
    wxString readSystem;
    detail::ResultFormat format;
    std::unique_ptr<GridPipeline> pipeline;
    std::unique_ptr<StatesRaster> states;
    const GridSinkPair* withPreview = nullptr; // the sink of a run with a preview
};

// A job on the pixels of an existing raster: its edges and pixel size in
// place of the corners, and its coordinate system where none is asked for.
void runOnPixelsOf(const GridSettings& settings, const JobCallbacks& callbacks, GridOutcome& outcome)
{
    outcome.status = Status::settingsRefused;
    if (settings.pixels || settings.cellSize != 0.0 || settings.cellHeight != 0.0 || settings.xMin ||
        settings.yMin || settings.xMax || settings.yMax) {
        outcome.message = systemText(_("a raster whose pixels to take cannot go with the corners, the "
                                       "cell size or other pixels: it gives them all"));
        return;
    }
    const RasterPixels like = pixelsOfRaster(settings.pixelsLike);
    if (like.status != Status::ok) {
        outcome.message = like.message;
        return;
    }
    GridSettings onPixels = settings;
    onPixels.pixels = like.pixels;
    JobRun(onPixels, callbacks, outcome, like.coordinateSystem).run();
}

} // namespace

std::string utmZoneOf(const std::string& coordinateSystem, const Extent& extent)
{
    wxString wkt;
    wxString error;
    if (coordinateSystem.empty() ||
        !CoordinateSystem::toWkt(fromSystemPath(coordinateSystem.c_str()), wkt, error))
        return {};
    return systemText(CoordinateSystem::utmZoneFor(wkt, 0.5 * (extent.xMin + extent.xMax),
                                                   0.5 * (extent.yMin + extent.yMax)));
}

std::string checkFilePath(const std::string& path)
{
    return systemText(ResultFile::checkPath(fromSystemPath(path.c_str())));
}

void removeUnfinishedResultsOnSignals()
{
    ResultFile::removeTemporaryOnSignals();
}

GridOutcome runGridJob(const GridSettings& settings, const JobCallbacks& callbacks)
{
    GridOutcome outcome;
    try {
        if (settings.pixelsLike.empty())
            JobRun(settings, callbacks, outcome).run();
        else
            runOnPixelsOf(settings, callbacks, outcome);
    } catch (const std::bad_alloc&) {
        outcome.status = Status::rasterRefused;
        outcome.message = detail::outOfMemory(outcome.layout.nodes(), outcome.segments);
    }
    return outcome;
}

} // namespace velmora
