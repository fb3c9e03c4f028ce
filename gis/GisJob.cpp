/*
 * Chooses the reader and writer for one gridding job by file extension and options, and carries
 * the coordinate system from input to output. readContours stores the system of the contour layer,
 * checkOutput settles from it and the options which one the grid gets, and prepare and
 * coordinateSystemWarning use that result, so they must be called in this order. writePreview
 * comes after the run, when the job holds the heights. writesSurferGrid is the one place where the
 * output format is decided, so that check, writer and warning agree.
 */
#include "gis/GisJob.h"

#include <utility>

#include <wx/filename.h>
#include <wx/translation.h>

#include "gis/CoordinateSystem.h"
#include "gis/GridGeometry.h"
#include "gis/PreviewPicture.h"
#include "gis/RasterGridSink.h"
#include "gis/VectorContourSource.h"
#include "interp/sel_attrib_points.h"

namespace
{

bool hasExtension(const wxString& path, const char* extension)
{
    return wxFileName(path).GetExt().IsSameAs(extension, false);
}

GridGeometry geometryOf(const GridPipeline& job)
{
    GridGeometry grid;
    grid.columns = job.getNumberColumns();
    grid.rows = job.getNumberRows();
    grid.spacing = job.getCellSize();
    // front() on an empty list is undefined, so a job whose x list is empty leaves the origin at
    // 0, 0.
    if (!job.getRasterX().empty())
    {
        grid.xFirst = job.getRasterX().front();
        grid.yFirst = job.getRasterY().front();
    }
    return grid;
}

// Features a vector layer gave no line or height for, in words.
wxString leftOut(const wxString& path, const VectorContourSource::Summary& summary)
{
    wxString text;
    if (summary.featuresWithoutHeight > 0)
        text << wxString::Format(_("%lld features without a height"),
                                 static_cast<long long>(summary.featuresWithoutHeight));
    if (summary.featuresWithoutLine > 0)
        text << (text.empty() ? "" : _(" and "))
             << wxString::Format(_("%lld features without a line"),
                                 static_cast<long long>(summary.featuresWithoutLine));
    // An empty text tells readContours that nothing was left out, and so selects the status
    // without a warning.
    if (text.empty())
        return text;
    return wxString::Format(_("%s, layer %s: %s were left out; %lld features gave the contours."),
                            path, summary.layerName, text,
                            static_cast<long long>(summary.featuresUsed));
}

} // namespace

GisJob::GisJob() = default;
GisJob::GisJob(Options options) : options(std::move(options)) {}

GridPipeline::InputReport GisJob::readContours(GridPipeline& job, const wxString& path)
{
    // Cleared before either path is taken, so the system of an earlier vector layer is not passed
    // on to a BNA file or to a failed read.
    contourSystem.clear();
    if (path.empty() || hasExtension(path, "bna"))
        return job.readContours(path);

    GridPipeline::InputReport report;
    VectorContourSource source;
    ContourPoints points;
    if (!source.read(path, {options.layerName, options.heightField}, points))
    {
        // Contours from an earlier read are dropped, so that a run after this failure cannot grid
        // the wrong file's data.
        job.forgetContours();
        report.status = GridPipeline::InputStatus::unreadable;
        report.message = source.getError();
        return report;
    }
    job.useContourPoints(std::move(points));
    contourSystem = source.getSummary().coordinateSystem;
    report.message = leftOut(path, source.getSummary());
    report.status = report.message.empty() ? GridPipeline::InputStatus::read
                                           : GridPipeline::InputStatus::readWithWarning;
    return report;
}

wxString GisJob::checkOutput(const wxString& resultPath)
{
    // The contours' system is the default. When the user's definition cannot be read, toWkt leaves
    // this value as it is and the error is returned.
    coordinateSystem = contourSystem;
    if (!options.coordinateSystem.empty())
    {
        wxString error;
        if (!CoordinateSystem::toWkt(options.coordinateSystem, coordinateSystem, error))
            return error;
    }
    // The job's own writer needs no GDAL driver, so only the other formats are checked.
    if (!writesSurferGrid(resultPath))
        return RasterGridWriter::checkDriver(options.format, resultPath);
    return {};
}

// An explicit format decides alone, whatever the extension. Otherwise .tif and .tiff go to GDAL
// even when anyRasterExtension is off, .grd stays a Surfer grid even if a GDAL driver claims it,
// and another extension goes to GDAL only if the option is on and a driver exists for it.
bool GisJob::writesSurferGrid(const wxString& resultPath) const
{
    if (!options.format.empty())
        return options.format.IsSameAs("DSAA", false);
    if (hasExtension(resultPath, "tif") || hasExtension(resultPath, "tiff"))
        return false;
    return !options.anyRasterExtension || hasExtension(resultPath, "grd")
           || !RasterGridWriter::hasDriverFor(resultPath);
}

void GisJob::prepare(GridPipeline::RunHooks& hooks, const wxString& resultPath) const
{
    // Without a makeSink hook set here, the run keeps the job's own Surfer writer.
    if (writesSurferGrid(resultPath))
        return;
    RasterGridWriter::Options writing;
    writing.coordinateSystem = coordinateSystem;
    writing.driver = options.format;
    writing.dataType = options.dataType;
    // The settings are captured by value, so the hook does not depend on this object's lifetime or
    // on later changes to it.
    hooks.makeSink = [writing](const wxString& path) -> std::unique_ptr<GridSink> {
        return std::make_unique<RasterGridSink>(path, writing);
    };
}

wxString GisJob::coordinateSystemWarning(const wxString& resultPath) const
{
    if (coordinateSystem.empty() || !writesSurferGrid(resultPath))
        return {};
    return wxString::Format(_("%s: a Surfer ASCII grid cannot keep the coordinate system of the "
                              "contours; write a GeoTIFF (.tif) to keep it."),
                            resultPath);
}

bool GisJob::writePreview(const GridPipeline& job, wxString& error) const
{
    if (options.preview.empty())
        return true;
    // A missing interpolation means that the heights were not kept whole in memory, so there is
    // nothing to draw from.
    if (job.getInterpolation() == nullptr)
    {
        error = _("The preview picture needs the whole grid in memory.");
        return false;
    }
    PreviewPicture picture;
    const bool written =
        picture.write(options.preview, geometryOf(job), job.getInterpolation()->getRasterZ().data());
    error = picture.getError();
    return written;
}
