// GridSettings: the values of one batch job, as taken from the command
// line: the library's job settings and what only the batch tool knows.
#ifndef VELMORA_CLI_GRIDSETTINGS_H
#define VELMORA_CLI_GRIDSETTINGS_H

#include <string>

#include "velmora/Job.h"

struct GridSettings
{
    // File names and texts as the bytes given on the command line. Corners
    // left out default to the extent of the lines, one by one.
    velmora::GridSettings job;
    // Nothing but errors on standard error.
    bool quiet = false;
    // Where the diagnostic lines go: a file, "-" for standard output, or
    // nowhere when empty.
    std::string diagnostics;
};

#endif
