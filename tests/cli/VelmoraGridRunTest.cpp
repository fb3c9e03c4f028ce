// Runs the real velmora-grid binary and compares what it writes with what
// the core classes write when driven in the dialog's order.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JobRun.h"
#include "TestFiles.h"
#include "lines/getLines.h"

namespace fs = std::filesystem;

namespace {

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

using velmora_test::hillBna;
using velmora_test::Raster;
using velmora_test::readFile;
using velmora_test::writeFile;

std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Full precision, point as separator: what a script would pass on.
std::string numberArgument(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::vector<std::string> rasterArguments(const Raster& raster)
{
    return {"--xmin",  numberArgument(raster.xLL),  "--ymin", numberArgument(raster.yLL),
            "--xmax",  numberArgument(raster.xUR),  "--ymax", numberArgument(raster.yUR),
            "--width", numberArgument(raster.width)};
}

Raster extentOf(const fs::path& input)
{
    getLines lines;
    lines.setFile(input.string());
    lines.getLinesFromFile();
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    lines.findBoundaries();
    return {lines.getMinX(), lines.getMinY(), lines.getMaxX(), lines.getMaxY(), 0.0};
}

using velmora_test::linesOf;

class VelmoraGridRun : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("velmora-grid-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        hill = dir / "hill.bna";
        writeFile(hill, hillBna);
    }

    void TearDown() override { fs::remove_all(dir); }

    // environment: assignments put before the command, as in a shell.
    RunResult run(const std::vector<std::string>& arguments, const std::string& environment = "") const
    {
        std::string command = environment;
        command += ' ';
        command += shellQuote(VELMORA_GRID);
        for (const std::string& argument : arguments) {
            command += ' ';
            command += shellQuote(argument);
        }
        command += " >";
        command += shellQuote((dir / "stdout").string());
        command += " 2>";
        command += shellQuote((dir / "stderr").string());
        command += " </dev/null";
        const int status = std::system(command.c_str());
        RunResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(dir / "stdout");
        result.err = readFile(dir / "stderr");
        return result;
    }

    RunResult runGrid(const fs::path& input, const fs::path& output,
                      const std::vector<std::string>& options) const
    {
        std::vector<std::string> arguments = {input.string(), output.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run(arguments);
    }

    fs::path dir;
    fs::path hill;
};

} // namespace

TEST_F(VelmoraGridRun, SampleGridAndDiagnosticsEqualTheInProcessJob)
{
    // A 3 km square in the middle of the sample, 50 m apart.
    const Raster raster = {741500, 4046500, 744500, 4049500, 50};
    const fs::path fromTool = dir / "tool.grd";
    const fs::path fromCore = dir / "core.grd";

    std::vector<std::string> arguments = rasterArguments(raster);
    arguments.insert(arguments.end(), {"--diagnostics", "-"});
    const RunResult result = runGrid(VELMORA_SAMPLE, fromTool, arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string diagnostics = velmora_test::runJob(VELMORA_SAMPLE, raster, fromCore);

    const std::string grid = readFile(fromTool);
    ASSERT_EQ(grid.substr(0, 5), "DSAA\n");
    EXPECT_TRUE(grid == readFile(fromCore)) << "the grid files differ";
    EXPECT_TRUE(result.out == diagnostics) << "the diagnostic lines differ";
    EXPECT_EQ(linesOf(result.out).size(), 60u * 60u);
}

TEST_F(VelmoraGridRun, SwappedCornersGiveTheSameGrid)
{
    const RunResult ordered = runGrid(hill, dir / "ordered.grd", rasterArguments({650, 640, 1350, 1360, 40}));
    ASSERT_EQ(ordered.exitCode, 0) << ordered.err;
    const std::string expected = readFile(dir / "ordered.grd");

    for (const Raster& swapped : {Raster{1350, 1360, 650, 640, 40}, Raster{1350, 640, 650, 1360, 40},
                                  Raster{650, 1360, 1350, 640, 40}}) {
        const RunResult result = runGrid(hill, dir / "swapped.grd", rasterArguments(swapped));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(readFile(dir / "swapped.grd") == expected)
            << "corners " << swapped.xLL << " " << swapped.yLL << " " << swapped.xUR << " " << swapped.yUR;
    }
}

TEST_F(VelmoraGridRun, MissingCornersDefaultToTheExtentOfTheLines)
{
    // An extent that is no round number, to catch a default taken at the
    // six digits the dialog's labels show instead of at full precision.
    const std::string skewed =
        "\"a\",\"10\",-3\n100.123456789,200.987654321\n160.5,260.25\n220.333333333,321.77\n"
        "\"b\",\"20\",-3\n130.1,230.2\n160.4,250.6\n190.7,290.9\n";
    const fs::path input = dir / "skewed.bna";
    writeFile(input, skewed);
    Raster extent = extentOf(input);
    extent.width = 7.3;

    ASSERT_EQ(runGrid(input, dir / "explicit.grd", rasterArguments(extent)).exitCode, 0);
    const RunResult defaulted =
        runGrid(input, dir / "default.grd", {"--width", numberArgument(extent.width)});
    ASSERT_EQ(defaulted.exitCode, 0) << defaulted.err;
    EXPECT_TRUE(readFile(dir / "default.grd") == readFile(dir / "explicit.grd"));

    // A corner given alone replaces only its own default.
    Raster clipped = extent;
    clipped.xUR = 180;
    ASSERT_EQ(runGrid(input, dir / "explicit.grd", rasterArguments(clipped)).exitCode, 0);
    ASSERT_EQ(runGrid(input, dir / "default.grd", {"--width", "7.3", "--xmax", "180"}).exitCode, 0);
    EXPECT_TRUE(readFile(dir / "default.grd") == readFile(dir / "explicit.grd"));
}

TEST_F(VelmoraGridRun, ExitCodesAndErrorLines)
{
    writeFile(dir / "notes.txt", "these are not contour lines\nnor is this\n");
    writeFile(dir / "empty.bna", "");
    fs::create_directories(dir / "folder.grd");
    const std::string out = (dir / "out.grd").string();
    const std::string in = hill.string();

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string expectedError; // a part of the first line on standard error
    };
    const std::vector<Case> cases = {
        {{}, 2, "INPUT"},
        {{in, out}, 2, "the cell size is missing: give --width, or -tr, -ts or --like"},
        {{in, out, "--width", "20", "-tr", "20", "20"}, 2, "cannot both be given"},
        {{in, out, "--width", "20", "--like", out}, 2, "cannot both be given"},
        {{in, out, "--like", out, "-tr", "20", "20"}, 2, "--like takes the pixels of its raster"},
        {{in, out, "--like", (dir / "notes.txt").string()}, 2, "notes.txt"},
        {{in, out, "-tr", "20", "0"}, 2, "-tr: the pixel size must be two positive numbers"},
        {{in, out, "-tap", "--width", "20"}, 2, "-tap"},
        {{in, out, "-te", "0", "0", "100", "100"}, 2, "-te needs the pixel size"},
        {{in, out, "-te", "0", "0", "100", "100", "-txe", "0", "100", "-tye", "0", "100", "-ts", "5", "5"},
         2,
         "-te and -txe/-tye"},
        {{in, out, "-txe", "0", "100", "-ts", "5", "5"}, 2, "-txe and -tye go together"},
        {{in, out, "-ts", "5", "5", "-outsize", "5", "5"}, 2, "-ts and -outsize"},
        {{in, out, "--width", "20", "-ot", "Byte"}, 2, "--type: 'Byte'"},
        {{in, out, "--width", "20", "-of", "NoSuchDriver"}, 2, "NoSuchDriver"},
        {{in, (dir / "out.tif").string(), "--width", "20", "-ot", "Int16", "-a_nodata", "0.5"},
         2,
         "nodata value 0.5"},
        {{in, (dir / "out.png").string(), "--width", "20"}, 2, "PNG cannot write Float32 cells"},
        {{in, (dir / "out.vrt").string(), "--width", "20"}, 2, "a VRT file holds no cells of its own"},
        {{in, out, "--width", "abc"}, 2, "--width: 'abc' is not a number"},
        {{in, out, "--width", "20", "--xmin", "1,5"}, 2, "--xmin: '1,5' is not a number"},
        {{in, out, "--width", "0"}, 2, "raster refused"},
        {{in, out, "--width", "-20"}, 2, "raster refused"},
        {{in, out, "--width", "20", "--xmin", "900", "--xmax", "900"}, 2, "raster refused"},
        {{in, out, "--width", "1000"}, 2, "raster refused"},
        {{in, out, "--width", "0.0001"}, 2, "raster refused"},
        {{(dir / "missing.bna").string(), out, "--width", "20"}, 3, "missing.bna"},
        {{(dir / "notes.txt").string(), out, "--width", "20"}, 3, "notes.txt"},
        {{(dir / "empty.bna").string(), out, "--width", "20"}, 3, "empty.bna"},
        {{dir.string(), out, "--width", "20"}, 3, dir.filename().string()},
        {{in, (dir / "no-such-folder" / "out.grd").string(), "--width", "20"}, 4, "no-such-folder"},
        {{in, (dir / "folder.grd").string(), "--width", "20"}, 4, "folder.grd"},
        {{in, "/dev/null", "--width", "20"}, 4, "not a regular file"},
    };
    for (const Case& c : cases) {
        const RunResult result = run(c.arguments);
        const std::string firstLine = result.err.substr(0, result.err.find('\n'));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(firstLine.rfind("velmora-grid: ", 0), 0u) << firstLine;
        EXPECT_NE(firstLine.find(c.expectedError), std::string::npos) << firstLine;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(out)) << "a failed run created " << out;
    }
    EXPECT_EQ(velmora_test::fileNamesIn(dir), (std::vector<std::string>{"empty.bna", "folder.grd", "hill.bna",
                                                                        "notes.txt", "stderr", "stdout"}));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(VelmoraGridRun, FailedRunLeavesAnExistingResultAlone)
{
    const fs::path result = dir / "result.grd";
    writeFile(result, "an earlier grid\n");

    EXPECT_EQ(runGrid(dir / "missing.bna", result, {"--width", "20"}).exitCode, 3);
    EXPECT_EQ(runGrid(hill, result, {"--width", "0"}).exitCode, 2);
    EXPECT_EQ(readFile(result), "an earlier grid\n");

    EXPECT_EQ(runGrid(hill, result, {"--width", "50"}).exitCode, 0);
    EXPECT_EQ(readFile(result).substr(0, 5), "DSAA\n");
}

TEST_F(VelmoraGridRun, HelpListsUsageOptionsAndExitCodes)
{
    const RunResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::regex_search(result.out, std::regex("Usage: \\S*velmora-grid .*INPUT OUTPUT")))
        << result.out;
    for (const char* option :
         {"--width",       "--xmin",   "--ymin", "--xmax",    "--ymax", "--quiet", "-q",
          "--diagnostics", "--states", "-te",    "-tr",       "-ts",    "-tap",    "-of",
          "-ot",           "-co",      "-a_srs", "-a_nodata", "-l",     "-zfield", "--config"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    for (const char* code : {"0", "2", "3", "4", "5", "6", "7"})
        EXPECT_TRUE(std::regex_search(result.out, std::regex("\n  " + std::string(code) + "  \\w")))
            << "exit status " << code;
}

// By default only the summary is printed; the diagnostic lines go where
// --diagnostics says, and --quiet (-q) prints nothing but errors.
TEST_F(VelmoraGridRun, DiagnosticLinesOnlyWhenAskedAndQuietPrintsNothing)
{
    const RunResult plain = runGrid(hill, dir / "plain.grd", {"--width", "50"});
    const RunResult lines = runGrid(hill, dir / "lines.grd", {"--width", "50", "--diagnostics", "-"});
    const RunResult file =
        runGrid(hill, dir / "file.grd", {"--width", "50", "--diagnostics", (dir / "lines.txt").string()});
    const RunResult quiet = runGrid(hill, dir / "quiet.grd", {"--width", "50", "-q"});
    for (const RunResult* run : {&plain, &lines, &file, &quiet})
        ASSERT_EQ(run->exitCode, 0) << run->err;
    for (const char* grid : {"lines.grd", "file.grd", "quiet.grd"})
        EXPECT_TRUE(readFile(dir / "plain.grd") == readFile(dir / grid)) << grid;
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    // 600 / 50 = 12 steps, the upper edge excluded: 12 x 12 nodes.
    EXPECT_EQ(linesOf(lines.out).size(), 144u);
    EXPECT_EQ(readFile(dir / "lines.txt"), lines.out);

    // Standard error is a file here: no progress bar, only the summary.
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
    const std::vector<std::string> errLines = linesOf(plain.err);
    ASSERT_EQ(errLines.size(), 1u) << plain.err;
    EXPECT_TRUE(std::regex_match(
        errLines[0],
        std::regex("velmora-grid: wrote .*plain\\.grd: 12 x 12 nodes 50 apart, no coordinate system "
                   "\\(assign one with -a_srs\\), 3 contours of 12 segments read; [0-9]+ with a height "
                   "\\([0-9]+ of them completed by the wider search beyond the nearest 250 segments\\), "
                   "[0-9]+ blank(, heights 1[0-9][0-9](\\.[0-9]+)? to 1[0-9][0-9](\\.[0-9]+)?)?, "
                   "[0-9]+\\.[0-9] s")))
        << errLines[0];
}

TEST_F(VelmoraGridRun, CommaLocaleChangesNeitherNumbersNorGridButAllowsItsFileNames)
{
    const RunResult plain = runGrid(hill, dir / "plain.grd", {"--width", "37.5", "--quiet"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;

    const fs::path umlautInput = dir / "h\xc3\xb6he.bna";
    const fs::path umlautResult = dir / "gel\xc3\xa4nde.grd";
    fs::copy_file(hill, umlautInput);
    const std::string german = "LOCPATH=" + shellQuote(CLI_TEST_LOCPATH) + " LC_ALL=de_DE.UTF-8";
    const RunResult result =
        run({umlautInput.string(), umlautResult.string(), "--width", "37.5", "--xmin", "650.5"}, german);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const RunResult reference =
        runGrid(hill, dir / "reference.grd", {"--width", "37.5", "--xmin", "650.5", "--quiet"});
    EXPECT_TRUE(readFile(umlautResult) == readFile(dir / "reference.grd"));
    EXPECT_NE(readFile(umlautResult), readFile(dir / "plain.grd"));
    EXPECT_TRUE(std::regex_search(result.err,
                                  std::regex("heights [0-9]+\\.[0-9]+ to [0-9]+\\.[0-9]+, [0-9]+\\.[0-9] s")))
        << result.err;
}

TEST_F(VelmoraGridRun, LayoutDepartureIsAWarningAndTheLinesBeforeItAreUsed)
{
    // The hill, then a record whose count is positive.
    const fs::path input = dir / "damaged.bna";
    writeFile(input, std::string(hillBna) + "\"odd\",\"130\",2\n1000,1000\n1001,1001\n");
    const RunResult damaged = runGrid(input, dir / "damaged.grd", {"--width", "50"});
    const RunResult intact = runGrid(hill, dir / "intact.grd", {"--width", "50", "--quiet"});

    ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
    const std::vector<std::string> errLines = linesOf(damaged.err);
    ASSERT_EQ(errLines.size(), 2u) << damaged.err;
    EXPECT_EQ(errLines[0].rfind("velmora-grid: warning: " + input.string() + ", line 19: ", 0), 0u)
        << errLines[0];
    EXPECT_TRUE(readFile(dir / "damaged.grd") == readFile(dir / "intact.grd"));
}

// A reader that goes away, a closed or full standard output: the lines
// stop with one message, the grid is still written, and the status says
// that the lines are incomplete.
TEST_F(VelmoraGridRun, BrokenDiagnosticOutputStillWritesTheGrid)
{
    // 14,400 lines, far more than a pipe holds, so that writing meets the
    // closed pipe.
    ASSERT_EQ(runGrid(hill, dir / "reference.grd", {"--width", "5", "--quiet"}).exitCode, 0);
    struct Case
    {
        const char* name;
        const char* redirection; // of standard output
        const char* reason;
    };
    const Case cases[] = {
        {"pipe closed early", "| head -c 10 >/dev/null", "Broken pipe"},
        {"closed", ">&-", "Bad file descriptor"},
        {"full device", ">/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path grid = dir / "grid.grd";
        fs::remove(grid);
        const std::string command = "( " + shellQuote(VELMORA_GRID) + " " + shellQuote(hill.string()) + " " +
                                    shellQuote(grid.string()) + " --width 5 --diagnostics - 2>" +
                                    shellQuote((dir / "stderr").string()) + " " + c.redirection +
                                    "; echo ${PIPESTATUS[0]} >" + shellQuote((dir / "status").string()) +
                                    " )";
        ASSERT_EQ(std::system(("bash -c " + shellQuote(command)).c_str()), 0);
        EXPECT_EQ(readFile(dir / "status"), "5\n");
        const std::string err = readFile(dir / "stderr");
        const std::vector<std::string> errLines = linesOf(err);
        ASSERT_EQ(errLines.size(), 2u) << err;
        EXPECT_NE(errLines[0].find("diagnostic lines are incomplete"), std::string::npos) << err;
        EXPECT_NE(errLines[0].find(c.reason), std::string::npos) << err;
        EXPECT_TRUE(readFile(grid) == readFile(dir / "reference.grd"));
    }
}

// File names are bytes: whatever the locale, a name that is valid UTF-8 or
// not is read and written under exactly those bytes, and messages show them.
TEST_F(VelmoraGridRun, FileNamesKeepTheirBytesInEveryLocale)
{
    const std::string names[] = {"h\xc3\xb6he", "latin1-h\xf6he"};
    for (const char* locale : {"C", "C.UTF-8"})
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(locale) + " " + name);
            const fs::path input = dir / (name + ".bna");
            const fs::path output = dir / (name + ".grd");
            writeFile(input, hillBna);
            const std::string environment = std::string("LC_ALL=") + locale;
            const RunResult written = run({input.string(), output.string(), "--width", "50"}, environment);
            EXPECT_EQ(written.exitCode, 0) << written.err;
            EXPECT_TRUE(fs::exists(output));
            // The summary alone: no complaint of the toolkit's that a name
            // it cannot convert "will be ignored", for it is used.
            ASSERT_EQ(linesOf(written.err).size(), 1u) << written.err;
            EXPECT_NE(written.err.find(output.string()), std::string::npos) << written.err;
            fs::remove(output);

            const fs::path missing = dir / (name + "-missing.bna");
            const RunResult refused = run({missing.string(), output.string(), "--width", "50"}, environment);
            EXPECT_EQ(refused.exitCode, 3);
            EXPECT_NE(refused.err.find(missing.string() + "' (No such file or directory)"), std::string::npos)
                << refused.err;
        }
}

// Run as a user other than root where the tests run as root, since root
// may write into any folder.
TEST_F(VelmoraGridRun, WritableResultInAFolderThatCannotTakeANewFileIsRefusedBeforeTheRun)
{
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    if (!asUser.empty() && std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is needed to run as another user";
    fs::permissions(dir, fs::perms::all);
    fs::permissions(hill, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    const fs::path result = locked / "grid.grd";
    writeFile(result, "an earlier grid\n");
    fs::permissions(result, fs::perms::all);
    fs::permissions(locked, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

    const RunResult refused = run({hill.string(), result.string(), "--width", "50"}, asUser);
    EXPECT_EQ(refused.exitCode, 4) << refused.err;
    EXPECT_NE(refused.err.find("its folder cannot take the new file"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "") << "the run went ahead";
    EXPECT_EQ(readFile(result), "an earlier grid\n");
}

// A summit ringed by a contour of 400 vertices: its 250 nearest segments
// all lie on that ring, so only the search over every segment finds the
// next contour, and the summary counts the node as completed.
TEST_F(VelmoraGridRun, SummaryCountsTheNodesTheWiderSearchCompleted)
{
    std::ostringstream bna;
    bna << "\"summit\",\"120\",-401\n";
    for (int i = 0; i <= 400; ++i) {
        const double angle = 2 * M_PI * (i % 400) / 400;
        bna << numberArgument(100 * std::cos(angle)) << ',' << numberArgument(100 * std::sin(angle)) << '\n';
    }
    bna << "\"foot\",\"110\",-5\n-300,-300\n300,-300\n300,300\n-300,300\n-300,-300\n";
    writeFile(dir / "summit.bna", bna.str());

    const RunResult result = runGrid(dir / "summit.bna", dir / "summit.grd",
                                     {"--width", "20", "--xmin", "-10", "--ymin", "-10", "--xmax", "10",
                                      "--ymax", "10", "--diagnostics", "-"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // State 1 among the 250 nearest, a height all the same.
    const std::vector<std::string> fields = [&] {
        std::vector<std::string> parts;
        std::istringstream line(linesOf(result.out).at(0));
        for (std::string part; std::getline(line, part, ',');)
            parts.push_back(part);
        return parts;
    }();
    ASSERT_EQ(fields.size(), 8u) << result.out;
    EXPECT_EQ(fields[4], "1");
    EXPECT_EQ(fields[6], "130") << "the foot mirrored about the summit contour";
    EXPECT_GT(std::stod(fields[7]), 120.0) << "a summit lies above its last contour";
    EXPECT_NE(result.err.find("1 with a height (1 of them completed by the wider search beyond the "
                              "nearest 250 segments), 0 blank"),
              std::string::npos)
        << result.err;
}

TEST_F(VelmoraGridRun, FileIsRefusedOnlyWhenNoPointAtAllWasRead)
{
    // A comma in the first record's name departs from the layout on line 1,
    // but every point is still read.
    std::string withComma = hillBna;
    withComma.replace(0, std::string("\"outer\"").size(), "\"outer, lowest\"");
    writeFile(dir / "comma.bna", withComma);
    const RunResult comma = runGrid(dir / "comma.bna", dir / "comma.grd", {"--width", "50"});
    const RunResult clean = runGrid(hill, dir / "clean.grd", {"--width", "50", "--quiet"});
    ASSERT_EQ(comma.exitCode, 0) << comma.err;
    EXPECT_NE(comma.err.find("warning: " + (dir / "comma.bna").string() + ", line 1: "), std::string::npos)
        << comma.err;
    EXPECT_NE(comma.err.find("3 records with 15 contour points"), std::string::npos) << comma.err;
    EXPECT_TRUE(readFile(dir / "comma.grd") == readFile(dir / "clean.grd"));

    // Headers alone: not a single point.
    writeFile(dir / "headers.bna", "\"a\",\"100\",-2\n\"b\",\"110\",-2\n");
    const RunResult headers = runGrid(dir / "headers.bna", dir / "headers.grd", {"--width", "50"});
    EXPECT_EQ(headers.exitCode, 3) << headers.err;
    EXPECT_NE(headers.err.find("no contour point found"), std::string::npos) << headers.err;
}

// Runs as a user other than root where the tests run as root, since root
// may write any file.
TEST_F(VelmoraGridRun, ResultTheUserMayNotWriteIsRefusedBeforeTheRun)
{
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    if (!asUser.empty() && std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is needed to run as another user";
    fs::permissions(dir, fs::perms::all);
    fs::permissions(hill, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path result = dir / "protected.grd";
    writeFile(result, "an earlier grid\n");
    fs::permissions(result, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const RunResult refused = run({hill.string(), result.string(), "--width", "50"}, asUser);
    EXPECT_EQ(refused.exitCode, 4) << refused.err;
    EXPECT_NE(refused.err.find(result.string() + "\" cannot be overwritten"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "") << "the run went ahead";
    EXPECT_EQ(readFile(result), "an earlier grid\n");
}

// What cannot work is refused before the run with the status of its kind,
// and nothing is written: the fault, then the exit status and the reason.
TEST_F(VelmoraGridRun, PathsThatCannotWorkAreRefusedBeforeTheRun)
{
    writeFile(dir / "old.tif", "an older grid");
    fs::create_hard_link(hill, dir / "hill-too.bna");
    ASSERT_EQ(mkfifo((dir / "pipe.bna").c_str(), 0600), 0);
    const std::string grid = (dir / "old.tif").string();
    struct Case
    {
        const char* fault;
        std::vector<std::string> arguments;
        int exitCode;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a vertical coordinate system for a GeoTIFF",
         {hill.string(), grid, "--srs", "EPSG:5703"},
         2,
         "is a vertical one"},
        {"the preview in place of the grid",
         {hill.string(), grid, "--preview", grid},
         4,
         "would replace the grid"},
        {"the preview in a missing folder",
         {hill.string(), grid, "--preview", (dir / "no" / "p.png").string()},
         4,
         "does not exist"},
        {"the grid in place of the contours, under another name",
         {hill.string(), (dir / "hill-too.bna").string(), "--format", "DSAA"},
         4,
         "is the contour file being read"},
        {"a pipe as the contour file", {(dir / "pipe.bna").string(), grid}, 3, "is a pipe, device or socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--width", "50"});
        const RunResult result = run(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(readFile(dir / "old.tif"), "an older grid");
    EXPECT_EQ(readFile(dir / "hill-too.bna"), hillBna);

    // Options that a BNA file has no use for are named, and the grid is
    // written all the same.
    const RunResult layer = runGrid(hill, dir / "hill.grd", {"--width", "50", "--layer", "contours"});
    EXPECT_EQ(layer.exitCode, 0) << layer.err;
    EXPECT_NE(layer.err.find("warning: " + hill.string() + " is an Atlas BNA file, which has no layers"),
              std::string::npos)
        << layer.err;
}

TEST_F(VelmoraGridRun, InputAndRasterLimitsAreRefusedBeforeTheRun)
{
    // Corners a double cannot place nodes between at this width, or whose
    // extent is beyond the range of double: bad values, nothing written.
    struct RasterCase
    {
        Raster raster;
        std::string reason;
    };
    const std::vector<RasterCase> rasters = {
        {{1e15, 0, 1e15 + 1, 2e-5, 1e-5},
         "The raster width 1e-05 is too small for coordinates as large as 1e+15"},
        {{-1.7e308, 0, 1.7e308, 1, 1e307}, "too large for the extent between them to be a finite number"},
    };
    const fs::path out = dir / "out.grd";
    for (const RasterCase& c : rasters) {
        const RunResult result = runGrid(hill, out, rasterArguments(c.raster));
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("raster refused"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << "the run went ahead";
        EXPECT_FALSE(fs::exists(out));
    }

    // A file larger than a quarter of the memory, in whole gigabytes; it is
    // sparse, so it takes no disk space.
    const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
    const auto gigabytes = static_cast<uintmax_t>(memory / 4 / 1e9) + 1;
    const fs::path huge = dir / "huge.bna";
    writeFile(huge, "");
    fs::resize_file(huge, gigabytes * 1'000'000'000);
    const RunResult tooLarge = runGrid(huge, out, {"--width", "50"});
    fs::remove(huge);
    EXPECT_EQ(tooLarge.exitCode, 3) << tooLarge.err;
    EXPECT_NE(tooLarge.err.find("Cannot read file '" + huge.string() + "' (it holds " +
                                std::to_string(gigabytes) + " GB, and this machine's memory of "),
              std::string::npos)
        << tooLarge.err;
    EXPECT_EQ(tooLarge.out, "");
    EXPECT_FALSE(fs::exists(out));

    // A coordinate beyond the range of double drops its line: the grid is
    // the hill's, with no segment running to x = 0.
    std::string outOfRange = hillBna;
    outOfRange.replace(outOfRange.find("-5\n700,700\n1300,700\n"),
                       std::string("-5\n700,700\n1300,700\n").size(), "-6\n700,700\n1300,700\n1e999,1000\n");
    writeFile(dir / "range.bna", outOfRange);
    const RunResult skipped = runGrid(dir / "range.bna", dir / "range.grd", {"--width", "50"});
    const RunResult intact = runGrid(hill, dir / "intact.grd", {"--width", "50", "--quiet"});
    ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
    ASSERT_EQ(intact.exitCode, 0) << intact.err;
    EXPECT_NE(skipped.err.find("warning: " + (dir / "range.bna").string() + ", line 4: "), std::string::npos)
        << skipped.err;
    EXPECT_NE(skipped.err.find("a coordinate is out of the range of numbers; the line is skipped"),
              std::string::npos)
        << skipped.err;
    EXPECT_NE(skipped.err.find("3 records with 15 contour points"), std::string::npos) << skipped.err;
    EXPECT_TRUE(readFile(dir / "range.grd") == readFile(dir / "intact.grd"));
}

namespace {

// The hill as GeoJSON lines with their height in the field "hoehe_m", in
// the coordinates of the BNA file (GeoJSON takes them as WGS 84).
std::string hillGeoJson()
{
    std::string features;
    const char* rings[] = {"[700,700],[1300,700],[1300,1300],[700,1300],[700,700]",
                           "[800,800],[1200,800],[1200,1200],[800,1200],[800,800]",
                           "[900,900],[1100,900],[1100,1100],[900,1100],[900,900]"};
    const int heights[] = {100, 110, 120};
    for (int k = 0; k < 3; ++k)
        features += std::string(k > 0 ? "," : "") +
                    "{\"type\":\"Feature\",\"properties\":{\"hoehe_m\":" + std::to_string(heights[k]) +
                    "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" + rings[k] + "]}}";
    return "{\"type\":\"FeatureCollection\",\"name\":\"hill\",\"features\":[" + features + "]}";
}

// A raster read back as text through gdal_translate: its values, north first.
std::vector<double> rasterValues(const fs::path& raster, const fs::path& scratch)
{
    const std::string command =
        "gdal_translate -q -of AAIGrid " + shellQuote(raster.string()) + " " + shellQuote(scratch.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::istringstream text(readFile(scratch));
    std::vector<double> values;
    for (std::string line; std::getline(text, line);) {
        if (line.empty() || std::isalpha(static_cast<unsigned char>(line[0])))
            continue; // the header: ncols, nrows, corner, cell size, nodata
        std::istringstream words(line);
        for (double value; words >> value;)
            values.push_back(value);
    }
    return values;
}

} // namespace

// GDAL's spellings of the options give the very file the long options give.
TEST_F(VelmoraGridRun, GdalSpellingsAreTheLongOptions)
{
    writeFile(dir / "hill.geojson", hillGeoJson());
    const std::string input = (dir / "hill.geojson").string();
    const RunResult gdal = run({input,
                                (dir / "gdal.tif").string(),
                                "--width",
                                "50",
                                "-of",
                                "GTiff",
                                "-ot",
                                "Float64",
                                "-co",
                                "COMPRESS=LZW",
                                "-co",
                                "PREDICTOR=2",
                                "-a_srs",
                                "EPSG:2193",
                                "-a_nodata",
                                "-9999",
                                "-l",
                                "hill",
                                "-zfield",
                                "hoehe_m",
                                "-q",
                                "--config",
                                "GDAL_NUM_THREADS",
                                "1"});
    const RunResult spelled = run({input,
                                   (dir / "long.tif").string(),
                                   "--width",
                                   "50",
                                   "--format",
                                   "GTiff",
                                   "--type",
                                   "Float64",
                                   "--co",
                                   "COMPRESS=LZW",
                                   "--co",
                                   "PREDICTOR=2",
                                   "--srs",
                                   "EPSG:2193",
                                   "--nodata",
                                   "-9999",
                                   "--layer",
                                   "hill",
                                   "--height-field",
                                   "hoehe_m",
                                   "--quiet"});
    ASSERT_EQ(gdal.exitCode, 0) << gdal.err;
    ASSERT_EQ(spelled.exitCode, 0) << spelled.err;
    EXPECT_EQ(gdal.err, "");
    EXPECT_TRUE(readFile(dir / "gdal.tif") == readFile(dir / "long.tif"));
    const std::string info = [&] {
        std::system(("gdalinfo " + shellQuote((dir / "gdal.tif").string()) + " >" +
                     shellQuote((dir / "info").string()))
                        .c_str());
        return readFile(dir / "info");
    }();
    for (const char* part : {"Type=Float64", "NoData Value=-9999", "COMPRESSION=LZW", "2193"})
        EXPECT_NE(info.find(part), std::string::npos) << part << " not in " << info;
}

// Pixels by their edges: nodes at the pixel centres, placed from the
// lower-left node as corners place them, so the same nodes give the same
// bytes; -tap moves the edges out to multiples of the pixel size.
TEST_F(VelmoraGridRun, PixelEdgesPlaceTheNodesAtThePixelCentres)
{
    const std::string nodes = (dir / "nodes.grd").string();
    ASSERT_EQ(runGrid(hill, nodes,
                      {"--xmin", "600", "--ymin", "600", "--xmax", "1450", "--ymax", "1450", "--width", "50"})
                  .exitCode,
              0);
    EXPECT_EQ(readFile(nodes).substr(0, 29), "DSAA\n17 17\n600 1400\n600 1400\n");
    struct Case
    {
        const char* name;
        std::vector<std::string> pixels;
        std::string header; // empty: the bytes of nodes.grd
    };
    const Case cases[] = {
        {"edges and size", {"-te", "575", "575", "1425", "1425", "-tr", "50", "50"}, ""},
        {"edges and count", {"-te", "575", "575", "1425", "1425", "-ts", "17", "17"}, ""},
        {"gdal_grid's spellings", {"-txe", "575", "1425", "-tye", "575", "1425", "-outsize", "17", "17"}, ""},
        {"cells 50 by 25",
         {"-te", "575", "575", "1425", "1425", "-tr", "50", "25"},
         "DSAA\n17 34\n600 1400\n587.5 1412.5\n"},
        {"a count alone, cells 50 by 25",
         {"-te", "575", "575", "1425", "1425", "-ts", "17", "34"},
         "DSAA\n17 34\n600 1400\n587.5 1412.5\n"},
        {"aligned",
         {"-te", "580", "590", "1420", "1410", "-tr", "50", "50", "-tap"},
         "DSAA\n18 18\n575 1425\n575 1425\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = runGrid(hill, dir / "pixels.grd", c.pixels);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string grid = readFile(dir / "pixels.grd");
        if (c.header.empty())
            EXPECT_TRUE(grid == readFile(nodes));
        else
            EXPECT_EQ(grid.substr(0, c.header.size()), c.header);
    }
}

// The states raster says what each node's diagnostic line says; integer
// cell types take rounded heights and refuse heights that do not fit.
TEST_F(VelmoraGridRun, StatesRasterAndIntegerCellTypes)
{
    const RunResult result = runGrid(
        hill, dir / "hill.tif",
        {"--width", "50", "-ot", "Int16", "--states", (dir / "states.tif").string(), "--diagnostics", "-"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<double> states = rasterValues(dir / "states.tif", dir / "states.asc");
    const std::vector<double> heights = rasterValues(dir / "hill.tif", dir / "hill.asc");
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 144u);
    ASSERT_EQ(states.size(), 144u);
    ASSERT_EQ(heights.size(), 144u);
    for (size_t k = 0; k < lines.size(); ++k) {
        std::vector<std::string> fields;
        std::istringstream line(lines[k]);
        for (std::string field; std::getline(line, field, ',');)
            fields.push_back(field);
        // The lines run south first, the raster north first.
        const size_t raster = (11 - k / 12) * 12 + k % 12;
        EXPECT_EQ(states[raster], std::stod(fields[4])) << lines[k];
        EXPECT_EQ(heights[raster], std::round(std::stod(fields[7]))) << lines[k];
    }

    // Heights below zero do not fit into UInt16: nothing is replaced.
    std::string below = hillBna;
    for (const char* height : {"\"100\"", "\"110\"", "\"120\""})
        below.replace(below.find(height), 1, "\"-");
    writeFile(dir / "below.bna", below);
    writeFile(dir / "below.tif", "an earlier grid");
    const RunResult refused =
        runGrid(dir / "below.bna", dir / "below.tif", {"--width", "50", "-ot", "UInt16"});
    EXPECT_EQ(refused.exitCode, 4) << refused.err;
    EXPECT_NE(refused.err.find("does not fit into UInt16"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(dir / "below.tif"), "an earlier grid");
}

// A triangle of the hill's nodes, its long edge through nodes: the nodes
// outside are nodata with state 6, have no diagnostic line, and the summary
// counts them; a boundary that cannot be read is bad usage, and nothing is
// written.
TEST_F(VelmoraGridRun, BoundaryLeavesTheNodesOutsideBlankAndCountsThem)
{
    const RunResult result = runGrid(hill, dir / "cut.tif",
                                     {"--width", "50", "-a_nodata", "-9999", "-clipsrc",
                                      "POLYGON ((700 700, 1250 700, 700 1250, 700 700))", "--states",
                                      (dir / "states.tif").string(), "--diagnostics", "-"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("12 x 12 nodes"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("66 blank (66 of them outside the boundary)"), std::string::npos) << result.err;
    const std::vector<double> states = rasterValues(dir / "states.tif", dir / "states.asc");
    const std::vector<double> heights = rasterValues(dir / "cut.tif", dir / "cut.asc");
    ASSERT_EQ(states.size(), 144u);
    ASSERT_EQ(heights.size(), 144u);
    const std::vector<std::string> lines = linesOf(result.out);
    EXPECT_EQ(lines.size(), 78u);
    size_t line = 0;
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column) {
            // The raster runs north first, the lines south first.
            const size_t k = size_t((11 - row) * 12 + column);
            if (row + column > 11) {
                EXPECT_EQ(states[k], 6) << row << "," << column;
                EXPECT_EQ(heights[k], -9999) << row << "," << column;
                continue;
            }
            ASSERT_LT(line, lines.size());
            EXPECT_EQ(lines[line].find(std::to_string(700 + 50 * column) + "," +
                                       std::to_string(700 + 50 * row) + ","),
                      0u)
                << lines[line];
            EXPECT_LT(states[k], 6) << row << "," << column;
            EXPECT_NE(heights[k], -9999) << row << "," << column;
            ++line;
        }

    const RunResult bad =
        runGrid(hill, dir / "bad.tif", {"--width", "50", "-clipsrc", "LINESTRING (0 0, 1 1)"});
    EXPECT_EQ(bad.exitCode, 2) << bad.err;
    EXPECT_NE(bad.err.find("velmora-grid: The boundary 'LINESTRING (0 0, 1 1)' holds no polygon"),
              std::string::npos)
        << bad.err;
    const RunResult missing =
        runGrid(hill, dir / "bad.tif", {"--width", "50", "-clipsrc", (dir / "nowhere.gpkg").string()});
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_NE(missing.err.find("Cannot open the boundary file \"" + (dir / "nowhere.gpkg").string() + "\""),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(fs::exists(dir / "bad.tif"));
}

// A raster beside the contours: a warning that names both extents before
// the run. Where no node gets a height (here a single contour, which
// brackets no node) the grid is written and the run ends with its own
// exit status.
TEST_F(VelmoraGridRun, RasterThatMissesTheContoursWarnsAndEndsWithStatusSix)
{
    writeFile(dir / "ring.bna", "\"ring\",\"100\",-5\n700,700\n1300,700\n1300,1300\n700,1300\n700,700\n");
    const RunResult result = runGrid(
        dir / "ring.bna", dir / "far.grd",
        {"--width", "50", "--xmin", "100000", "--ymin", "100000", "--xmax", "101000", "--ymax", "101000"});
    EXPECT_EQ(result.exitCode, 6) << result.err;
    const std::vector<std::string> errLines = linesOf(result.err);
    ASSERT_EQ(errLines.size(), 2u) << result.err;
    EXPECT_NE(errLines[0].find("warning: the raster's nodes (100000, 100000 to 100950, 100950) lie wholly "
                               "outside the contours' extent (700, 700 to 1300, 1300)"),
              std::string::npos)
        << errLines[0];
    EXPECT_NE(errLines[1].find("no node got a height"), std::string::npos) << errLines[1];
    EXPECT_EQ(readFile(dir / "far.grd").substr(0, 11), "DSAA\n20 20\n");
}

// A coordinate system given for the grid labels it; when the contours have
// another one, the user hears that nothing was reprojected.
TEST_F(VelmoraGridRun, AssignedCoordinateSystemIsNamedAsAssigned)
{
    writeFile(dir / "hill.geojson", hillGeoJson());
    const RunResult result = run({(dir / "hill.geojson").string(), (dir / "hill.tif").string(), "--width",
                                  "50", "-a_srs", "EPSG:2193", "-zfield", "hoehe_m"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(
        result.err.find(", NZGD2000 / New Zealand Transverse Mercator 2000, 3 contours of 12 segments read"),
        std::string::npos)
        << result.err;
    EXPECT_NE(
        result.err.find("warning: the grid is labelled NZGD2000 / New Zealand Transverse Mercator 2000, "
                        "but the contours are in WGS 84"),
        std::string::npos)
        << result.err;
}

// A DEM made with GDAL and contoured by gdal_contour, gridded back onto its
// own pixels with -te and -tr: the grid has the DEM's size and geotransform.
TEST_F(VelmoraGridRun, ContoursGriddedOntoTheirDemsPixelsKeepItsGeotransform)
{
    std::ostringstream dem;
    dem << "ncols 40\nnrows 30\nxllcorner 399990\nyllcorner 5099990\ncellsize 10\n";
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 40; ++column) {
            const double dx = column - 20.0;
            const double dy = row - 15.0;
            dem << (column > 0 ? " " : "") << numberArgument(300.0 - 0.15 * (dx * dx + dy * dy));
        }
        dem << '\n';
    }
    writeFile(dir / "dem.asc", dem.str());
    const std::string contour = "gdal_contour -q -a elev -i 5 " + shellQuote((dir / "dem.asc").string()) +
                                " " + shellQuote((dir / "contours.gpkg").string());
    ASSERT_EQ(std::system(contour.c_str()), 0) << contour;

    const RunResult result = run({(dir / "contours.gpkg").string(), (dir / "grid.tif").string(), "-te",
                                  "399990", "5099990", "400390", "5100290", "-tr", "10", "10", "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto georeference = [&](const fs::path& raster) {
        std::system(
            ("gdalinfo " + shellQuote(raster.string()) + " >" + shellQuote((dir / "info").string())).c_str());
        std::string lines;
        for (const std::string& line : linesOf(readFile(dir / "info")))
            if (line.rfind("Size is", 0) == 0 || line.rfind("Origin", 0) == 0 ||
                line.rfind("Pixel Size", 0) == 0)
                lines += line + "\n";
        return lines;
    };
    const std::string expected = georeference(dir / "dem.asc");
    ASSERT_NE(expected.find("Size is 40, 30"), std::string::npos) << expected;
    EXPECT_EQ(georeference(dir / "grid.tif"), expected);

    // --like takes the DEM's pixels: the grid of -te -tr, byte for byte.
    const RunResult like = run({(dir / "contours.gpkg").string(), (dir / "like.tif").string(), "--like",
                                (dir / "dem.asc").string(), "-q"});
    ASSERT_EQ(like.exitCode, 0) << like.err;
    EXPECT_TRUE(readFile(dir / "like.tif") == readFile(dir / "grid.tif"));

    // Pixels 10 by 5 of a DEM in NZTM: its georeference, and its coordinate
    // system, which the contours named as in NZTM need not be moved into.
    const std::string create = "gdal_create -q -of GTiff -outsize 40 60 -a_ullr 399990 5100290 400390 "
                               "5099990 -a_srs EPSG:2193 " +
                               shellQuote((dir / "fine.tif").string());
    ASSERT_EQ(std::system(create.c_str()), 0) << create;
    const RunResult fine = run({(dir / "contours.gpkg").string(), (dir / "fine-grid.tif").string(), "--like",
                                (dir / "fine.tif").string(), "-s_srs", "EPSG:2193"});
    ASSERT_EQ(fine.exitCode, 0) << fine.err;
    const std::string fineExpected = georeference(dir / "fine.tif");
    ASSERT_NE(fineExpected.find("Pixel Size = (10.000000000000000,-5.000000000000000)"), std::string::npos)
        << fineExpected;
    EXPECT_EQ(georeference(dir / "fine-grid.tif"), fineExpected);
    EXPECT_NE(fine.err.find("40 x 60 nodes 10 by 5 apart, NZGD2000 / New Zealand Transverse Mercator 2000"),
              std::string::npos)
        << fine.err;
}

// -t_srs (--target-srs) reprojects contours in degrees into UTM before
// gridding: the pixels are given in metres and the grid carries the target
// system. Without a system to start from, -s_srs names one; -t_srs with
// -a_srs is refused before the run.
TEST_F(VelmoraGridRun, TargetSystemReprojectsTheContoursBeforeGridding)
{
    std::string features;
    const char* rings[] = {
        "[14.99,44.993],[15.01,44.993],[15.01,45.007],[14.99,45.007],[14.99,44.993]",
        "[14.995,44.9965],[15.005,44.9965],[15.005,45.0035],[14.995,45.0035],[14.995,44.9965]"};
    for (int k = 0; k < 2; ++k)
        features += std::string(k > 0 ? "," : "") +
                    "{\"type\":\"Feature\",\"properties\":{\"elev\":" + std::to_string(100 + 10 * k) +
                    "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" + rings[k] + "]}}";
    writeFile(dir / "hill.geojson", "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}");
    const std::string input = (dir / "hill.geojson").string();
    const std::vector<std::string> pixels = {"-te",     "499200", "4982200", "500800",
                                             "4983800", "-tr",    "40",      "40"};
    const auto grid = [&](const std::string& output, std::vector<std::string> options) {
        std::vector<std::string> arguments = {input, (dir / output).string()};
        arguments.insert(arguments.end(), pixels.begin(), pixels.end());
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run(arguments);
    };

    // Without -t_srs the degrees would be gridded as map units: a warning
    // names the problem and the UTM zone of the contours' centre.
    const RunResult degrees = run({input, (dir / "degrees.tif").string(), "-tr", "0.0005", "0.0005"});
    ASSERT_EQ(degrees.exitCode, 0) << degrees.err;
    EXPECT_NE(degrees.err.find("warning: the contours are in longitude and latitude (WGS 84)"),
              std::string::npos)
        << degrees.err;
    EXPECT_NE(degrees.err.find("-t_srs EPSG:32633 (WGS 84 / UTM zone 33N"), std::string::npos) << degrees.err;

    const RunResult gdal = grid("gdal.tif", {"-t_srs", "EPSG:32633"});
    EXPECT_EQ(gdal.err.find("longitude and latitude"), std::string::npos) << gdal.err;
    const RunResult spelled = grid("long.tif", {"--target-srs", "EPSG:32633", "-q"});
    ASSERT_EQ(gdal.exitCode, 0) << gdal.err;
    ASSERT_EQ(spelled.exitCode, 0) << spelled.err;
    EXPECT_TRUE(readFile(dir / "gdal.tif") == readFile(dir / "long.tif"));
    EXPECT_NE(
        gdal.err.find("40 x 40 nodes 40 apart, WGS 84 / UTM zone 33N, 2 contours of 8 segments read; 1600 "
                      "with a height"),
        std::string::npos)
        << gdal.err;

    // The same contours, as a BNA file of the same degrees, with the system
    // named: the same grid.
    writeFile(dir / "hill.bna", "\"a\",\"100\",-5\n14.99,44.993\n15.01,44.993\n15.01,45.007\n14.99,45.007\n"
                                "14.99,44.993\n\"b\",\"110\",-5\n14.995,44.9965\n15.005,44.9965\n"
                                "15.005,45.0035\n14.995,45.0035\n14.995,44.9965\n");
    std::vector<std::string> fromBna = {(dir / "hill.bna").string(),
                                        (dir / "bna.tif").string(),
                                        "-t_srs",
                                        "EPSG:32633",
                                        "-s_srs",
                                        "EPSG:4326",
                                        "-q"};
    fromBna.insert(fromBna.end(), pixels.begin(), pixels.end());
    const RunResult bna = run(fromBna);
    ASSERT_EQ(bna.exitCode, 0) << bna.err;
    EXPECT_TRUE(readFile(dir / "bna.tif") == readFile(dir / "gdal.tif"));

    const RunResult both = grid("both.tif", {"-t_srs", "EPSG:32633", "-a_srs", "EPSG:32633"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("cannot both be given"), std::string::npos) << both.err;
    EXPECT_FALSE(fs::exists(dir / "both.tif"));
}

// A run stopped by SIGINT, SIGTERM or SIGHUP while it interpolates leaves
// nothing of its result behind: neither the dataset in its temporary
// folder, nor the header the driver wrote beside it, nor the folder. The
// run writes its diagnostic lines into a pipe that nobody reads, far more
// of them than a pipe holds, so it is still running when the signal comes,
// however fast the machine.
TEST_F(VelmoraGridRun, SignalDuringTheRunLeavesNoFileOfTheResult)
{
    const fs::path out = dir / "out";
    const fs::path lines = dir / "lines";
    ASSERT_EQ(mkfifo(lines.c_str(), 0600), 0) << std::strerror(errno);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::create_directories(out);
        // Open for reading first, so that the tool's opening for writing
        // does not wait; nothing is ever read.
        const int reader = open(lines.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0) << std::strerror(errno);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            // 90,000 nodes: several megabytes of diagnostic lines.
            execl(VELMORA_GRID, VELMORA_GRID, VELMORA_SAMPLE, (out / "grid.bil").c_str(), "--width", "20",
                  "-of", "ENVI", "-q", "--diagnostics", lines.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits until the driver has written its header beside the dataset
        // in the temporary folder.
        const auto headerWritten = [&out] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(out, error))
                if (entry.path().filename().string().starts_with(".velmora-") &&
                    fs::exists(entry.path() / "grid.hdr", error))
                    return true;
            return false;
        };
        int status = 0;
        bool ended = false;
        while (!headerWritten() && !(ended = waitpid(child, &status, WNOHANG) == child))
            usleep(10000);
        ASSERT_FALSE(ended) << "the run ended before its dataset was seen, exit status "
                            << WEXITSTATUS(status);
        ASSERT_EQ(kill(child, signal), 0);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(reader);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            left.push_back(entry.path().string());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// Every file name of a run is taken byte for byte: the contour file, the
// grid (through a temporary file or a temporary folder), the preview, the
// states raster and the diagnostic lines, whatever bytes the name holds and
// whatever the locale; each file is there under exactly its name, and
// nothing else is.
TEST_F(VelmoraGridRun, EveryFileNameKeepsItsBytes)
{
    struct Pattern
    {
        const char* kind;
        std::string bytes;
    };
    const Pattern patterns[] = {
        {"Latin-1", "h\xf6he"},
        {"0xfe and six continuation bytes", "\xfe\xbf\xbf\xbf\xbf\xbf\xbf"},
        {"0xfe and six continuation bytes, another value", "\xfe\x82\x80\x80\x80\x80\x80"},
        {"0xff", "\xff"},
        {"a lone continuation byte", "\x80"},
        {"UTF-8 of a character that stands for a byte", "\xf4\x80\x82\x80"},
        {"UTF-8 of a surrogate", "\xed\xa0\x80"},
    };
    for (const char* locale : {"C", "C.UTF-8"})
        for (const char* grid : {".grd", ".tif"})
            for (const Pattern& pattern : patterns) {
                SCOPED_TRACE(std::string(locale) + ", " + grid + ", " + pattern.kind);
                const fs::path folder = dir / "names";
                fs::remove_all(folder);
                fs::create_directory(folder);
                const std::string name = pattern.bytes;
                const std::vector<std::string> files = {"in-" + name + ".bna", "out-" + name + grid,
                                                        "preview-" + name + ".png", "states-" + name + ".tif",
                                                        "lines-" + name + ".txt"};
                writeFile(folder / files[0], hillBna);
                const RunResult result =
                    run({(folder / files[0]).string(), (folder / files[1]).string(), "--width", "50",
                         "--preview", (folder / files[2]).string(), "--states", (folder / files[3]).string(),
                         "--diagnostics", (folder / files[4]).string(), "-q"},
                        std::string("LC_ALL=") + locale);
                EXPECT_EQ(result.exitCode, 0) << result.err;
                std::vector<std::string> expected = files;
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(velmora_test::fileNamesIn(folder), expected);
                EXPECT_EQ(linesOf(readFile(folder / files[4])).size(), 144u);
            }
}

namespace {

// The shell command run with a full folder at mountPoint: a small tmpfs of
// a mount namespace of the command's own, filled to the last byte. The
// command's exit status, or -1 where no such namespace can be had (neither
// root nor user namespaces).
int runWithFullFolder(const fs::path& mountPoint, const std::string& command)
{
    constexpr int cannotMount = 99;
    // Made before the fork: the child calls nothing that allocates.
    const std::string userMap = "0 " + std::to_string(geteuid()) + " 1";
    const std::string groupMap = "0 " + std::to_string(getegid()) + " 1";
    const std::string filler = (mountPoint / "filler").string();
    const std::string block(4096, 'x');
    const auto put = [](const char* file, const std::string& text) {
        const int descriptor = open(file, O_WRONLY | O_CLOEXEC);
        const bool written = descriptor >= 0 && write(descriptor, text.data(), text.size()) > 0;
        if (descriptor >= 0)
            close(descriptor);
        return written;
    };
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // A user namespace lets a user who is not root mount; inside it
        // the user is root, and the files made are still the user's own.
        if (unshare(CLONE_NEWNS) != 0 &&
            (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
             !put("/proc/self/uid_map", userMap) || !put("/proc/self/gid_map", groupMap)))
            _exit(cannotMount);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0)
            _exit(cannotMount);
        const int fill = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        while (fill >= 0 && write(fill, block.data(), block.size()) > 0) {
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == cannotMount)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// The trial grid that a GDAL driver writes before the run goes beside the
// result, so the system's temporary folder (TMPDIR) plays no part: one that
// cannot be used neither stops the run nor passes for a fault of the
// driver.
TEST_F(VelmoraGridRun, UnusableTemporaryFolderDoesNotStopTheRun)
{
    const RunResult reference = runGrid(hill, dir / "reference.tif", {"--width", "50", "-q"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    struct Case
    {
        const char* folder;
        std::string temporary;
    };
    const Case cases[] = {
        {"a path under a regular file", (hill / "scratch").string()},
        {"a folder nobody may create files in", "/proc"},
        {"a folder that does not exist", (dir / "gone").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path grid = dir / "grid.tif";
        const RunResult result =
            run({hill.string(), grid.string(), "--width", "50", "-q"}, "TMPDIR=" + shellQuote(c.temporary));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(readFile(grid) == readFile(dir / "reference.tif"));
        fs::remove(grid);
    }
}

// A full folder: where the system's temporary folder is full, the run goes
// ahead; where a file of the run is to go, the run is refused before it
// starts, as a result that cannot be written (exit status 4), naming the
// folder, rather than as a driver that cannot write the grid.
TEST_F(VelmoraGridRun, FullFolderIsAWriteFailureBeforeTheRun)
{
    const fs::path full = dir / "full";
    fs::create_directory(full);
    const RunResult reference = runGrid(hill, dir / "reference.tif", {"--width", "50", "-q"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string grid = (dir / "grid.tif").string();
    const std::string inFull = (full / "file").string();
    struct Case
    {
        const char* full;
        std::string environment;
        std::vector<std::string> files;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"the temporary folder", "TMPDIR=" + shellQuote(full.string()), {grid}, 0},
        {"the grid's folder, GeoTIFF", "", {inFull + ".tif"}, 4},
        {"the grid's folder, Surfer grid", "", {inFull + ".grd"}, 4},
        {"the preview's folder", "", {grid, "--preview", inFull + ".png"}, 4},
        {"the states raster's folder", "", {grid, "--states", inFull + ".tif"}, 4},
        {"the diagnostic lines' folder", "", {grid, "--diagnostics", inFull + ".txt"}, 4},
        {"the grid's folder, the temporary folder unusable", "TMPDIR=/proc", {inFull + ".tif"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        std::string command =
            c.environment + " " + shellQuote(VELMORA_GRID) + " " + shellQuote(hill.string());
        for (const std::string& argument : c.files)
            command += " " + shellQuote(argument);
        // Diagnostic lines on standard output show a run that went ahead.
        if (std::find(c.files.begin(), c.files.end(), "--diagnostics") == c.files.end())
            command += " --diagnostics -";
        command += " --width 50 -q >" + shellQuote((dir / "stdout").string()) + " 2>" +
                   shellQuote((dir / "stderr").string());
        const int exitCode = runWithFullFolder(full, command);
        if (exitCode < 0)
            GTEST_SKIP() << "no tmpfs can be mounted here, neither as root nor in a user namespace";
        const std::string err = readFile(dir / "stderr");
        EXPECT_EQ(exitCode, c.exitCode) << err;
        if (c.exitCode == 0) {
            EXPECT_TRUE(readFile(grid) == readFile(dir / "reference.tif"));
            fs::remove(grid);
            continue;
        }
        EXPECT_NE(err.find("The folder \"" + full.string() + "\" cannot take the new file"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
        EXPECT_TRUE(readFile(dir / "stdout").empty()) << "the run went ahead";
        EXPECT_FALSE(fs::exists(grid));
    }
    EXPECT_TRUE(fs::is_empty(full)) << "the tmpfs was not the command's own";
}

// The preview, the states raster and the diagnostic lines are tried
// before the run, in a folder where no file can be created (even by root)
// or under a path that is no folder: each is refused as a result that
// cannot be written, and nothing is written.
TEST_F(VelmoraGridRun, PathsOfTheOtherFilesAreTriedBeforeTheRun)
{
    const std::string underAFile = (hill / "file").string();
    struct Case
    {
        const char* option;
        std::string path;
    };
    const Case cases[] = {
        {"--preview", "/proc/velmora.png"},     {"--preview", underAFile + ".png"},
        {"--states", "/proc/velmora.tif"},      {"--states", underAFile + ".tif"},
        {"--diagnostics", "/proc/velmora.txt"}, {"--diagnostics", underAFile + ".txt"},
    };
    const fs::path grid = dir / "grid.tif";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.path);
        const RunResult result = run({hill.string(), grid.string(), "--width", "50", c.option, c.path});
        EXPECT_EQ(result.exitCode, 4) << result.err;
        EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.path), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(grid)) << "the run went ahead";
    }
    EXPECT_FALSE(fs::exists("/proc/velmora.png"));
    EXPECT_EQ(velmora_test::fileNamesIn(dir), (std::vector<std::string>{"hill.bna", "stderr", "stdout"}));
}

namespace {

// The temporary folders beside a result.
std::vector<fs::path> temporaryFolders(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory() && entry.path().filename().string().starts_with(".velmora-"))
            found.push_back(entry.path());
    return found;
}

} // namespace

// A run killed outright (SIGKILL) while it writes a GeoTIFF leaves its
// temporary folder beside the result. The next run that writes there
// removes it, and says so in a warning; the folder of a run that is still
// writing is left alone. The first run writes its diagnostic lines into a
// pipe that nobody reads, more of them than a pipe holds, so it is still
// running, however fast the machine, until it is killed.
TEST_F(VelmoraGridRun, NextRunRemovesTheFolderOfAKilledRunButNotOfARunningOne)
{
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const fs::path lines = dir / "lines";
    ASSERT_EQ(mkfifo(lines.c_str(), 0600), 0) << std::strerror(errno);
    const int reader = open(lines.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    const pid_t writing = fork();
    ASSERT_GE(writing, 0);
    if (writing == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(VELMORA_GRID, VELMORA_GRID, VELMORA_SAMPLE, (out / "killed.tif").c_str(), "--width", "20", "-q",
              "--diagnostics", lines.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The first lines come once the grid's folder is there; the pipe tells
    // as well when the run ends without them.
    pollfd linesCome{reader, POLLIN, 0};
    ASSERT_EQ(poll(&linesCome, 1, 600'000), 1) << "no diagnostic line came";
    ASSERT_TRUE(linesCome.revents & POLLIN) << "the run ended before its first diagnostic line";
    const std::vector<fs::path> folders = temporaryFolders(out);
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = folders.front();
    EXPECT_TRUE(fs::exists(folder / "killed.tif"));

    const RunResult beside = runGrid(hill, out / "beside.tif", {"--width", "50"});
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(linesOf(beside.err).size(), 1u) << beside.err;
    EXPECT_TRUE(fs::exists(folder / "killed.tif")) << "the folder of a running run was touched";

    ASSERT_EQ(kill(writing, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writing, &status, 0), writing);
    close(reader);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(fs::exists(folder / "killed.tif")) << "nothing was left to remove";

    const RunResult next = runGrid(hill, out / "next.grd", {"--width", "50"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    const std::vector<std::string> errLines = linesOf(next.err);
    ASSERT_EQ(errLines.size(), 2u) << next.err;
    EXPECT_EQ(errLines[0],
              "velmora-grid: warning: removed 1 unfinished result(s) of runs that ended: " + folder.string());
    EXPECT_EQ(velmora_test::fileNamesIn(out), (std::vector<std::string>{"beside.tif", "next.grd"}));
}
