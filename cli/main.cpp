// velmora-grid: the batch form of the Velmora dialog. Reads a BNA contour
// file, interpolates the grid and writes it as a Surfer ASCII grid, without
// a display. See --help for the usage and the exit statuses.
#include <clocale>
#include <cstdio>
#include <iostream>

#include <unistd.h>

#include <wx/init.h>

#include "cli/GridCommandLine.h"
#include "cli/GridExitCode.h"
#include "cli/GridJob.h"

int main(int argc, char** argv)
{
    // File names follow the user's character set; numbers on the command
    // line and in every output keep the point, so LC_NUMERIC stays "C".
    std::setlocale(LC_CTYPE, "");

    const wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
    {
        std::cerr << "velmora-grid: the wxWidgets base library failed to start\n";
        return gridNotWritten;
    }

    GridCommandLine commandLine(argc, argv);
    switch (commandLine.parse())
    {
    case GridCommandLine::Outcome::help:
        std::cout << commandLine.getUsage().ToStdString();
        return gridWritten;
    case GridCommandLine::Outcome::usageError:
        std::cerr << "velmora-grid: " << commandLine.getError().ToStdString()
                  << "\nTry 'velmora-grid --help' for more information.\n";
        return gridBadUsage;
    case GridCommandLine::Outcome::run:
        break;
    }

    std::FILE* const progress = isatty(STDERR_FILENO) ? stderr : nullptr;
    GridJob job(commandLine.getSettings(), std::cout, std::cerr, progress);
    return job.run();
}
