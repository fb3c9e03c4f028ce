/*
 * Makes Contours values from Atlas BNA files, from vector layers or from lines given in memory.
 * Whatever the source, the points end up in a getLines store, and deriveContours turns that store
 * into the ContourData that a Contours value shares and only reads. readContours picks the reader
 * by the file's extension, after it has turned away paths that could block. Failures come back as
 * a status with a message, while oddities that still leave usable contours become warnings.
 */
#include "velmora/Contours.h"

#include <algorithm>
#include <new>
#include <utility>

#include <sys/stat.h>

#include <wx/filename.h>
#include <wx/intl.h>

#include "api/ContourData.h"
#include "common/SystemPath.h"
#include "gis/VectorContourSource.h"
#include "lines/getLines.h"

namespace velmora {

namespace detail {

// The calls on the store build on each other and must keep this order; those whose result is not
// used here are made for what they leave in the store. The coordinate system stays empty for the
// caller to fill in.
std::shared_ptr<ContourData> deriveContours(getLines& lines)
{
    auto data = std::make_shared<ContourData>();
    lines.findBoundaries();
    data->lineStoreExtent = {lines.getMinX(), lines.getMinY(), lines.getMaxX(), lines.getMaxY()};
    // getPointExtent writes into the four values it is given. Presetting them means that a store
    // without points leaves both extents at the same starting values, which fromBytes relies on to
    // recognise contours without a vertex.
    data->extent = data->lineStoreExtent;
    lines.getPointExtent(data->extent.xMin, data->extent.yMin, data->extent.xMax, data->extent.yMax);
    lines.getNumberLines();
    data->altiDistance = lines.getAltiDistance();
    lines.getNumberParts();
    SegmentTable& table = data->segments;
    lines.set_short_Lines(table.segHeightIndex, table.segHeight, table.segX1, table.segY1, table.segX2,
                          table.segY2);
    return data;
}

} // namespace detail

namespace {

// One empty value, built on first use and shared by all default-made Contours. It lets the
// accessors follow the pointer without testing it for null. The initialisation of a local static
// is safe when several threads get here at once.
const std::shared_ptr<const detail::ContourData>& noContours()
{
    static const std::shared_ptr<const detail::ContourData> none = [] {
        getLines lines;
        return detail::deriveContours(lines);
    }();
    return none;
}

// The false makes the comparison ignore case, so "MAP.BNA" counts too. The content of the file
// plays no part in the choice.
bool isBnaFile(const wxString& path)
{
    return wxFileName(path).GetExt().IsSameAs("bna", false);
}

// What the reader made of a file that departs from the layout: the first
// departing line and why, and what was read from the whole file. The
// reader handles each departing line as its reason says and goes on.
wxString layoutWarning(const wxString& path, const getLines& lines)
{
    return wxString::Format(_("%s, line %d: the file departs from the Atlas BNA layout here (%s). "
                              "Every line that departs from the layout was skipped or read as far "
                              "as it goes; %d records with %d contour points were read from the "
                              "whole file."),
                            path, int(lines.getLayoutErrorLine()), lines.getLayoutError(),
                            int(lines.getNumberRecords()), int(lines.getNumberPointsRead()));
}

wxString noPointsReason(const wxString& path, const getLines& lines)
{
    // The layout error is added only if there was one; a file that is merely empty of points gets
    // the first sentence alone.
    wxString reason = wxString::Format(_("%s: no contour point found, not an Atlas BNA file"), path);
    if (!lines.isLayoutValid())
        reason << wxString::Format(" (line %d: ", int(lines.getLayoutErrorLine())) << lines.getLayoutError()
               << ")";
    return reason;
}

ContoursRead readBna(const wxString& path)
{
    ContoursRead read;
    getLines lines;
    lines.setFile(path);
    lines.getLinesFromFile();
    // Has to be tested before the statistics, which would otherwise be derived from a store that
    // was never properly filled.
    if (lines.getReadStatus() == getLines::ReadStatus::unreadable) {
        read.status = Status::inputUnreadable;
        read.message = systemText(lines.getReadError());
        return read;
    }
    const int32_t points = lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    read.contours = Contours(detail::deriveContours(lines));
    // The result keeps its contours even here, with a status that tells the caller they hold no
    // point. The layout error, if any, is already part of this message, so no warning is added for
    // it.
    if (points == 0) {
        read.status = Status::noContours;
        read.message = systemText(noPointsReason(path, lines));
        return read;
    }
    read.status = Status::ok;
    if (!lines.isLayoutValid())
        read.warnings.push_back(systemText(layoutWarning(path, lines)));
    return read;
}

// A pipe, a device or a socket given as the contour file: reading one
// could wait for a writer for ever, or never end. A folder may be a GDAL
// dataset (a folder of Shapefiles), and a path that names no file here may
// be one of GDAL's (/vsizip/...), so both are left to the readers.
wxString notAFileProblem(const std::string& path, const wxString& name)
{
    struct stat status
    {
    };
    // stat looks at the path without opening it, so the check itself cannot wait on a pipe. It
    // follows symbolic links, so a link to a pipe is refused like the pipe.
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return {};
    return wxString::Format(_("%s is a pipe, device or socket, not a file; contours are read from files "
                              "only"),
                            name);
}

// Features a vector layer gave no line or height for, in words.
wxString leftOut(const wxString& path, const VectorContourSource::Summary& summary)
{
    wxString text;
    // The cast gives %lld the type it expects on platforms where a 64-bit count is a plain long.
    if (summary.featuresWithoutHeight > 0)
        text << wxString::Format(_("%lld features without a height"),
                                 static_cast<long long>(summary.featuresWithoutHeight));
    // The joining word appears only when both counts are above zero: 2 and 3 give "2 features
    // without a height and 3 features without a line".
    if (summary.featuresWithoutLine > 0)
        text << (text.empty() ? "" : _(" and "))
             << wxString::Format(_("%lld features without a line"),
                                 static_cast<long long>(summary.featuresWithoutLine));
    if (text.empty())
        return text;
    return wxString::Format(_("%s, layer %s: %s were left out; %lld features gave the contours."), path,
                            summary.layerName, text, static_cast<long long>(summary.featuresUsed));
}

// Heights and vertices a vector layer held but that cannot be used, in
// words: each warning names the first one and counts them all.
std::vector<wxString> unusableValues(const wxString& path, const VectorContourSource::Summary& summary)
{
    // The two counts are independent, so the list holds none, one or two warnings.
    std::vector<wxString> warnings;
    if (summary.featuresWithUnusableHeight > 0)
        warnings.push_back(wxString::Format(
            _("%s, layer %s: %lld features were left out because their height is not a finite number "
              "of at most %g in magnitude (a \"no data\" value?), the first %s."),
            path, summary.layerName, static_cast<long long>(summary.featuresWithUnusableHeight),
            maxContourHeight, summary.firstUnusableHeight));
    if (summary.verticesDropped > 0)
        warnings.push_back(wxString::Format(
            _("%s, layer %s: %lld vertices of %lld features were dropped because a coordinate is not a "
              "finite number, the first %s; their lines run on from the vertex before to the one after."),
            path, summary.layerName, static_cast<long long>(summary.verticesDropped),
            static_cast<long long>(summary.featuresWithDroppedVertices), summary.firstDroppedVertex));
    return warnings;
}

ContoursRead readVector(const wxString& path, const ReadOptions& options)
{
    ContoursRead read;
    VectorContourSource source;
    ContourPoints points;
    // The layer and field names go in as given, empty ones included; the points are filled only
    // for use after a successful read.
    if (!source.read(path,
                     {fromSystemPath(options.layer.c_str()), fromSystemPath(options.heightField.c_str())},
                     points)) {
        read.status = Status::inputUnreadable;
        read.message = systemText(source.getError());
        return read;
    }
    getLines lines;
    lines.setPoints(std::move(points));
    std::shared_ptr<detail::ContourData> data = detail::deriveContours(lines);
    // Set while the data can still be changed, since Contours holds it as const from the next line
    // on.
    data->coordinateSystem = systemText(source.getSummary().coordinateSystem);
    read.contours = Contours(std::move(data));
    read.status = Status::ok;
    const VectorContourSource::Summary& summary = source.getSummary();
    // From here on only warnings are added; none of them changes the status.
    if (!summary.otherLineLayers.empty())
        read.warnings.push_back(systemText(wxString::Format(
            _("%s: the contours are read from layer %s, the first of its layers of lines; it also "
              "has %s (name the layer to read another)"),
            path, summary.layerName, summary.otherLineLayers)));
    if (const wxString warning = leftOut(path, summary); !warning.empty())
        read.warnings.push_back(systemText(warning));
    for (const wxString& warning : unusableValues(path, summary))
        read.warnings.push_back(systemText(warning));
    return read;
}

} // namespace

Contours::Contours() : contourData(noContours()) {}

Contours::Contours(std::shared_ptr<const detail::ContourData> data) : contourData(std::move(data)) {}

Contours Contours::fromLines(const std::vector<ContourLine>& lines, const std::string& coordinateSystem)
{
    ContourPoints points;
    int32_t record = 0;
    for (const ContourLine& line : lines) {
        // A line whose height cannot be used is left out whole, without a message, and takes up no
        // record number.
        if (!isUsableHeight(line.height))
            continue;
        // Coordinates without a partner are ignored: 5 x values and 4 y values give 4 vertices.
        const size_t vertices = std::min(line.x.size(), line.y.size());
        for (size_t v = 0; v < vertices; ++v) {
            // An unusable vertex is skipped and the line runs on from the vertex before it to the
            // one after.
            if (!isUsableVertex(line.x[v], line.y[v]))
                continue;
            points.x.push_back(line.x[v]);
            points.y.push_back(line.y[v]);
            points.height.push_back(line.height);
            points.record.push_back(record);
            points.position.push_back(static_cast<int32_t>(v));
        }
        // The number moves on only if this line left a point behind, so records have no gaps: of
        // three lines whose second has no usable vertex, the first gets 0 and the third gets 1.
        // The test for empty comes first because back() needs an element.
        if (!points.record.empty() && points.record.back() == record)
            ++record;
    }
    getLines store;
    store.setPoints(std::move(points));
    std::shared_ptr<detail::ContourData> data = detail::deriveContours(store);
    data->coordinateSystem = coordinateSystem;
    return Contours(std::move(data));
}

Extent Contours::extent() const
{
    return contourData->extent;
}

Extent Contours::lineStoreExtent() const
{
    return contourData->lineStoreExtent;
}

int32_t Contours::segmentCount() const
{
    return contourData->segments.nSegments();
}

const std::string& Contours::coordinateSystem() const
{
    return contourData->coordinateSystem;
}

ContoursRead readContours(const std::string& path, const ReadOptions& options)
{
    if (path.empty())
        return ContoursRead();
    const wxString name = fromSystemPath(path.c_str());
    // Must come before either reader opens the path, as opening a pipe may already block.
    if (const wxString problem = notAFileProblem(path, name); !problem.empty()) {
        ContoursRead read;
        read.status = Status::inputUnreadable;
        read.message = systemText(problem);
        return read;
    }
    try {
        if (!isBnaFile(name))
            return readVector(name, options);
        ContoursRead read = readBna(name);
        // Added whatever the outcome of the read, so a BNA file that failed carries this warning
        // beside its error message.
        if (!options.layer.empty() || !options.heightField.empty())
            read.warnings.push_back(systemText(wxString::Format(
                _("%s is an Atlas BNA file, which has no layers and no fields: the layer or height "
                  "field named was ignored (its heights are those of its headers)"),
                name)));
        return read;
    } catch (const std::bad_alloc&) {
        // Starts from a fresh result, as the partly read one was released when the exception left
        // the block. Only lack of memory is turned into a status here; other exceptions reach the
        // caller.
        ContoursRead read;
        read.status = Status::inputUnreadable;
        read.message = systemText(wxString::Format(_("%s: not enough memory to read the file"), name));
        return read;
    }
}

} // namespace velmora
