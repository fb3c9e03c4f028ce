/*
 * Checks how argument lists become grid settings, a request for help or the version, or a usage
 * error on one line. A test wraps its list in Arguments, builds a fresh GridCommandLine over that
 * argc and argv, calls parse() and then reads getSettings() or getError(). Many tests are tables
 * in which one argument list is one case, and parsed() shortens those that need just the outcome
 * and the error. The help is tested against the parser itself: optionsInHelp() reads the usage
 * text back into spellings and values, which are then given to parse().
 */
#include "cli/GridCommandLine.h"

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <wx/debug.h>

#include "VelmoraVersion.h"

namespace {

// Builds argv for the parser from a list of arguments after the program name.
class Arguments
{
public:
    // The program name goes in before any pointer is taken. Inserting at the front moves the
    // strings, and a short string keeps its characters inside the object, so pointers taken
    // earlier would no longer fit.
    explicit Arguments(std::vector<std::string> list) : storage(std::move(list))
    {
        storage.insert(storage.begin(), "velmora-grid");
        for (std::string& argument : storage)
            pointers.push_back(argument.data());
        // As for main(), argv ends with a null pointer. argc() counts the strings and so leaves it
        // out: the list {"--help"} gives an argc of 2 and three pointers.
        pointers.push_back(nullptr);
    }
    int argc() const { return int(storage.size()); }
    char** argv() { return pointers.data(); }

private:
    // Owns the characters that pointers refers to. Neither vector may change after the
    // constructor, and the object has to outlive the parser's use of argv.
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// A command line that must be refused. The program name is left out, since Arguments puts it in
// front.
struct ErrorCase
{
    std::vector<std::string> arguments;
    std::string expectedError; // a part of the error line
};

} // namespace

TEST(GridCommandLine, TakesParametersWidthCornersAndQuiet)
{
    // Mixes a value in the next argument with one after '='. The -5 after --xmin has to be taken
    // as its value although it starts like an option, the plus sign of +7 is allowed, and 1e3 is
    // read as 1000.
    Arguments arguments({"in.bna", "out.grd", "--width", "12.5", "--xmin", "-5", "--ymin=+7", "--xmax", "1e3",
                         "--ymax", "20", "--quiet"});
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
    // An assertion rather than an expectation: after a refused line the settings below would say
    // nothing, and the parser's own message tells why it was refused.
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();

    const GridSettings& settings = commandLine.getSettings();
    EXPECT_EQ(settings.job.input, "in.bna");
    EXPECT_EQ(settings.job.output, "out.grd");
    EXPECT_EQ(settings.job.cellSize, 12.5);
    EXPECT_EQ(settings.job.xMin, -5.0);
    EXPECT_EQ(settings.job.yMin, 7.0);
    EXPECT_EQ(settings.job.xMax, 1000.0);
    EXPECT_EQ(settings.job.yMax, 20.0);
    EXPECT_TRUE(settings.quiet);
}

TEST(GridCommandLine, TakesTheFormatsAndAWindowOfFourNumbers)
{
    // The four numbers of --window are column, row, columns and rows in that order, so 10 0 200
    // 150 starts at column 10, row 0 and is 200 wide and 150 high.
    Arguments arguments({"in.gpkg",   "out.tif",   "--width", "5",       "--window", "10",
                         "0",         "200",       "150",     "--layer", "contour",  "--height-field",
                         "ELEV",      "--format",  "GTiff",   "--type",  "float64",  "--srs",
                         "EPSG:2193", "--preview", "out.png"});
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();

    const GridSettings& settings = commandLine.getSettings();
    EXPECT_EQ(settings.job.output, "out.tif");
    EXPECT_EQ(settings.job.window.column, 10);
    EXPECT_EQ(settings.job.window.row, 0);
    EXPECT_EQ(settings.job.window.columns, 200);
    EXPECT_EQ(settings.job.window.rows, 150);
    EXPECT_EQ(settings.job.read.layer, "contour");
    EXPECT_EQ(settings.job.read.heightField, "ELEV");
    EXPECT_EQ(settings.job.format, "GTiff");
    EXPECT_TRUE(settings.job.dataType == velmora::DataType::float64);
    EXPECT_EQ(settings.job.coordinateSystem, "EPSG:2193");
    EXPECT_EQ(settings.job.preview, "out.png");
}

// GDAL's spellings, repeatable creation and configuration options, and
// the raster by its pixels.
TEST(GridCommandLine, TakesGdalSpellingsAndPixels)
{
    // The edges of -te come as xmin, ymin, xmax, ymax. 399994 is no multiple of 12 (its neighbours
    // are 399984 and 399996), yet the settings are expected to hold it unchanged: with -tap the
    // parser records the wish to align and leaves the edges as typed.
    Arguments arguments({"in.gpkg",
                         "out.tif",
                         "-te",
                         "399994",
                         "5099994",
                         "406006",
                         "5106006",
                         "-tr",
                         "12",
                         "12",
                         "-tap",
                         "-of",
                         "COG",
                         "-ot",
                         "UInt16",
                         "-co",
                         "COMPRESS=ZSTD",
                         "-co",
                         "LEVEL=9",
                         "-a_srs",
                         "EPSG:32633",
                         "-a_nodata",
                         "0",
                         "-l",
                         "contour",
                         "-zfield",
                         "ELEV",
                         "--config",
                         "GDAL_CACHEMAX",
                         "512",
                         "-q",
                         "--states",
                         "s.tif",
                         "--diagnostics",
                         "-"});
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();

    const GridSettings& settings = commandLine.getSettings();
    // Both optionals are asserted before they are dereferenced, the outer one first.
    ASSERT_TRUE(settings.job.pixels.has_value());
    ASSERT_TRUE(settings.job.pixels->edges.has_value());
    EXPECT_EQ(settings.job.pixels->edges->xMin, 399994);
    EXPECT_EQ(settings.job.pixels->edges->yMax, 5106006);
    EXPECT_EQ(settings.job.pixels->resolution, 12);
    EXPECT_TRUE(settings.job.pixels->alignToResolution);
    EXPECT_EQ(settings.job.format, "COG");
    EXPECT_TRUE(settings.job.dataType == velmora::DataType::uint16);
    // Each -co adds to the list, and the order of the command line is kept.
    EXPECT_EQ(settings.job.creationOptions, (std::vector<std::string>{"COMPRESS=ZSTD", "LEVEL=9"}));
    EXPECT_EQ(settings.job.coordinateSystem, "EPSG:32633");
    EXPECT_EQ(settings.job.noData, 0.0);
    EXPECT_EQ(settings.job.read.layer, "contour");
    EXPECT_EQ(settings.job.read.heightField, "ELEV");
    // --config takes two arguments, the key and its value, and they are stored as one pair.
    ASSERT_EQ(settings.job.gdalConfig.size(), 1u);
    EXPECT_EQ(settings.job.gdalConfig[0].first, "GDAL_CACHEMAX");
    EXPECT_EQ(settings.job.gdalConfig[0].second, "512");
    EXPECT_TRUE(settings.quiet);
    EXPECT_EQ(settings.job.states, "s.tif");
    EXPECT_EQ(settings.diagnostics, "-");
    // The edges of -te live in the pixels alone; they do not fill the corners that --xmin and its
    // companions set.
    EXPECT_FALSE(settings.job.xMin.has_value());
}

TEST(GridCommandLine, LeavesCornersThatAreNotGivenOpen)
{
    // Options stand before and after the two parameters, which shows that their place is free.
    // Three corners are left out, and an absent corner has to stay without a value, because 0 is a
    // coordinate a user may really mean.
    Arguments arguments({"--width", "10", "in.bna", "out.grd", "--ymax", "3"});
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();

    const GridSettings& settings = commandLine.getSettings();
    EXPECT_FALSE(settings.job.xMin.has_value());
    EXPECT_FALSE(settings.job.yMin.has_value());
    EXPECT_FALSE(settings.job.xMax.has_value());
    EXPECT_EQ(settings.job.yMax, 3.0);
    EXPECT_FALSE(settings.quiet);
}

TEST(GridCommandLine, RecognisesHelpInBothForms)
{
    // Neither INPUT, OUTPUT nor a width is given, so help has to be recognised before anything
    // required is missed.
    for (const char* option : {"--help", "-h"}) {
        Arguments arguments({option});
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        EXPECT_EQ(commandLine.parse(), GridCommandLine::Outcome::help) << option;
    }
}

// The boundary's source, layer and filter reach the job as typed: the
// filter is handed to GDAL as it is, quotes and all.
TEST(GridCommandLine, TakesTheBoundaryAsGdalGridSpellsIt)
{
    struct BoundaryCase
    {
        std::vector<std::string> options;
        velmora::BoundarySource expected;
    };
    // Expected values are in the order source, layer, filter. Without any option all three stay
    // empty. The polygon has blanks and commas but is one argument and must not be split, and the
    // doubled quote in O''Hara stays doubled. The last case uses two dashes and '=' for the same
    // options.
    const BoundaryCase cases[] = {
        {{}, {}},
        {{"-clipsrc", "hull"}, {"hull", {}, {}}},
        {{"-clipsrc", "POLYGON ((0 0, 1 0, 1 1, 0 0))"}, {"POLYGON ((0 0, 1 0, 1 1, 0 0))", {}, {}}},
        {{"-clipsrc", "land.gpkg", "-clipsrclayer", "coast", "-clipsrcwhere", "name = 'O''Hara'"},
         {"land.gpkg", "coast", "name = 'O''Hara'"}},
        {{"--clipsrc=a.shp", "--clipsrcwhere=id > 2"}, {"a.shp", {}, "id > 2"}},
    };
    for (const BoundaryCase& c : cases) {
        // Complete without a boundary, so that whatever differs between the cases comes from the
        // options added behind it.
        std::vector<std::string> list = {"in.bna", "out.grd", "--width", "10"};
        list.insert(list.end(), c.options.begin(), c.options.end());
        Arguments arguments(list);
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();
        const velmora::BoundarySource& clip = commandLine.getSettings().job.clip;
        EXPECT_EQ(clip.source, c.expected.source);
        EXPECT_EQ(clip.layer, c.expected.layer);
        EXPECT_EQ(clip.where, c.expected.where);
    }
}

TEST(GridCommandLine, RefusesBadUsageWithOneLineNamingTheCause)
{
    // Each list has one fault, or leaves out something required. A value that is present but bad
    // is reported under the option's long name, so -te with 0 0 1 x is named --te, while too few
    // values are reported as the option was spelled. An empty argument after --ymin counts as a
    // value and is refused as a number. A window needs at least one column: 0 0 0 5 is refused
    // although each part is a whole number.
    const std::vector<ErrorCase> cases = {
        {{"in.bna", "out.grd", "--width", "abc"}, "--width: 'abc' is not a number"},
        {{"in.bna", "out.grd", "--width", "10abc"}, "--width: '10abc' is not a number"},
        {{"in.bna", "out.grd", "--width", "10", "--xmax", "1,5"}, "--xmax: '1,5' is not a number"},
        {{"in.bna", "out.grd", "--width", "nan"}, "--width: 'nan' is not a number"},
        {{"in.bna", "out.grd", "--width", "10", "--ymin", ""}, "--ymin: '' is not a number"},
        {{"in.bna", "out.grd"}, "width"},
        {{"in.bna", "--width", "10"}, "'OUTPUT'"},
        {{"--width", "10"}, "'INPUT'"},
        {{"in.bna", "out.grd", "extra", "--width", "10"}, "extra"},
        {{"in.bna", "out.grd", "--width", "10", "--window", "0", "0", "0", "5"}, "--window: '0 0 0 5'"},
        {{"in.bna", "out.grd", "--width", "10", "--window", "0", "-1", "3", "5"}, "--window"},
        {{"in.bna", "out.grd", "--width", "10", "--window", "a", "0", "3", "5"}, "--window"},
        {{"in.bna", "out.grd", "--width", "10", "--type", "Byte"}, "--type: 'Byte'"},
        {{"in.bna", "out.grd", "--width", "10", "-te", "0", "0", "1"}, "-te"},
        {{"in.bna", "out.grd", "-te", "0", "0", "1", "x", "-tr", "1", "1"},
         "--te: '0 0 1 x' is not 4 numbers"},
        {{"in.bna", "out.grd", "-ts", "10", "0"}, "-ts"},
        {{"in.bna", "out.grd", "-tr", "1", "1", "-ts", "10", "10"}, "-tr and -ts"},
        {{"in.bna", "out.grd", "-tr", "1", "1", "--xmin", "5"}, "cannot both be given"},
        {{"in.bna", "out.grd", "--width", "10", "--colour", "red"}, "colour"},
        {{"in.bna", "out.grd", "--width"}, "width"},
        {{"in.bna", "out.grd", "--width", "10", "-clipsrc", ""}, "-clipsrc: the boundary is empty"},
        {{"in.bna", "out.grd", "--width", "10", "-clipsrclayer", "a"}, "give -clipsrc as well"},
        {{"in.bna", "out.grd", "--width", "10", "-clipsrcwhere", "id = 1"}, "give -clipsrc as well"},
        {{"in.bna", "out.grd", "--width", "10", "-clipsrc"}, "-clipsrc takes a value"},
    };
    for (const ErrorCase& errorCase : cases) {
        Arguments arguments(errorCase.arguments);
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        // An expectation, so that one wrong case does not hide those after it.
        EXPECT_EQ(commandLine.parse(), GridCommandLine::Outcome::usageError) << errorCase.expectedError;
        const std::string error = commandLine.getError().ToStdString();
        EXPECT_NE(error.find(errorCase.expectedError), std::string::npos) << error;
        // The whole message has to fit on one line, not just the part searched for above.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(GridCommandLine, ReadsNumbersWithThePointOnly)
{
    // The point is the decimal separator whatever the locale, so 1,5 gives no number instead of 1
    // or 1.5. Blanks in front, a doubled sign, hexadecimal and infinity are refused as well, and
    // so is 1e999, which no double can hold.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"12.5", 12.5},        {"-0.25", -0.25},        {"+3", 3.0},
        {"1e3", 1000.0},       {"745000.5", 745000.5},  {"1,5", std::nullopt},
        {"", std::nullopt},    {" 1", std::nullopt},    {"+-1", std::nullopt},
        {"inf", std::nullopt}, {"1e999", std::nullopt}, {"0x10", std::nullopt},
    };
    // Compares optionals: a refused text has to be empty, which is not the same as zero. The
    // expected numbers are all exact in binary, so no tolerance is needed.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GridCommandLine::toNumber(text), expected) << "'" << text << "'";
}

TEST(GridCommandLine, ReportsTheBuildVersionWithoutFilesOrWidth)
{
    // Asking for the version wins over missing files, over a width that is no number, even one
    // given earlier, and over a parameter too many.
    const std::vector<std::vector<std::string>> cases = {
        {"--version"},
        {"in.bna", "--version"},
        {"--width", "abc", "--version"},
        {"--version", "in.bna", "out.grd", "extra"},
    };
    for (const std::vector<std::string>& list : cases) {
        Arguments arguments(list);
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        EXPECT_EQ(commandLine.parse(), GridCommandLine::Outcome::version) << list.front();
    }

    // The program's name, a space and the version of the build, made of
    // numbers and points only.
    const std::string version = GridCommandLine::getVersion().ToStdString();
    EXPECT_EQ(version, std::string("velmora-grid ") + VELMORA_VERSION);
    // Takes what follows the first blank. Without a blank, find() gives npos, adding 1 wraps it to
    // 0 and the whole text is taken, which then fails the check for a leading digit.
    const std::string number = version.substr(version.find(' ') + 1);
    EXPECT_FALSE(number.empty());
    EXPECT_TRUE(number.front() >= '0' && number.front() <= '9') << version;
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << version;

    // The version option must also be known to somebody who only reads the help.
    Arguments help({"--help"});
    GridCommandLine commandLine(help.argc(), help.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::help);
    EXPECT_NE(commandLine.getUsage().find("--version"), wxString::npos);
}

namespace {

// Parses one list and returns the outcome. The parser and its arguments end with the call, so the
// error is copied out; it is replaced on success too, which keeps the text of an earlier call from
// lingering in a variable used again.
GridCommandLine::Outcome parsed(const std::vector<std::string>& list, std::string* error = nullptr)
{
    Arguments arguments(list);
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
    const GridCommandLine::Outcome outcome = commandLine.parse();
    if (error != nullptr)
        *error = commandLine.getError().utf8_string();
    return outcome;
}

// Counts the toolkit's assertions while it lives, in place of printing
// them with a call stack.
class CountedAsserts
{
public:
    // Setting a handler returns the one in force, which is kept for the destructor. The count
    // starts again from zero with each object.
    CountedAsserts() : previous(wxSetAssertHandler(&count)) { failed = 0; }
    // Puts the earlier handler back, also when a failed assertion leaves the test early.
    ~CountedAsserts() { wxSetAssertHandler(previous); }
    // A copy would have a destructor of its own and put the earlier handler back while the first
    // object is still counting.
    CountedAsserts(const CountedAsserts&) = delete;
    CountedAsserts& operator=(const CountedAsserts&) = delete;
    // Static because the toolkit takes a plain function as handler, which has no object to count
    // in. Objects that overlap would therefore share the count.
    static int failed;

private:
    static void count(const wxString&, int, const wxString&, const wxString&, const wxString&) { ++failed; }
    wxAssertHandler_t previous;
};
int CountedAsserts::failed = 0;

// What --help lists of each option: its spellings and its values.
struct HelpEntry
{
    // As typed, dashes included, but without the comma that separates them in the help.
    std::vector<std::string> spellings;
    // The placeholders, one for each argument the option takes, so the size is the number of
    // values: 2 for <KEY> <VALUE>.
    std::vector<std::string> values;
};

// Turns the usage text back into data. It relies on the layout of the help: an option's line
// begins with two blanks and a dash, and at least two blanks part the synopsis from the
// description.
std::vector<HelpEntry> optionsInHelp()
{
    Arguments help({"--help"});
    GridCommandLine commandLine(help.argc(), help.argv());
    EXPECT_EQ(commandLine.parse(), GridCommandLine::Outcome::help);
    std::istringstream usage(commandLine.getUsage().utf8_string());
    std::vector<HelpEntry> entries;
    for (std::string line; std::getline(usage, line);) {
        // Other lines, such as headings and continued descriptions, are passed over. For the rest,
        // the search for two blanks starts at position 2, behind the indent, or it would stop at
        // once. A line like "  -x, --long <a>  text" is cut to "  -x, --long <a>"; one without a
        // description is taken whole.
        if (!line.starts_with("  -"))
            continue;
        // The synopsis ends where two blanks lead to the description.
        std::istringstream synopsis(line.substr(0, line.find("  ", 2)));
        HelpEntry entry;
        for (std::string word; synopsis >> word;) {
            // Spellings come first. Once a value was seen, every later word is a value too, even
            // one that starts with a dash.
            if (word.starts_with('-') && entry.values.empty())
                entry.spellings.push_back(word.ends_with(',') ? word.substr(0, word.size() - 1) : word);
            else
                entry.values.push_back(word);
        }
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

// Whatever follows one or two dashes, if it spells no option it is refused,
// never passed over: on one line that shows it with its control characters
// and the bytes that are not UTF-8 escaped, and without a toolkit assertion.
TEST(GridCommandLine, RefusesEveryUnknownOptionWhateverItsBytes)
{
    // The near misses matter most: a long option cannot be shortened (--wid), takes two dashes
    // (-width is unknown) and minds its case. Short ones cannot be joined (-hq) or given a value
    // with '=' (-q=1). -5 outside an option's values is an unknown option and not a number. The é
    // is valid UTF-8 and is shown as it is, while the escape character and the stray bytes appear
    // as \x and two digits.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"--.onfig", "'--.onfig'"},
        {"--+", "'--+'"},
        {"--=5", "'--=5'"},
        {"--colour", "'--colour'"},
        {"--wid", "'--wid'"},
        {"-width", "'-width'"},
        {"---width", "'---width'"},
        {"--Width", "'--Width'"},
        {"-l=contours", "'-l=contours'"},
        {"-q=1", "'-q=1'"},
        {"-hq", "'-hq'"},
        {"-te=0", "'-te=0'"},
        {"-5", "'-5'"},
        {"--co\nx", "'--co\\nx'"},
        {"--\xfe\x80\x80\x80\x80\x80\x80", "'--\\xfe\\x80\\x80\\x80\\x80\\x80\\x80'"},
        {"-\xc3\xa9", "'-\xc3\xa9'"},
        {"-\x1b[31m", "'-\\x1b[31m'"},
    };
    // Every byte after one dash, two dashes, and two dashes with a value;
    // one dash and h, l or q spell options, one dash and a dash ends them.
    for (int byte = 1; byte < 256; ++byte) {
        // Starts at 1, since a zero byte would end the argument. The cast keeps the byte even
        // where char is signed and values above 127 turn negative.
        const std::string text(1, char(byte));
        if (text != "h" && text != "l" && text != "q" && text != "-")
            cases.emplace_back("-" + text, "unknown option");
        // No exception is needed here: --h, --l and --q are unknown, and two dashes with a third
        // make ---, which is no option either. Together the loop adds 251 + 255 + 255 cases to the
        // 17 above.
        cases.emplace_back("--" + text, "unknown option");
        cases.emplace_back("--" + text + "=5", "unknown option");
    }
    // Has to exist before the first parse and until the count is read; it needs a name, as a
    // temporary would be gone at the end of its statement.
    const CountedAsserts asserts;
    for (const auto& [option, expected] : cases) {
        std::string error;
        // The option comes last on a line that is otherwise complete, so nothing else can be the
        // reason for the refusal.
        EXPECT_EQ(parsed({"in.bna", "out.grd", "--width", "10", option}, &error),
                  GridCommandLine::Outcome::usageError)
            << option;
        EXPECT_NE(error.find("unknown option"), std::string::npos) << error;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // Read once for all cases, so a failure here does not tell which option set off the assertion.
    EXPECT_EQ(CountedAsserts::failed, 0);
}

// After --, every argument is INPUT or OUTPUT, byte for byte, even one that
// spells an option; -- given as an option's value is that value.
TEST(GridCommandLine, DoubleDashEndsTheOptionsForGood)
{
    // A list with the input, output and layer expected from it; an empty layer means that none was
    // given.
    struct Case
    {
        std::vector<std::string> arguments;
        std::string input;
        std::string output;
        std::string layer;
    };
    // With -- -- --config the first double dash ends the options and the second is already INPUT.
    // After --layer, however, -- is only the layer's name, so the options go on and --width behind
    // the files still counts. In the last case -q is the value of -l, and -te and -h are the two
    // files.
    const std::vector<Case> cases = {
        {{"--width", "10", "--", "-co", "-l"}, "-co", "-l", ""},
        {{"--width", "10", "in.bna", "--", "-tr"}, "in.bna", "-tr", ""},
        {{"--width", "10", "--", "--", "--config"}, "--", "--config", ""},
        {{"--width", "10", "--", "-", "--width=5"}, "-", "--width=5", ""},
        {{"--layer", "--", "in.bna", "out.grd", "--width", "10"}, "in.bna", "out.grd", "--"},
        {{"--width", "10", "-l", "-q", "--", "-te", "-h"}, "-te", "-h", "-q"},
    };
    for (const Case& c : cases) {
        Arguments arguments(c.arguments);
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();
        const GridSettings& settings = commandLine.getSettings();
        EXPECT_EQ(settings.job.input, c.input);
        EXPECT_EQ(settings.job.output, c.output);
        EXPECT_EQ(settings.job.read.layer, c.layer);
        // None of these may be touched: the file names above spell -co, --config, -tr and, as a
        // layer, -q, and reading one of them as an option would show up here.
        EXPECT_TRUE(settings.job.creationOptions.empty());
        EXPECT_TRUE(settings.job.gdalConfig.empty());
        EXPECT_FALSE(settings.job.pixels.has_value());
        EXPECT_FALSE(settings.quiet);
    }

    // Options after -- are parameters too many, not options.
    std::string error;
    // in.bna and out.grd fill both places, so -q is a third parameter.
    EXPECT_EQ(parsed({"--width", "10", "--", "in.bna", "out.grd", "-q"}, &error),
              GridCommandLine::Outcome::usageError);
    EXPECT_NE(error.find("unexpected parameter '-q'"), std::string::npos) << error;
}

// A number beyond the range of doubles is called what it is, for every
// option that takes numbers, and never "not a number".
TEST(GridCommandLine, NamesNumbersThatUnderflowOrOverflow)
{
    // The sign, the spelling and the form of the value make no difference: --ymax=-1e-400
    // underflows and is not rounded to zero. Where an option takes several numbers, the message
    // quotes just the one out of range: 1e999 and not 0 0 1 1e999. -a_nodata is reported under its
    // long name --nodata, and a whole number too large for --threads overflows as well.
    const std::vector<ErrorCase> cases = {
        {{"in.bna", "out.grd", "--width", "1e-400"}, "--width: '1e-400' underflows"},
        {{"in.bna", "out.grd", "--width", "1e400"}, "--width: '1e400' overflows"},
        {{"in.bna", "out.grd", "--width", "10", "--xmin", "-1e400"}, "--xmin: '-1e400' overflows"},
        {{"in.bna", "out.grd", "--width", "10", "--ymax=-1e-400"}, "--ymax: '-1e-400' underflows"},
        {{"in.bna", "out.grd", "--width", "10", "-a_nodata", "1e309"}, "--nodata: '1e309' overflows"},
        {{"in.bna", "out.grd", "--width", "10", "--max-distance", "1e-999"},
         "--max-distance: '1e-999' underflows"},
        {{"in.bna", "out.grd", "-te", "0", "0", "1", "1e999", "-tr", "1", "1"}, "--te: '1e999' overflows"},
        {{"in.bna", "out.grd", "-tr", "1e-400", "1e-400"}, "--tr: '1e-400' underflows"},
        {{"in.bna", "out.grd", "-ts", "1e400", "10"}, "--ts: '1e400' overflows"},
        {{"in.bna", "out.grd", "--width", "10", "--threads", "99999999999999999999"},
         "--threads: '99999999999999999999' overflows"},
    };
    for (const ErrorCase& errorCase : cases) {
        std::string error;
        EXPECT_EQ(parsed(errorCase.arguments, &error), GridCommandLine::Outcome::usageError);
        EXPECT_NE(error.find(errorCase.expectedError), std::string::npos) << error;
        // The expected part alone would not notice a message that names both faults.
        EXPECT_EQ(error.find("not a number"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(GridCommandLine, TellsUnderflowAndOverflowFromTextsThatAreNoNumber)
{
    using Fault = GridCommandLine::NumberFault;
    // The value decides, not the exponent alone. 0.00001e314 is 1e309 and lies above the largest
    // double, about 1.8e308; 0.0000001e-320 is 1e-327. 2e-324 is less than half the smallest
    // double, about 4.9e-324, and would round to zero. The exponents with twenty nines do not even
    // fit 64 bits, yet their sign still tells the fault. 1e400x is no number at all, whatever its
    // first part would do.
    const std::vector<std::pair<std::string, Fault>> faults = {
        {"1e-400", Fault::underflow},
        {"-1e-400", Fault::underflow},
        {"+2e-324", Fault::underflow},
        {"0.0000001e-320", Fault::underflow},
        {"1e-99999999999999999999", Fault::underflow},
        {"1e400", Fault::overflow},
        {"-1.8e308", Fault::overflow},
        {"123456789012345678901234567890e300", Fault::overflow},
        {"0.00001e314", Fault::overflow},
        {"1e99999999999999999999", Fault::overflow},
        {"abc", Fault::notANumber},
        {"", Fault::notANumber},
        {"inf", Fault::notANumber},
        {"nan", Fault::notANumber},
        {"1e400x", Fault::notANumber},
        {"1,5", Fault::notANumber},
    };
    for (const auto& [text, fault] : faults) {
        const std::variant<double, Fault> number = GridCommandLine::readNumber(text);
        // Asserted first, because std::get throws when the variant holds the number instead.
        ASSERT_TRUE(std::holds_alternative<Fault>(number)) << "'" << text << "'";
        EXPECT_EQ(std::get<Fault>(number), fault) << "'" << text << "'";
        // toNumber() has to refuse the same texts, but its empty result does not say which fault
        // it was.
        EXPECT_FALSE(GridCommandLine::toNumber(text).has_value()) << "'" << text << "'";
    }
    // Near the ends of the range, but inside it.
    for (const std::string text : {"1e-310", "4e-324", "0e-999", "1.7976931348623157e308"}) {
        // Very small numbers that keep fewer digits still count: 4e-324 rounds up to the smallest
        // double, where 2e-324 above underflows. 0e-999 is exactly zero, so nothing is lost and it
        // is no underflow.
        const std::variant<double, Fault> number = GridCommandLine::readNumber(text);
        ASSERT_TRUE(std::holds_alternative<double>(number)) << text;
        EXPECT_EQ(std::get<double>(number), GridCommandLine::toNumber(text)) << text;
    }
}

// Every file name and text reaches the settings as the bytes given, valid
// UTF-8 or not, after the option, after its '=' or as INPUT and OUTPUT.
TEST(GridCommandLine, TakesFileNamesAndTextsByteForByte)
{
    // Covers valid UTF-8, bytes that are no UTF-8, a blank, the separators '=' and ':', names that
    // look like options, and control characters with a line break. With a=b:c the argument
    // --states=a=b:c must be split at its first '=' only.
    const std::string names[] = {
        "h\xc3\xb6he.bna",
        "\xfe\x80\x80\x80\x80\x80\x80",
        "latin1-h\xf6he",
        "with blank",
        "a=b:c",
        "-dash",
        "--",
        "\x01\x7f\nline",
    };
    // One place where a name can be given, together with the way to read it back from the
    // settings.
    struct Place
    {
        std::vector<std::string> arguments; // "@" stands for the name
        std::function<std::string(const GridSettings&)> setting;
    };
    // The first two use -- because the names -dash and -- would otherwise be taken for options.
    // Behind an option that takes a value they need no such help.
    const std::vector<Place> places = {
        {{"--", "@", "out.grd"}, [](const GridSettings& s) { return s.job.input; }},
        {{"--", "in.bna", "@"}, [](const GridSettings& s) { return s.job.output; }},
        {{"--preview", "@"}, [](const GridSettings& s) { return s.job.preview; }},
        {{"--states=@"}, [](const GridSettings& s) { return s.job.states; }},
        {{"--diagnostics", "@"}, [](const GridSettings& s) { return s.diagnostics; }},
        {{"-l", "@"}, [](const GridSettings& s) { return s.job.read.layer; }},
        {{"--layer=@"}, [](const GridSettings& s) { return s.job.read.layer; }},
        {{"-zfield", "@"}, [](const GridSettings& s) { return s.job.read.heightField; }},
        {{"-of", "@"}, [](const GridSettings& s) { return s.job.format; }},
        {{"-a_srs", "@"}, [](const GridSettings& s) { return s.job.coordinateSystem; }},
        {{"-t_srs", "@"}, [](const GridSettings& s) { return s.job.targetCoordinateSystem; }},
        {{"-s_srs", "@"}, [](const GridSettings& s) { return s.job.sourceCoordinateSystem; }},
        {{"-co", "@"}, [](const GridSettings& s) { return s.job.creationOptions.at(0); }},
        {{"--config", "@", "v"}, [](const GridSettings& s) { return s.job.gdalConfig.at(0).first; }},
        {{"--config", "K", "@"}, [](const GridSettings& s) { return s.job.gdalConfig.at(0).second; }},
    };
    // Every name is tried in every place: 8 names in 15 places make 120 command lines.
    for (const std::string& name : names)
        for (const Place& place : places) {
            std::vector<std::string> list = {"--width", "10"};
            // Taken by value, since the placeholder is replaced in it and the table serves the
            // next name too.
            for (std::string argument : place.arguments) {
                // Replaces one placeholder in an argument, wherever it stands, so that --states=@
                // works like a lone @.
                if (const size_t at = argument.find('@'); at != std::string::npos)
                    argument.replace(at, 1, name);
                list.push_back(argument);
            }
            // The first argument of the place is list[2]. If it is --, the place brings both files
            // itself; otherwise they are added. --states=@ makes a list of three, which the size
            // check sends straight to the insertion.
            if (list.size() < 4 || list[2] != "--")
                list.insert(list.end(), {"in.bna", "out.grd"});
            Arguments arguments(list);
            GridCommandLine commandLine(arguments.argc(), arguments.argv());
            // Any text is accepted at this stage, even a format or coordinate system that cannot
            // exist or a creation option without '='. The parser hands them on and does not judge
            // them.
            ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run)
                << place.arguments.front() << ": " << commandLine.getError();
            EXPECT_TRUE(place.setting(commandLine.getSettings()) == name)
                << place.arguments.front() << " took '" << place.setting(commandLine.getSettings()) << "'";
        }
}

// Each option takes the values its help names, in each of its spellings,
// and a value fewer is refused with the count; GDAL's spellings are there
// with the values GDAL's tools name.
TEST(GridCommandLine, HelpShowsEverySpellingWithTheValuesItTakes)
{
    const std::vector<HelpEntry> entries = optionsInHelp();
    // Guards the loop: if the layout of the help changed and no line were recognised, there would
    // be nothing to check and the test would pass.
    ASSERT_GT(entries.size(), 20u);
    std::map<std::string, std::string> valuesBySpelling;
    for (const HelpEntry& entry : entries) {
        ASSERT_FALSE(entry.spellings.empty());
        // The placeholders joined by single blanks, the form in which the table further down gives
        // them.
        std::string shown;
        for (const std::string& value : entry.values)
            shown += (shown.empty() ? "" : " ") + value;
        for (const std::string& spelling : entry.spellings) {
            SCOPED_TRACE(spelling + " " + shown);
            valuesBySpelling[spelling] = shown;
            // The spelling goes last, so that a missing value is really missing; with anything
            // behind it, the option would take that as its value.
            std::vector<std::string> list = {"in.bna", "out.grd", "--width", "10", spelling};
            // Each value is a 1, which may well be wrong for the option. The outcome is therefore
            // not looked at, only that the message complains neither about the spelling nor about
            // the number of values.
            list.insert(list.end(), entry.values.size(), "1");
            std::string error;
            parsed(list, &error);
            EXPECT_EQ(error.find("unknown option"), std::string::npos) << error;
            EXPECT_EQ(error.find(" takes "), std::string::npos) << error;

            // Takes away the last value: -te 1 1 1 1 becomes -te 1 1 1. For an option without
            // values this removes the option itself, and a long one is put back with a value too
            // many, as in --quiet=1.
            list.pop_back();
            if (entry.values.empty() && spelling.starts_with("--"))
                list.push_back(spelling + "=1");
            // A one-dash option without values cannot be tested this way: a form like -q=1 is an
            // unknown option, not one with too many values.
            if (entry.values.empty() && !spelling.starts_with("--"))
                continue;
            EXPECT_EQ(parsed(list, &error), GridCommandLine::Outcome::usageError);
            EXPECT_NE(error.find(spelling + " takes "), std::string::npos) << error;
        }
    }
    // Written out here instead of taken from the help, so that a spelling dropped from the help,
    // or listed with other values, is noticed.
    const std::vector<std::pair<std::string, std::string>> gdal = {
        {"-te", "<xmin> <ymin> <xmax> <ymax>"},
        {"-tr", "<xres> <yres>"},
        {"-ts", "<width> <height>"},
        {"-txe", "<xmin> <xmax>"},
        {"-tye", "<ymin> <ymax>"},
        {"-outsize", "<width> <height>"},
        {"-tap", ""},
        {"-co", "<NAME>=<VALUE>"},
        {"--config", "<KEY> <VALUE>"},
        {"-of", "<format>"},
        {"-ot", "<type>"},
        {"-a_srs", "<srs_def>"},
        {"-t_srs", "<srs_def>"},
        {"-s_srs", "<srs_def>"},
        {"-a_nodata", "<value>"},
        {"-l", "<layer>"},
        {"-zfield", "<field>"},
        {"-q", ""},
    };
    for (const auto& [spelling, values] : gdal) {
        // Has to come before the lookup by [], which would add a missing spelling with an empty
        // text, and that equals what -tap and -q expect.
        ASSERT_TRUE(valuesBySpelling.contains(spelling)) << spelling;
        EXPECT_EQ(valuesBySpelling[spelling], values) << spelling;
    }
}

// Faults of the form: each on one line, the value quoted with its control
// characters escaped, naming the option as it was spelled.
TEST(GridCommandLine, RefusesMisformedOptionsWithOneLine)
{
    // An argument that ends in '=' gives an empty value, which is a bad number and not a missing
    // one. A value after '=' is split at blanks for options that take several, so --te=0 0 1 has
    // three of its four. An unknown option before --help is still an error, unlike a bad width
    // before --version. With no arguments at all, the missing INPUT is what gets named.
    const std::vector<ErrorCase> cases = {
        {{"in.bna", "out.grd", "--width", "1\n2"}, "--width: '1\\n2' is not a number"},
        {{"in.bna", "out.grd", "--width", "10", "--quiet=1"}, "--quiet takes no value"},
        {{"in.bna", "out.grd", "--width", "10", "--tap=yes"}, "--tap takes no value"},
        {{"in.bna", "out.grd", "--width", "10", "-co"}, "-co takes a value: -co <NAME>=<VALUE>"},
        {{"in.bna", "out.grd", "--width", "10", "--config", "GDAL_CACHEMAX"}, "--config takes 2 values"},
        {{"in.bna", "out.grd", "--width", "10", "--config=GDAL_CACHEMAX"}, "--config takes 2 values"},
        {{"in.bna", "out.grd", "-tr", "10"}, "-tr takes 2 values: -tr <xres> <yres>"},
        {{"in.bna", "out.grd", "--te=0 0 1", "-tr", "1", "1"}, "--te takes 4 values"},
        {{"in.bna", "out.grd", "--width", "10", "--threads", "4.5"},
         "--threads: '4.5' is not a whole number"},
        {{"in.bna", "out.grd", "--width", "10", "--xmax="}, "--xmax: '' is not a number"},
        {{"in.bna", "out.grd", "one\ttoo many", "--width", "10"}, "unexpected parameter 'one\\ttoo many'"},
        {{}, "'INPUT'"},
        {{"--bogus", "--help"}, "'--bogus'"},
    };
    for (const ErrorCase& errorCase : cases) {
        std::string error;
        EXPECT_EQ(parsed(errorCase.arguments, &error), GridCommandLine::Outcome::usageError)
            << errorCase.expectedError;
        EXPECT_NE(error.find(errorCase.expectedError), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Values taken as the option's next arguments whatever they look like, a
// long option's value after '=' (several in one argument, separated by
// blanks), the last of an option given twice, -co and --config each time.
TEST(GridCommandLine, TakesValuesInEveryFormTheyCameInBefore)
{
    // The second -tr replaces the first, so 10 is left. --window takes +1 2 3 4 as column 1, row
    // 2, 3 columns and 4 rows. --quiet after --layer is the layer's name and --v the value of K1.
    // The name --srs is also ended by a colon, and only the first one counts, which leaves
    // EPSG:2193 whole. K2 gets an empty value, and the blank before the 4 of --threads is allowed,
    // although toNumber() refuses one.
    Arguments arguments({"in.bna",    "out.grd", "--te=0 0 100 200", "-tr", "5",   "5",         "-tr",
                         "10",        "10",      "--window",         "+1",  "2",   "3",         "4",
                         "--layer",   "--quiet", "--srs:EPSG:2193",  "-co", "A=1", "--co=B=2",  "--config",
                         "K1",        "--v",     "--config",         "K2",  "",    "-a_nodata", "-5",
                         "--threads", " 4"});
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();
    const velmora::GridSettings& job = commandLine.getSettings().job;
    ASSERT_TRUE(job.pixels.has_value());
    ASSERT_TRUE(job.pixels->edges.has_value());
    EXPECT_EQ(job.pixels->edges->yMax, 200.0);
    EXPECT_EQ(job.pixels->resolution, 10.0);
    EXPECT_EQ(job.window.column, 1);
    EXPECT_EQ(job.window.rows, 4);
    EXPECT_EQ(job.read.layer, "--quiet");
    // Shows that --quiet was used up as the layer and was not read a second time as an option.
    EXPECT_FALSE(commandLine.getSettings().quiet);
    EXPECT_EQ(job.coordinateSystem, "EPSG:2193");
    EXPECT_EQ(job.creationOptions, (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_EQ(job.gdalConfig, (std::vector<std::pair<std::string, std::string>>{{"K1", "--v"}, {"K2", ""}}));
    EXPECT_EQ(job.noData, -5.0);
    EXPECT_EQ(job.threads, 4);
}

// The pixels in every spelling GDAL's tools have: -te or gdal_grid's -txe
// and -tye, -tr square or not, -ts or gdal_grid's -outsize; --like names
// the raster whose pixels to take.
TEST(GridCommandLine, TakesThePixelsInGdalsSpellings)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> pixels;
        velmora::Extent edges;
        // resolutionY stays 0 when both numbers of -tr are equal, and both are 0 when the size is
        // given in pixels.
        double resolution, resolutionY;
        // Set by -ts or -outsize alone; 0 after -tr.
        int32_t columns, rows;
    };
    // All five describe the edges 0, 10, 300, 200. -te gives them corner by corner, while -txe and
    // -tye give a pair for each axis, in either order. Nothing is worked out from them: 300 units
    // at a resolution of 5 would be 60 columns, but the first case expects 0 columns, as none were
    // typed.
    const Case cases[] = {
        {"-te -tr square", {"-te", "0", "10", "300", "200", "-tr", "5", "5"}, {0, 10, 300, 200}, 5, 0, 0, 0},
        {"-te -tr 30 by 20",
         {"-te", "0", "10", "300", "200", "-tr", "30", "20"},
         {0, 10, 300, 200},
         30,
         20,
         0,
         0},
        {"-txe -tye -tr",
         {"-txe", "0", "300", "-tye", "10", "200", "-tr", "30", "20"},
         {0, 10, 300, 200},
         30,
         20,
         0,
         0},
        {"-te -ts", {"-te", "0", "10", "300", "200", "-ts", "60", "19"}, {0, 10, 300, 200}, 0, 0, 60, 19},
        {"-txe -tye -outsize",
         {"-tye", "10", "200", "-txe", "0", "300", "-outsize", "60", "19"},
         {0, 10, 300, 200},
         0,
         0,
         60,
         19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no --width here, since the pixels take its place.
        std::vector<std::string> words = {"in.bna", "out.grd"};
        words.insert(words.end(), c.pixels.begin(), c.pixels.end());
        Arguments arguments(words);
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();
        const velmora::GridSettings& job = commandLine.getSettings().job;
        ASSERT_TRUE(job.pixels.has_value());
        ASSERT_TRUE(job.pixels->edges.has_value());
        EXPECT_EQ(job.pixels->edges->xMin, c.edges.xMin);
        EXPECT_EQ(job.pixels->edges->yMin, c.edges.yMin);
        EXPECT_EQ(job.pixels->edges->xMax, c.edges.xMax);
        EXPECT_EQ(job.pixels->edges->yMax, c.edges.yMax);
        EXPECT_EQ(job.pixels->resolution, c.resolution);
        EXPECT_EQ(job.pixels->resolutionY, c.resolutionY);
        EXPECT_EQ(job.pixels->columns, c.columns);
        EXPECT_EQ(job.pixels->rows, c.rows);
        EXPECT_TRUE(job.pixelsLike.empty());
    }
    // --like also does without a width. It leaves the pixels unset and keeps the raster's name, so
    // a job has one or the other.
    Arguments like({"in.bna", "out.tif", "--like", "dem.tif"});
    GridCommandLine commandLine(like.argc(), like.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();
    EXPECT_EQ(commandLine.getSettings().job.pixelsLike, "dem.tif");
    EXPECT_FALSE(commandLine.getSettings().job.pixels.has_value());
}
