/*
 * Turns the program's arguments into the settings of one grid job, or into an error text. The
 * constructor first rewrites the arguments: GDAL spellings become long names, options with several
 * values are joined into one argument, and creation and configuration options are set aside. It
 * then hands the rest to the toolkit's parser and describes the options to it. parse() runs that
 * parser and lets the take... methods convert, check and store one group of options each. The
 * first failure sets the shared error text and ends parse() with usageError, so no later check
 * overwrites the message.
 */
#include "cli/GridCommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <map>
#include <optional>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <wx/msgout.h>

#include "common/SystemPath.h"
#include "VelmoraVersion.h"

namespace
{

// The toolkit's parser prints its complaints through wxMessageOutput; they
// are collected here so that the program can print them as one error line.
class CollectedMessages : public wxMessageOutput
{
public:
    // Appends rather than assigns, so that several messages from one parser run are all kept.
    void Output(const wxString& text) override { collected += text; }
    wxString collected;
};

// Puts a message output in place for one scope and restores the old one.
class MessageOutputSwap
{
public:
    // Set returns the output that was in force until now, which the destructor puts back.
    explicit MessageOutputSwap(wxMessageOutput* replacement)
        : previous(wxMessageOutput::Set(replacement)) {}
    ~MessageOutputSwap() { wxMessageOutput::Set(previous); }
    // A copy would restore the old output a second time, at the end of its own life, so copying is
    // ruled out.
    MessageOutputSwap(const MessageOutputSwap&) = delete;
    MessageOutputSwap& operator=(const MessageOutputSwap&) = delete;

private:
    wxMessageOutput* previous;
};

// One line; the toolkit names an option without a short form as
// "' (or width)'", which reads better as "'--width'".
wxString readableParserError(const wxString& collected)
{
    // In "' (or width)'" the opening takes 6 characters, so the name starts at index 6 and the
    // ")'" is found at 11. The 5 characters between them are "width", and the text goes on after
    // the two closing characters, at 13. A line without this pattern is returned with only its
    // blanks and line breaks tidied.
    wxString line = collected.Strip(wxString::both);
    line.Replace("\n", " ");
    const wxString opening = "' (or ";
    const size_t start = line.find(opening);
    const size_t end = start == wxString::npos ? wxString::npos : line.find(")'", start);
    if (end == wxString::npos)
        return line;
    const size_t nameStart = start + opening.length();
    return line.substr(0, start) + "'--" + line.substr(nameStart, end - nameStart) + "'"
           + line.substr(end + 2);
}

// GDAL's spellings of options that have a long name here.
const std::map<std::string_view, std::string_view> gdalSpellings = {
    {"-of", "--format"},   {"-ot", "--type"},          {"-a_srs", "--srs"}, {"-a_nodata", "--nodata"},
    {"-l", "--layer"},     {"-zfield", "--height-field"}, {"-q", "--quiet"},   {"-te", "--te"},
    {"-tr", "--tr"},       {"-ts", "--ts"},            {"-tap", "--tap"},   {"-co", "--co"},
    {"-t_srs", "--target-srs"}, {"-s_srs", "--source-srs"},
};

// Options that take several values; the toolkit's options take one, so
// their values travel joined by blanks.
const std::map<std::string_view, int> valueCounts = {
    {"--window", 4}, {"--te", 4}, {"--tr", 2}, {"--ts", 2}, {"--config", 2},
};

} // namespace

