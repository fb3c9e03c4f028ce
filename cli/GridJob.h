// GridJob: one batch run of velmora-grid. Runs the same job as the dialog
// and translates its outcomes into messages on a stream and an exit status.
#ifndef VELMORA_CLI_GRIDJOB_H
#define VELMORA_CLI_GRIDJOB_H

#include <cstdio>
#include <iosfwd>

#include <wx/string.h>

#include "cli/GridExitCode.h"
#include "cli/GridSettings.h"
#include "gis/GisJob.h"
#include "interp/GridPipeline.h"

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
    // False when the input gives nothing to work with (already reported).
    bool readContours();
    // The raster asked for; corners left out are the extent of the lines.
    GridPipeline::RasterRequest rasterRequest() const;
    GridExitCode translate(const GridPipeline::RunReport& report,
                           const GridPipeline::RasterRequest& request);
    void reportSummary(double seconds);
    void report(const wxString& text);

    GridSettings settings;
    std::ostream& diagnostics;
    std::ostream& messages;
    std::FILE* progress;
    GridPipeline job;
    GisJob formats;
};

#endif
