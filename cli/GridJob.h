// GridJob: one batch run of velmora-grid. Drives the core classes with the
// same calls, in the same order, as the dialog's input selection and Run
// button, so that both write the same grid file for the same values; it
// reports through streams instead of message boxes.
#ifndef VELMORA_CLI_GRIDJOB_H
#define VELMORA_CLI_GRIDJOB_H

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <vector>

#include <wx/string.h>

#include "cli/GridExitCode.h"
#include "cli/GridSettings.h"

class sel_attrib_points;

class GridJob
{
public:
    // diagnostics receives one line per node (unless settings.quiet) and
    // messages the warnings, errors and the closing summary; progress, when
    // not null, is the terminal the progress bar is drawn on. None is owned.
    GridJob(GridSettings settings, std::ostream& diagnostics, std::ostream& messages,
            std::FILE* progress);

    GridExitCode run();

private:
    // The steps of the dialog's input selection; false when the input
    // gives nothing to work with (the reason is already reported).
    bool readLines();
    // The raster steps of the Run button; false when the raster is refused.
    bool makeRaster();
    // Refuses early a result path that cannot be written at all, so that a
    // long interpolation is not wasted.
    bool checkResultPath();
    void interpolate(sel_attrib_points& interpolator);
    void reportSummary(const sel_attrib_points& interpolator, double seconds);
    void report(const wxString& text);

    GridSettings settings;
    std::ostream& diagnostics;
    std::ostream& messages;
    std::FILE* progress;

    // What the dialog keeps between the input selection and a run.
    double maxX = 0.0;
    double maxY = 0.0;
    double minX = 0.0;
    double minY = 0.0;
    double altiDistance = 0.0;
    int32_t nSegments = 0;
    std::vector<int32_t> segHeightIndex;
    std::vector<double> segHeight;
    std::vector<double> segX1;
    std::vector<double> segY1;
    std::vector<double> segX2;
    std::vector<double> segY2;
    double cellSize = 0.0;
    int32_t nRasterPoints = 0;
    std::vector<double> rasterX;
    std::vector<double> rasterY;
};

#endif
