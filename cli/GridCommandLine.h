// GridCommandLine: the command line of velmora-grid. Reads the options in
// their long spelling (--format) and in GDAL's (-of), each with as many
// values as it takes (-te xmin ymin xmax ymax), takes every file name and
// text byte for byte, and turns the numeric options into doubles with the
// point as decimal separator, whatever the user's locale.
#ifndef VELMORA_CLI_GRIDCOMMANDLINE_H
#define VELMORA_CLI_GRIDCOMMANDLINE_H

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <wx/string.h>

#include "cli/GridSettings.h"

class GridCommandLine
{
public:
    enum class Outcome
    {
        run,       // getSettings() holds a complete job
        help,      // --help was given; print getUsage()
        version,   // --version was given; print getVersion()
        usageError // getError() says what is wrong, on one line
    };

    // Why a text is not a number that toNumber() takes.
    enum class NumberFault
    {
        notANumber, // no number, something more than one, or not finite
        overflow,   // a number beyond the largest double
        underflow   // a number other than 0 but closer to 0 than any double
    };

    // argv is copied; argv[0], the program's name, is not read.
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
    // toNumber(), with the reason when the text is refused.
    static std::variant<double, NumberFault> readNumber(std::string_view text);

private:
    // The values of each time an option was given, by its long name.
    using Occurrences = std::vector<std::vector<std::string>>;

    Outcome readArguments();
    bool takeOperand(const std::string& argument);
    bool given(std::string_view option) const { return occurrences.contains(option); }
    const Occurrences& occurrencesOf(std::string_view option) const;
    std::string lastText(std::string_view option) const;

    void takeText(std::string_view option, std::string& target);
    bool takeNumber(std::string_view option, double& target);
    bool takeCorner(std::string_view option, std::optional<double>& target);
    bool takeBoundary();
    bool takeCellType();
    bool takeWindow();
    bool takeSearch();
    bool takeNumbers(std::string_view option, std::vector<double>& numbers, size_t count);
    bool takePixels();
    bool takeEdges(velmora::PixelGrid& pixels);
    bool takeResolution(velmora::PixelGrid& pixels);
    bool takeSize(velmora::PixelGrid& pixels);
    bool checkPixels(const velmora::PixelGrid& pixels);
    bool fail(const std::string& message);

    std::vector<std::string> arguments;
    std::map<std::string_view, Occurrences, std::less<>> occurrences;
    std::vector<std::string> operands;
    GridSettings settings;
    wxString error;
};

#endif
