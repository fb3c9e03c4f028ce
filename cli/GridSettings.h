// GridSettings: the values of one batch job, as taken from the command line.
#ifndef VELMORA_CLI_GRIDSETTINGS_H
#define VELMORA_CLI_GRIDSETTINGS_H

#include <cstdint>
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
    // A window of the raster: first column, first row (0 the southern
    // one), columns and rows; columns 0 for the whole raster.
    int32_t windowColumn = 0;
    int32_t windowRow = 0;
    int32_t windowColumns = 0;
    int32_t windowRows = 0;
    // Formats, layers, coordinate system and preview beyond BNA and DSAA.
    GisJob::Options gis;
};

#endif
