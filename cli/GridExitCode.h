// GridExitCode: the exit statuses of velmora-grid, as --help lists them.
#ifndef VELMORA_CLI_GRIDEXITCODE_H
#define VELMORA_CLI_GRIDEXITCODE_H

enum GridExitCode : int
{
    gridWritten = 0,
    gridBadUsage = 2,              // bad options or values, or a raster the core refuses
    gridInputUnreadable = 3,       // input missing, unreadable, or without any BNA point
    gridNotWritten = 4,            // the result file could not be written
    gridDiagnosticsIncomplete = 5, // the grid was written, the diagnostic lines broke off
    gridNoHeight = 6,              // the grid was written, but no node got a height
    gridExtrasNotWritten = 7       // the grid was written, the preview or states raster not
};

#endif
