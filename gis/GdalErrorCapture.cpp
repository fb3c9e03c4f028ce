/*
 * Installs a handler on GDAL's per-thread handler stack for the object's lifetime and keeps two
 * messages, the first failure and the latest warning, from which reason picks. Captures may nest,
 * but must end in reverse order, since the destructor pops whichever handler is on top.
 */
#include "gis/GdalErrorCapture.h"

#include "gis/GdalSupport.h"

namespace gis {

GdalErrorCapture::GdalErrorCapture()
{
    CPLPushErrorHandlerEx(&GdalErrorCapture::keep, this);
    CPLErrorReset();
}

GdalErrorCapture::~GdalErrorCapture()
{
    CPLPopErrorHandler();
}

void CPL_STDCALL GdalErrorCapture::keep(CPLErr kind, CPLErrorNum, const char* message)
{
    // GDAL calls a plain function, so the object comes back through the user data given when the
    // handler was pushed.
    auto* capture = static_cast<GdalErrorCapture*>(CPLGetErrorHandlerUserData());
    if (capture == nullptr || message == nullptr)
        return;
    if (kind == CE_Failure || kind == CE_Fatal) {
        if (capture->firstFailure.empty())
            capture->firstFailure = message;
    } else if (kind == CE_Warning) {
        capture->lastWarning = message;
    }
}

wxString GdalErrorCapture::reason() const
{
    return fromGdalText(!firstFailure.empty() ? firstFailure.c_str() : lastWarning.c_str());
}

void GdalErrorCapture::clear()
{
    firstFailure.clear();
    lastWarning.clear();
    CPLErrorReset();
}

} // namespace gis
