// GdalErrorCapture: while it lives, GDAL's messages on this thread are kept
// here instead of being printed, so that a failure reaches the user once,
// through the caller's own error text. Internal to velmora_gis.
#ifndef VELMORA_GIS_GDALERRORCAPTURE_H
#define VELMORA_GIS_GDALERRORCAPTURE_H

#include <string>

#include <cpl_error.h>
#include <wx/string.h>

namespace gis {

class GdalErrorCapture
{
public:
    GdalErrorCapture();
    ~GdalErrorCapture();
    GdalErrorCapture(const GdalErrorCapture&) = delete;
    GdalErrorCapture& operator=(const GdalErrorCapture&) = delete;

    // Whether GDAL reported a failure since construction (or clear()).
    bool failed() const { return !firstFailure.empty(); }
    // GDAL's reason: the first failure, which names the cause, while later
    // ones tend to repeat it in general terms; else the last warning.
    wxString reason() const;
    void clear();

private:
    static void CPL_STDCALL keep(CPLErr kind, CPLErrorNum number, const char* message);

    std::string firstFailure;
    std::string lastWarning;
};

} // namespace gis

#endif
