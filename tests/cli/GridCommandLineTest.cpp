/*
 * Checks how the grid tool's command line is turned into settings, without needing the files it
 * names. Each parsing test wraps its words in Arguments, hands argc and argv to a GridCommandLine,
 * calls parse() and compares the outcome: run, help, version or usageError. Settings are read only
 * after a run outcome, and the error text is checked after a usage error. Number reading is also
 * tested directly through the static toNumber(). The Arguments object has to stay alive as long as
 * the parser, which is given pointers into its strings.
 */
#include "cli/GridCommandLine.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VelmoraVersion.h"

namespace
{

// Builds argv for the parser from a list of arguments after the program name.
class Arguments
{
public:
    explicit Arguments(std::vector<std::string> list) : storage(std::move(list))
    {
        // The program name goes in before any pointer is taken: it fills argv[0], and inserting it
        // later would move the strings the pointers refer to.
        storage.insert(storage.begin(), "velmora-grid");
        for (std::string& argument : storage)
            pointers.push_back(argument.data());
        // C promises a null pointer after the last argument; argc() counts storage and so leaves
        // it out.
        pointers.push_back(nullptr);
    }
    int argc() const { return int(storage.size()); }
    char** argv() { return pointers.data(); }

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

struct ErrorCase
{
    std::vector<std::string> arguments;
    std::string expectedError;  // a part of the error line
};

} // namespace

TEST(GridCommandLine, TakesParametersWidthCornersAndQuiet)
{
    // Mixes the two ways to give a value, --xmin -5 and --ymin=+7. The -5 must be taken as the
    // value of --xmin and not as an option.
    Arguments arguments({"in.bna", "out.grd", "--width", "12.5", "--xmin", "-5", "--ymin=+7",
                         "--xmax", "1e3", "--ymax", "20", "--quiet"});
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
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
    // The window is column, row, columns, rows: 10 0 200 150 starts at column 10, row 0 and is 200
    // wide and 150 high.
    Arguments arguments({"in.gpkg", "out.tif", "--width", "5", "--window", "10", "0", "200", "150",
                         "--layer", "contour", "--height-field", "ELEV", "--format", "GTiff",
                         "--type", "float64", "--srs", "EPSG:2193", "--preview", "out.png"});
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
    // The type's name may be in lower case, as here, or spelled as GDAL does, like UInt16 in the
    // next test.
    EXPECT_TRUE(settings.job.dataType == velmora::DataType::float64);
    EXPECT_EQ(settings.job.coordinateSystem, "EPSG:2193");
    EXPECT_EQ(settings.job.preview, "out.png");
}

// GDAL's spellings, repeatable creation and configuration options, and
// the raster by its pixels.
TEST(GridCommandLine, TakesGdalSpellingsAndPixels)
{
    // -te takes xmin ymin xmax ymax, --config takes a name and a value, and -co adds one option
    // each time it is given.
    Arguments arguments({"in.gpkg", "out.tif", "-te", "399994", "5099994", "406006", "5106006", "-tr",
                         "12", "12", "-tap", "-of", "COG", "-ot", "UInt16", "-co", "COMPRESS=ZSTD", "-co",
                         "LEVEL=9", "-a_srs", "EPSG:32633", "-a_nodata", "0", "-l", "contour", "-zfield",
                         "ELEV", "--config", "GDAL_CACHEMAX", "512", "-q", "--states", "s.tif",
                         "--diagnostics", "-"});
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();

    const GridSettings& settings = commandLine.getSettings();
    ASSERT_TRUE(settings.job.pixels.has_value());
    ASSERT_TRUE(settings.job.pixels->edges.has_value());
    EXPECT_EQ(settings.job.pixels->edges->xMin, 399994);
    EXPECT_EQ(settings.job.pixels->edges->yMax, 5106006);
    // -tr gives a width and a height; the settings keep a single resolution, as the pixels are
    // square.
    EXPECT_EQ(settings.job.pixels->resolution, 12);
    EXPECT_TRUE(settings.job.pixels->alignToResolution);
    EXPECT_EQ(settings.job.format, "COG");
    EXPECT_TRUE(settings.job.dataType == velmora::DataType::uint16);
    EXPECT_EQ(settings.job.creationOptions, (std::vector<std::string>{"COMPRESS=ZSTD", "LEVEL=9"}));
    EXPECT_EQ(settings.job.coordinateSystem, "EPSG:32633");
    EXPECT_EQ(settings.job.noData, 0.0);
    EXPECT_EQ(settings.job.read.layer, "contour");
    EXPECT_EQ(settings.job.read.heightField, "ELEV");
    ASSERT_EQ(settings.job.gdalConfig.size(), 1u);
    EXPECT_EQ(settings.job.gdalConfig[0].first, "GDAL_CACHEMAX");
    EXPECT_EQ(settings.job.gdalConfig[0].second, "512");
    EXPECT_TRUE(settings.quiet);
    EXPECT_EQ(settings.job.states, "s.tif");
    EXPECT_EQ(settings.diagnostics, "-");
    // The edges of -te are kept apart from the node corners, which stay unset.
    EXPECT_FALSE(settings.job.xMin.has_value());
}

TEST(GridCommandLine, LeavesCornersThatAreNotGivenOpen)
{
    Arguments arguments({"--width", "10", "in.bna", "out.grd", "--ymax", "3"});
    GridCommandLine commandLine(arguments.argc(), arguments.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::run) << commandLine.getError();

    const GridSettings& settings = commandLine.getSettings();
    // Unset and not zero: the run takes a missing corner from the extent of the contour lines, and
    // 0 would be a real coordinate.
    EXPECT_FALSE(settings.job.xMin.has_value());
    EXPECT_FALSE(settings.job.yMin.has_value());
    EXPECT_FALSE(settings.job.xMax.has_value());
    EXPECT_EQ(settings.job.yMax, 3.0);
    EXPECT_FALSE(settings.quiet);
}

TEST(GridCommandLine, RecognisesHelpInBothForms)
{
    for (const char* option : {"--help", "-h"})
    {
        // Help is asked for without input, output or width, and their absence must not turn it
        // into a usage error.
        Arguments arguments({option});
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        EXPECT_EQ(commandLine.parse(), GridCommandLine::Outcome::help) << option;
    }
}

TEST(GridCommandLine, RefusesBadUsageWithOneLineNamingTheCause)
{
    // A number must be used up to its last character, so 10abc and 1,5 are refused. A wrong value
    // among several is shown with its neighbours, as in '0 0 1 x'. A window of no columns or with
    // a negative row is refused. Sizes by -tr exclude both -ts and the --xmin corner.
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
        {{"in.bna", "out.grd", "-te", "0", "0", "1", "x", "-tr", "1", "1"}, "--te: '0 0 1 x' is not 4 numbers"},
        {{"in.bna", "out.grd", "-ts", "10", "0"}, "-ts"},
        {{"in.bna", "out.grd", "-tr", "1", "1", "-ts", "10", "10"}, "-tr and -ts"},
        {{"in.bna", "out.grd", "-tr", "1", "1", "--xmin", "5"}, "cannot both be given"},
        {{"in.bna", "out.grd", "--width", "10", "--colour", "red"}, "colour"},
        {{"in.bna", "out.grd", "--width"}, "width"},
    };
    for (const ErrorCase& errorCase : cases)
    {
        Arguments arguments(errorCase.arguments);
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        EXPECT_EQ(commandLine.parse(), GridCommandLine::Outcome::usageError)
            << errorCase.expectedError;
        const std::string error = commandLine.getError().ToStdString();
        EXPECT_NE(error.find(errorCase.expectedError), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(GridCommandLine, ReadsNumbersWithThePointOnly)
{
    // nullopt stands for a refusal. One leading plus is accepted, so +3 reads as 3 but +-1 is
    // refused, as are a leading blank, hexadecimal and the word inf. 1e999 is refused because it
    // overflows a double.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"12.5", 12.5},     {"-0.25", -0.25}, {"+3", 3.0},       {"1e3", 1000.0},
        {"745000.5", 745000.5},
        {"1,5", std::nullopt}, {"", std::nullopt},  {" 1", std::nullopt}, {"+-1", std::nullopt},
        {"inf", std::nullopt}, {"1e999", std::nullopt}, {"0x10", std::nullopt},
    };
    // toNumber() is static and needs no parser; an empty optional equals only another empty one,
    // so a refusal cannot pass for 0.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GridCommandLine::toNumber(text), expected) << "'" << text << "'";
}

TEST(GridCommandLine, ReportsTheBuildVersionWithoutFilesOrWidth)
{
    // --version wins over missing files, a width that is no number and an argument too many,
    // whether it stands first or last.
    const std::vector<std::vector<std::string>> cases = {
        {"--version"},
        {"in.bna", "--version"},
        {"--width", "abc", "--version"},
        {"--version", "in.bna", "out.grd", "extra"},
    };
    for (const std::vector<std::string>& list : cases)
    {
        Arguments arguments(list);
        GridCommandLine commandLine(arguments.argc(), arguments.argv());
        EXPECT_EQ(commandLine.parse(), GridCommandLine::Outcome::version) << list.front();
    }

    // The program's name, a space and the version of the build, made of
    // numbers and points only.
    const std::string version = GridCommandLine::getVersion().ToStdString();
    EXPECT_EQ(version, std::string("velmora-grid ") + VELMORA_VERSION);
    // Cuts at the first space, the one between the program's name and the version.
    const std::string number = version.substr(version.find(' ') + 1);
    EXPECT_FALSE(number.empty());
    EXPECT_TRUE(number.front() >= '0' && number.front() <= '9') << version;
    // With the digit required in front, 1.2.3 passes while v1.2 or 1.2-rc does not.
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << version;

    Arguments help({"--help"});
    GridCommandLine commandLine(help.argc(), help.argv());
    ASSERT_EQ(commandLine.parse(), GridCommandLine::Outcome::help);
    EXPECT_NE(commandLine.getUsage().find("--version"), wxString::npos);
}
