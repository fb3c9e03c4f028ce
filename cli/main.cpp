// velmora-grid: the batch form of the Velmora dialog. Reads a BNA contour
// file, interpolates the grid and writes it as a Surfer ASCII grid, without
// a display. See --help for the usage and the exit statuses.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#include <wx/init.h>

#include "cli/GridCommandLine.h"
#include "cli/GridExitCode.h"
#include "cli/GridJob.h"
#include "common/SystemPath.h"

namespace {

// A standard stream that was closed (">&-") keeps its number taken, by a
// file that cannot be written, so that no file the job opens gets it: the
// diagnostic lines would otherwise land in that file. Writing to it fails
// as writing to the closed stream would.
void keepStandardStreamsTaken()
{
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int placeholder = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (placeholder >= 0 && placeholder != stream) {
            ::dup2(placeholder, stream);
            ::close(placeholder);
        }
    }
}

void handleSignals()
{
    velmora::removeUnfinishedResultsOnSignals();
    // A reader that goes away (| head) makes the diagnostic lines fail with
    // an error, which the job reports, instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char** argv)
{
    // Numbers on the command line and in every output keep the point, so
    // LC_NUMERIC stays "C"; the character set is the user's.
    std::setlocale(LC_CTYPE, "");
    keepStandardStreamsTaken();
    handleSignals();

    // The toolkit gets the program's name only: it would convert every
    // argument through the locale's character set and warn that one it
    // cannot convert "will be ignored", while GridCommandLine takes them
    // byte for byte from argv below.
    char programName[] = "velmora-grid";
    char* toolkitArguments[] = {programName, nullptr};
    int toolkitArgumentCount = 1;
    const wxInitializer toolkit(toolkitArgumentCount, toolkitArguments);
    if (!toolkit.IsOk()) {
        std::cerr << "velmora-grid: the wxWidgets base library failed to start\n";
        return gridNotWritten;
    }
    // File names are taken and given back byte for byte: UTF-8 where they
    // are, and any other byte kept as it is, whatever the locale says.
    static FileNameConverter fileNames;
    wxConvFileName = &fileNames;

    GridCommandLine commandLine(argc, argv);
    switch (commandLine.parse()) {
    case GridCommandLine::Outcome::help:
        std::cout << systemText(commandLine.getUsage());
        return gridWritten;
    case GridCommandLine::Outcome::version:
        std::cout << systemText(GridCommandLine::getVersion()) << '\n';
        return gridWritten;
    case GridCommandLine::Outcome::usageError:
        std::cerr << "velmora-grid: " << systemText(commandLine.getError())
                  << "\nTry 'velmora-grid --help' for more information.\n";
        return gridBadUsage;
    case GridCommandLine::Outcome::run:
        break;
    }

    std::FILE* const progress = isatty(STDERR_FILENO) ? stderr : nullptr;
    GridJob job(commandLine.getSettings(), std::cout, std::cerr, progress);
    return job.run();
}
