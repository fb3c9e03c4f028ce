// GridSettings: the values of one batch job, as taken from the command line.
#ifndef VELMORA_CLI_GRIDSETTINGS_H
#define VELMORA_CLI_GRIDSETTINGS_H

#include <optional>

#include <wx/string.h>

#include "gis/GisJob.h"

struct GridSettings
{
    wxString inputFile;
    wxString resultFile;
    double rasterWidth = 0.0;
    // Corners left out default to the extent of the lines, one by one.
    std::optional<double> xLL;
    std::optional<double> yLL;
    std::optional<double> xUR;
    std::optional<double> yUR;
    bool quiet = false;
    // Formats, layers, coordinate system and preview beyond BNA and DSAA.
    GisJob::Options gis;
};

#endif