// Arguments arrive as bytes; they become strings through the file-name
// converter, which keeps every byte of a file name whatever the locale,
// so that the files are opened and written under the names given. The
// options that may be repeated (-co, --config) are collected here.
GridCommandLine::GridCommandLine(int argc, char** argv)
{
    // The buffers own the converted text and the pointers only refer to it. The pointers are
    // therefore collected after the last buffer has been added.
    std::vector<wxWCharBuffer> arguments;
    std::vector<wxChar*> pointers;
    for (int i = 0; i < argc; ++i)
    {
        std::string_view name = argv[i];
        // The program's own name at index 0 is never translated, even if it should match a
        // spelling in the table.
        if (const auto gdal = gdalSpellings.find(name); i > 0 && gdal != gdalSpellings.end())
            name = gdal->second;
        const auto several = valueCounts.find(name);
        const int values = several != valueCounts.end() ? several->second : 0;
        // The value is taken together with the option, so the parser sees neither. A -co at the
        // very end has no value to take and goes on to the parser, which then reports it.
        if (name == "--co" && i + 1 < argc)
        {
            creationOptions.push_back(systemPath(fromSystemPath(argv[++i])));
            continue;
        }
        // With -te at index 3 and argc 7, 3 + 4 reaches 7: only three arguments follow, one too
        // few. The message quotes the option as it was typed. Only the first such error is kept,
        // and parse() returns it before the parser runs.
        if (values > 0 && i + values >= argc && error.empty())
            error = wxString::Format("%s takes %d values", argv[i], values);
        if (values > 0 && i + values < argc)
        {
            // "-tr 10 10" becomes the single argument "--tr=10 10". Written behind the equals
            // sign, a negative coordinate such as -50 cannot be mistaken for an option.
            wxString joined = wxString::FromUTF8(name.data(), name.size()) + "=";
            for (int k = 1; k <= values; ++k)
                joined << (k > 1 ? " " : "") << fromSystemPath(argv[i + k]);
            // Moves on to the last value, so that the loop's own step leads to the argument after
            // it. For --config at index 5 this makes i 7, and the key and value are read from 6
            // and 7; the lines below rely on this having happened first.
            i += values;
            if (name == "--config")
            {
                configOptions.emplace_back(systemPath(fromSystemPath(argv[i - 1])),
                                           systemPath(fromSystemPath(argv[i])));
                continue;
            }
            arguments.push_back(joined.wc_str());
            continue;
        }
        // An argument that was not translated may be a file name and goes through the file-name
        // converter. A translated one is a plain option name from the table.
        arguments.push_back((name == argv[i] ? fromSystemPath(argv[i])
                                             : wxString::FromUTF8(name.data(), name.size()))
                                .wc_str());
    }
    // From here on argc counts the rewritten arguments, which can be fewer than those given.
    argc = static_cast<int>(arguments.size());
    for (wxWCharBuffer& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    parser.SetCmdLine(argc, pointers.data());
    describeOptions();
}

// The long names are the keys by which parse() and the take... methods ask for the values, so a
// name changed here must be changed there too. Most numbers are declared as plain text because
// toNumber converts them independently of the locale.
void GridCommandLine::describeOptions()
{
    parser.SetLogo("velmora-grid: interpolates an elevation grid from contour lines and\n"
                   "writes it as a Surfer ASCII grid (DSAA) or any raster GDAL writes, the same\n"
                   "job as the Velmora dialog.");
    // An option with the help flag makes Parse return -1 and waives the required parameters.
    // parse() relies on that value to tell help and version from a usage error.
    parser.AddSwitch("h", "help", "show this help and exit", wxCMD_LINE_OPTION_HELP);
    // Marked like --help so that it needs neither the files nor --width.
    parser.AddLongSwitch("version", "print the version and exit", wxCMD_LINE_OPTION_HELP);
    parser.AddLongOption("width", "raster width: the cell size, the distance of the grid nodes "
                                  "(or -tr/-ts)");
    parser.AddLongOption("xmin", "x of the lower-left node (default: extent of the lines)");
    parser.AddLongOption("ymin", "y of the lower-left node (default: extent of the lines)");
    parser.AddLongOption("xmax", "x of the upper-right corner (default: extent of the lines)");
    parser.AddLongOption("ymax", "y of the upper-right corner (default: extent of the lines)");
    parser.AddLongOption("te", "XMIN YMIN XMAX YMAX: the pixel edges of the raster, nodes at the "
                               "pixel centres (as gdal_grid -te)");
    parser.AddLongOption("tr", "RES RES: the pixel size, square only (as gdal_grid -tr)");
    parser.AddLongOption("ts", "COLS ROWS: the number of pixels (as gdal_grid -outsize)");
    parser.AddLongSwitch("tap", "align the pixel edges to multiples of the pixel size (as "
                                "gdalwarp -tap)");
    parser.AddLongOption("window", "COL ROW COLS ROWS: only this window of the raster's nodes "
                                   "(0-based, row 0 the southern row); its nodes, heights and lines "
                                   "are those of the whole raster's");
    parser.AddLongOption("max-distance", "D: keep nodes blank whose first contour lies farther "
                                         "than D, or their second farther than 1.5 D (map units; "
                                         "default: no limit, every node gets a height)");
    // The parser converts this one itself, so takeSearch asks for it with a long and not with a
    // string.
    parser.AddLongOption("threads", "N: interpolate on N threads at most (default: one per core)",
                         wxCMD_LINE_VAL_NUMBER);
    parser.AddLongOption("layer", "(-l) the layer of a vector INPUT to read (default: the first "
                                  "layer of lines or polygons)");
    parser.AddLongOption("height-field", "(-zfield) the field of a vector INPUT that holds the "
                                         "heights (default: elev, elevation, height, hoehe, z, "
                                         "contour or level, else the lines' Z)");
    parser.AddLongOption("format", "(-of) the GDAL raster driver of OUTPUT, or DSAA (default: by "
                                   "the extension, .grd DSAA, .tif GeoTIFF)");
    parser.AddLongOption("type", "(-ot) Float32 (default), Float64, Int16, Int32 or UInt16: the "
                                 "cell type of OUTPUT written through GDAL; integers are rounded");
    // Described for the usage text and for a -co left without a value; the constructor has already
    // taken the complete pairs away. The same holds for --config below.
    parser.AddLongOption("co", "(-co) NAME=VALUE: a creation option of the GDAL driver; repeatable");
    parser.AddLongOption("srs", "(-a_srs) the coordinate system of the grid, as EPSG:code, WKT or "
                                "PROJ (default: the one of the contour layer)");
    parser.AddLongOption("target-srs", "(-t_srs) reproject the contours into this coordinate system "
                                       "before gridding (as ogr2ogr -t_srs); the corners, pixels and "
                                       "width are then in it, and the grid carries it");
    parser.AddLongOption("source-srs", "(-s_srs) the coordinate system the contours are in, in place "
                                       "of the layer's (as ogr2ogr -s_srs; a BNA file has none)");
    parser.AddLongOption("nodata", "(-a_nodata) the value of blank nodes in OUTPUT written through "
                                   "GDAL (default: -3.4028235e+38; for integer types the type's "
                                   "lowest, for UInt16 its highest)");
    parser.AddLongOption("config", "KEY VALUE: a GDAL configuration option; repeatable");
    parser.AddLongOption("preview", "also write a shaded relief picture of the grid to this "
                                    "PNG file");
    parser.AddLongOption("states", "also write the node states to this raster (Byte: 0 to 3 as in "
                                   "the diagnostic lines, 4 and 5 completed by the wider search, "
                                   "255 nodata)");
    parser.AddLongOption("diagnostics", "write the diagnostic line of every node to this file "
                                        "(- for standard output)");
    parser.AddLongSwitch("quiet", "(-q) print nothing but errors: no progress, warnings or summary");
    // Neither parameter is marked optional, so the parser refuses a call that lacks one. Their
    // order fixes the indices in parse(): 0 is the input, 1 the output.
    parser.AddParam("INPUT", wxCMD_LINE_VAL_STRING);
    parser.AddParam("OUTPUT", wxCMD_LINE_VAL_STRING);

    parser.AddUsageText(
        "\nINPUT is an Atlas BNA file (.bna) or any vector file GDAL reads (GeoPackage,\n"
        "Shapefile, GeoJSON, DXF...) of lines or polygons; OUTPUT a Surfer ASCII grid\n"
        "(.grd) or any raster GDAL writes (.tif: tiled, compressed GeoTIFF, north up,\n"
        "with nodata and the coordinate system).\n"
        "Numbers use the point as decimal separator (12.5), whatever the locale.\n"
        "The raster is given either by its nodes (--width, and corners in either order,\n"
        "each one left out taken from the extent of the lines) or, as GDAL's tools take\n"
        "it, by its pixels (-tr or -ts, with -te or the extent of the lines; -tap).\n"
        "Progress, warnings, errors and a closing summary go to standard error; the\n"
        "diagnostic line of every node only with --diagnostics. An existing OUTPUT is\n"
        "replaced only by a complete grid.\n"
        "\nExamples:\n"
        "  velmora-grid contours.gpkg dem.tif --width 10 --srs EPSG:2193 --preview dem.png\n"
        "  velmora-grid contours.gpkg dem.tif -tr 10 10 -tap -co COMPRESS=ZSTD\n"
        "\nExit status:\n"
        "  0  the grid was written\n"
        "  2  bad usage or values (options, numbers, a raster that is empty or too large,\n"
        "     a coordinate system or output format that cannot be used)\n"
        "  3  INPUT is missing, unreadable or holds no contour point\n"
        "  4  the result was not written\n"
        "  5  the grid was written, but the diagnostic lines broke off (a closed pipe\n"
        "     or a full disk); they are incomplete\n"
        "  6  the grid was written, but no node got a height\n"
        "  7  the grid was written, but the preview picture or the states raster was not\n"
        "     (their paths are checked before the run: a failure while writing them)");
}

wxString GridCommandLine::getUsage() const
{
    // The text is built from the descriptions given in the constructor, so it can be had without
    // calling parse() first.
    return parser.GetUsageString();
}

wxString GridCommandLine::getVersion()
{
    // The two literals are joined by the compiler, which requires VELMORA_VERSION to be a string
    // literal.
    return "velmora-grid " VELMORA_VERSION;
}

// Settings are to be used only after Outcome::run; after usageError they may be partly filled. The
// order matters in one place: takePixels has to come before the checks on --width and the corners,
// which look at job.pixels.
GridCommandLine::Outcome GridCommandLine::parse()
{
    // An option short of values was found in the constructor. It wins over everything else, even a
    // --help on the same line.
    if (!error.empty())
        return Outcome::usageError;
    CollectedMessages messages;
    int status = 0;
    {
        const MessageOutputSwap swap(&messages);
        // With false the parser does not print the usage text itself. The inner scope puts the old
        // message output back as soon as parsing is over.
        status = parser.Parse(false);
    }
    if (status == -1)
        return parser.Found("version") ? Outcome::version : Outcome::help;
    // Any other value than 0 means a syntax error, whose messages have been collected and are now
    // made into one line.
    if (status != 0)
    {
        error = readableParserError(messages.collected);
        return Outcome::usageError;
    }

    velmora::GridSettings& job = settings.job;
    job.input = systemPath(parser.GetParam(0));
    job.output = systemPath(parser.GetParam(1));
    job.creationOptions = creationOptions;
    job.gdalConfig = configOptions;
    settings.quiet = parser.Found("quiet");
    takeText("layer", job.read.layer);
    takeText("height-field", job.read.heightField);
    takeText("format", job.format);
    takeText("srs", job.coordinateSystem);
    takeText("target-srs", job.targetCoordinateSystem);
    takeText("source-srs", job.sourceCoordinateSystem);
    takeText("preview", job.preview);
    takeText("states", job.states);
    takeText("diagnostics", settings.diagnostics);
    if (!takeCellType() || !takeWindow() || !takePixels())
        return Outcome::usageError;
    // Equal truth values are the two wrong cases: both true means that the cell size is given
    // twice, both false that it is not given at all. Exactly one of the two must be there.
    if (parser.Found("width") == job.pixels.has_value())
    {
        error = job.pixels ? "--width and the pixels (-tr, -ts) cannot both be given"
                           : "the cell size is missing: give --width, or -tr or -ts";
        return Outcome::usageError;
    }
    // The width is read only when there are no pixels. Each call returns true for an option that
    // is absent, so the chain stops at the first malformed value and leaves its message in error.
    if ((!job.pixels && !takeNumber("width", job.cellSize))
        || !takeCorner("xmin", job.xMin)
        || !takeCorner("ymin", job.yMin)
        || !takeCorner("xmax", job.xMax)
        || !takeCorner("ymax", job.yMax)
        || !takeCorner("nodata", job.noData)
        || !takeSearch())
        return Outcome::usageError;
    // Pixels bring their own edges through -te, so a corner beside them would describe the raster
    // a second time.
    if (job.pixels && (job.xMin || job.yMin || job.xMax || job.yMax))
    {
        error = "the corners (--xmin...) and the pixels (-te, -tr, -ts) cannot both be given";
        return Outcome::usageError;
    }
    return Outcome::run;
}

// Checks the form of the number only, not its sign or size. On failure the target keeps its value.
// An option that was not given would leave the text empty and fail as well, so callers ask for it
// first unless it is required.
bool GridCommandLine::takeNumber(const wxString& option, double& target)
{
    wxString text;
    parser.Found(option, &text);
    const std::string narrow = text.utf8_string();
    const std::optional<double> number = toNumber(narrow);
    if (!number)
    {
        error = "--" + option + ": '" + text + "' is not a number";
        return false;
    }
    target = *number;
    return true;
}

// An option that is absent leaves the target as it was, so the defaults of the settings stay in
// force.
void GridCommandLine::takeText(const wxString& option, std::string& target)
{
    if (wxString text; parser.Found(option, &text))
        target = systemPath(text);
}

bool GridCommandLine::takeWindow()
{
    wxString text;
    if (!parser.Found("window", &text))
        return true;
    std::istringstream numbers(text.utf8_string());
    // Read wider than the 32 bits stored later, so that 3000000000 arrives intact and is refused
    // by the range check instead of wrapping.
    long long values[4] = {};
    for (long long& value : values)
        numbers >> value;
    // Catches whatever follows the fourth number: "0 0 10 10 5" leaves "5" and "0 0 10 10.5"
    // leaves ".5", and both are refused. The comma expression reads it only if all four numbers
    // were read.
    std::string rest;
    if (numbers.fail() || (numbers >> rest, !rest.empty()) || values[0] < 0 || values[1] < 0
        || values[2] < 1 || values[3] < 1 || values[2] > INT32_MAX || values[3] > INT32_MAX
        || values[0] > INT32_MAX || values[1] > INT32_MAX)
    {
        error = "--window: '" + text + "' is not COL ROW COLS ROWS (four whole numbers, the "
                "last two at least 1)";
        return false;
    }
    settings.job.window = {static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                           static_cast<int32_t>(values[2]), static_cast<int32_t>(values[3])};
    return true;
}

bool GridCommandLine::takeCellType()
{
    wxString type;
    if (!parser.Found("type", &type))
        return true;
    const std::pair<const char*, velmora::DataType> types[] = {
        {"Float32", velmora::DataType::float32}, {"Float64", velmora::DataType::float64},
        {"Int16", velmora::DataType::int16},     {"Int32", velmora::DataType::int32},
        {"UInt16", velmora::DataType::uint16},
    };
    // The comparison ignores case, so "float32" is taken as Float32.
    for (const auto& [name, value] : types)
        if (type.IsSameAs(name, false))
        {
            settings.job.dataType = value;
            return true;
        }
    error = "--type: '" + type + "' is none of Float32, Float64, Int16, Int32 and UInt16";
    return false;
}

// Several numbers in one option value, as many as wanted.
bool GridCommandLine::takeNumbers(const wxString& option, std::vector<double>& numbers, size_t count)
{
    wxString text;
    parser.Found(option, &text);
    // takePixels passes the same vector for each of its options; without clearing, the two numbers
    // of -tr would be added to the four of -te.
    numbers.clear();
    std::istringstream words(text.utf8_string());
    for (std::string word; words >> word;)
    {
        const std::optional<double> number = toNumber(word);
        if (!number)
            break;
        numbers.push_back(*number);
    }
    // Too many numbers are refused like too few: "10 10 10" gives three where -tr wants two.
    if (numbers.size() == count)
        return true;
    error = "--" + option + ": '" + text + "' is not " + std::to_string(count) + " numbers";
    return false;
}

// -te, -tr, -ts and -tap: the raster by its pixels.
bool GridCommandLine::takePixels()
{
    // Without any of the three, job.pixels stays empty, which tells parse() to expect --width.
    if (!parser.Found("te") && !parser.Found("tr") && !parser.Found("ts"))
    {
        if (!parser.Found("tap"))
            return true;
        error = "-tap aligns the pixels of -tr; give -tr as well";
        return false;
    }
    velmora::PixelGrid pixels;
    pixels.alignToResolution = parser.Found("tap");
    std::vector<double> numbers;
    if (parser.Found("te"))
    {
        if (!takeNumbers("te", numbers, 4))
            return false;
        pixels.edges = velmora::Extent{numbers[0], numbers[1], numbers[2], numbers[3]};
    }
    if (parser.Found("tr"))
    {
        if (!takeNumbers("tr", numbers, 2))
            return false;
        // The sizes are compared as numbers, not as text, so "10 10.0" counts as square. The
        // negated comparison refuses zero and negative sizes.
        if (numbers[0] != numbers[1] || !(numbers[0] > 0.0))
        {
            error = "-tr: the pixels must be square, of one positive size (RES RES); Velmora makes "
                    "square cells only";
            return false;
        }
        pixels.resolution = numbers[0];
    }
    if (parser.Found("ts"))
    {
        if (!takeNumbers("ts", numbers, 2))
            return false;
        // The numbers come as doubles, so 1e3 is accepted as 1000 while 10.5 differs from its
        // floor and is refused. The upper limit must be checked before the casts, because
        // converting a double outside the range of int32_t is undefined.
        if (numbers[0] < 1 || numbers[1] < 1 || numbers[0] > INT32_MAX || numbers[1] > INT32_MAX
            || numbers[0] != std::floor(numbers[0]) || numbers[1] != std::floor(numbers[1]))
        {
            error = "-ts: the number of pixels must be two whole numbers, at least 1";
            return false;
        }
        pixels.columns = static_cast<int32_t>(numbers[0]);
        pixels.rows = static_cast<int32_t>(numbers[1]);
    }
    // A resolution or column count of 0 stands for an option that was not given; the checks above
    // let no given value be 0.
    if (pixels.resolution > 0.0 && pixels.columns > 0)
    {
        error = "-tr and -ts cannot both be given";
        return false;
    }
    if (pixels.resolution == 0.0 && pixels.columns == 0)
    {
        error = "-te needs the pixel size (-tr) or the number of pixels (-ts)";
        return false;
    }
    // Stored only after every check has passed, so a failure leaves job.pixels empty.
    settings.job.pixels = pixels;
    return true;
}

// Handles any optional number, also --nodata and --max-distance. Absence is no error: the target
// stays empty and the result is true. The target is set only once the number has been read.
bool GridCommandLine::takeCorner(const wxString& option, std::optional<double>& target)
{
    if (!parser.Found(option))
        return true;
    double value = 0.0;
    if (!takeNumber(option, value))
        return false;
    target = value;
    return true;
}

// The library refuses a distance that is not positive and a negative
// thread count, with its own words.
bool GridCommandLine::takeSearch()
{
    std::optional<double> distance;
    if (!takeCorner("max-distance", distance))
        return false;
    if (distance)
        settings.job.maxDistance = *distance;
    // The limits keep the value within an int before the cast: 5000000 becomes 1048576. A negative
    // count such as -7 becomes -1 and so stays negative for the library to refuse.
    if (long threads = 0; parser.Found("threads", &threads))
        settings.job.threads = static_cast<int>(std::clamp(threads, -1L, 1L << 20));
    return true;
}

// Accepts a text only if all of it is one finite number, with the point as decimal separator in
// every locale. "12,5" stops at the comma and gives nothing, as does an empty text. "+5" is read
// as 5, while "+-5" keeps its plus sign and fails.
std::optional<double> GridCommandLine::toNumber(std::string_view text)
{
    // from_chars takes no plus sign; allow one, but not before a minus.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const char* const end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    // from_chars reads "inf" and "nan" without an error, so isfinite has to turn them away. A
    // number too large for a double, such as 1e999, is caught by the status.
    if (status != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}
