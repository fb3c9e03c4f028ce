// GridCommandLine: the command line of velmora-grid. Wraps the toolkit's
// parser and turns the numeric options into doubles with the point as
// decimal separator, whatever the user's locale.
//
// Needs an initialised toolkit (wxInitializer) while parse() runs.
#ifndef VELMORA_CLI_GRIDCOMMANDLINE_H
#define VELMORA_CLI_GRIDCOMMANDLINE_H

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include <wx/cmdline.h>
#include <wx/string.h>

#include "cli/GridSettings.h"

class GridCommandLine
{
public:
    enum class Outcome
    {
        run,         // getSettings() holds a complete job
        help,        // --help was given; print getUsage()
        version,     // --version was given; print getVersion()
        usageError   // getError() says what is wrong
    };

    // argv is read, not kept.
    GridCommandLine(int argc, char** argv);

    Outcome parse();

    const GridSettings& getSettings() const { return settings; }
    const wxString& getError() const { return error; }
    wxString getUsage() const;
    // "velmora-grid <version>", the version set in the build.
    static wxString getVersion();

    // Reads a whole option value as a finite double with the point as
    // decimal separator; nothing but the number (and one leading '+') is
    // allowed. Returns nothing when the text is not such a number.
    static std::optional<double> toNumber(std::string_view text);

private:
    void describeOptions();
    void takeText(const wxString& option, std::string& target);
    bool takeNumber(const wxString& option, double& target);
    bool takeCorner(const wxString& option, std::optional<double>& target);
    bool takeCellType();
    bool takeWindow();
    bool takeSearch();
    bool takeNumbers(const wxString& option, std::vector<double>& numbers, size_t count);
    bool takePixels();

    wxCmdLineParser parser;
    std::vector<std::string> creationOptions;
    std::vector<std::pair<std::string, std::string>> configOptions;
    GridSettings settings;
    wxString error;
};

#endif
