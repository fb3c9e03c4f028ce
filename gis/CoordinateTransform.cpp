/*
 * Moves points between two coordinate systems with one GDAL transformation that open builds and
 * apply uses. Both definitions pass through CoordinateSystem::toWkt first, so they may take any
 * form it reads. open has to succeed before apply can move anything; until then apply flags every
 * point as not moved and leaves the coordinates alone.
 */
#include "gis/CoordinateTransform.h"

#include <algorithm>
#include <climits>

#include <ogr_spatialref.h>
#include <wx/translation.h>

#include "gis/CoordinateSystem.h"
#include "gis/GdalErrorCapture.h"

// Defined here to keep GDAL's types out of the header. The constructor and destructor follow it
// because unique_ptr needs the complete type to delete it.
struct CoordinateTransform::Transformation
{
    OGRSpatialReference source;
    OGRSpatialReference target;
    std::unique_ptr<OGRCoordinateTransformation> transformation;
};

CoordinateTransform::CoordinateTransform() = default;

CoordinateTransform::~CoordinateTransform() = default;

namespace {

// The system of a definition, with GIS files' axis order: easting (or
// longitude) first, as the contours' coordinates come.
bool readSystem(const wxString& definition, OGRSpatialReference& system, wxString& error)
{
    wxString wkt;
    if (!CoordinateSystem::toWkt(definition, wkt, error))
        return false;
    // toWkt accepts a blank definition as "no system", but a transformation needs both ends, so
    // here it is a failure.
    if (wkt.empty()) {
        error = _("no coordinate system was given");
        return false;
    }
    system.importFromWkt(wkt.utf8_string().c_str());
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

} // namespace

bool CoordinateTransform::open(const wxString& source, const wxString& target, wxString& error)
{
    // The old transformation goes first and the new one is stored only once complete, so a failed
    // open never leaves apply working with the previous pair of systems.
    transformation.reset();
    auto prepared = std::make_unique<Transformation>();
    if (!readSystem(source, prepared->source, error) || !readSystem(target, prepared->target, error))
        return false;
    gis::GdalErrorCapture capture;
    prepared->transformation.reset(OGRCreateCoordinateTransformation(&prepared->source, &prepared->target));
    if (!prepared->transformation) {
        error = wxString::Format(_("no transformation leads from %s to %s"),
                                 wxString::FromUTF8(prepared->source.GetName()),
                                 wxString::FromUTF8(prepared->target.GetName()));
        if (!capture.reason().empty())
            error += " (" + capture.reason() + ")";
        return false;
    }
    transformation = std::move(prepared);
    return true;
}

void CoordinateTransform::apply(std::size_t count, double* x, double* y, std::vector<char>& moved) const
{
    moved.assign(count, 0);
    if (!transformation)
        return;
    // GDAL counts points in an int; a point that fails is no error here,
    // so its messages are kept from the caller.
    constexpr std::size_t chunk = 1 << 20;
    std::vector<int> success;
    gis::GdalErrorCapture quiet;
    // With 2,500,000 points the loop makes three calls: two of 1,048,576 points and a last one of
    // 402,848.
    for (std::size_t first = 0; first < count; first += chunk) {
        const std::size_t size = std::min(chunk, count - first);
        success.assign(size, FALSE);
        // The overall return value is not used, because one failed point says nothing about the
        // others; the flag of each point decides.
        transformation->transformation->Transform(static_cast<int>(size), x + first, y + first, nullptr,
                                                  nullptr, success.data());
        for (std::size_t i = 0; i < size; ++i)
            moved[first + i] = success[i] != FALSE;
    }
}
