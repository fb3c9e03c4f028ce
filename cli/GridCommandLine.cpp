#include "cli/GridCommandLine.h"

#include <charconv>
#include <cmath>
#include <climits>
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
    void Output(const wxString& text) override { collected += text; }
    wxString collected;
};

// Puts a message output in place for one scope and restores the old one.
class MessageOutputSwap
{
public:
    explicit MessageOutputSwap(wxMessageOutput* replacement)
        : previous(wxMessageOutput::Set(replacement)) {}
    ~MessageOutputSwap() { wxMessageOutput::Set(previous); }
    MessageOutputSwap(const MessageOutputSwap&) = delete;
    MessageOutputSwap& operator=(const MessageOutputSwap&) = delete;

private:
    wxMessageOutput* previous;
};

// One line; the toolkit names an option without a short form as
// "' (or width)'", which reads better as "'--width'".
wxString readableParserError(const wxString& collected)
{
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

} // namespace

// Arguments arrive as bytes; they become strings through the file-name
// converter, which keeps every byte of a file name whatever the locale,
// so that the files are opened and written under the names given.
GridCommandLine::GridCommandLine(int argc, char** argv)
{
    std::vector<wxWCharBuffer> arguments;
    std::vector<wxChar*> pointers;
    for (int i = 0; i < argc; ++i)
    {
        // The toolkit's options take one value; the four numbers of a
        // window travel as one.
        if (std::string_view(argv[i]) == "--window" && i + 4 < argc)
        {
            wxString window = "--window=";
            for (int k = 1; k <= 4; ++k)
                window << (k > 1 ? " " : "") << fromSystemPath(argv[i + k]);
            arguments.push_back(window.wc_str());
            i += 4;
            continue;
        }
        arguments.push_back(fromSystemPath(argv[i]).wc_str());
    }
    argc = static_cast<int>(arguments.size());
    for (wxWCharBuffer& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    parser.SetCmdLine(argc, pointers.data());
    describeOptions();
}

void GridCommandLine::describeOptions()
{
    parser.SetLogo("velmora-grid: interpolates an elevation grid from contour lines and\n"
                   "writes it as a Surfer ASCII grid (DSAA), the same job as the Velmora dialog.");
    parser.AddSwitch("h", "help", "show this help and exit", wxCMD_LINE_OPTION_HELP);
    // Marked like --help so that it needs neither the files nor --width.
    parser.AddLongSwitch("version", "print the version and exit", wxCMD_LINE_OPTION_HELP);
    parser.AddLongOption("width", "raster width: the spacing of the grid nodes (required)",
                         wxCMD_LINE_VAL_STRING, wxCMD_LINE_OPTION_MANDATORY);
    parser.AddLongOption("xmin", "x of the lower-left corner (default: extent of the lines)");
    parser.AddLongOption("ymin", "y of the lower-left corner (default: extent of the lines)");
    parser.AddLongOption("xmax", "x of the upper-right corner (default: extent of the lines)");
    parser.AddLongOption("ymax", "y of the upper-right corner (default: extent of the lines)");
    parser.AddLongSwitch("quiet", "do not print the diagnostic line of every node");
    parser.AddLongOption("window", "COL ROW COLS ROWS: only this window of the raster's nodes "
                                   "(0-based, row 0 the southern row); its nodes, heights and lines "
                                   "are those of the whole raster's");
    parser.AddLongOption("layer", "the layer of a vector INPUT to read (default: the first "
                                  "layer of lines or polygons)");
    parser.AddLongOption("height-field", "the field of a vector INPUT that holds the heights "
                                         "(default: elev, elevation, height, hoehe, z, contour "
                                         "or level, else the lines' Z)");
    parser.AddLongOption("format", "the GDAL raster driver of OUTPUT, or DSAA (default: by the "
                                   "extension, .grd DSAA, .tif GeoTIFF)");
    parser.AddLongOption("type", "Float32 (default) or Float64: the cell type of OUTPUT written "
                                 "through GDAL");
    parser.AddLongOption("srs", "the coordinate system of the grid, as EPSG:code, WKT or PROJ "
                                "(default: the one of the contour layer)");
    parser.AddLongOption("preview", "also write a shaded relief picture of the grid to this "
                                    "PNG file");
    parser.AddParam("INPUT", wxCMD_LINE_VAL_STRING);
    parser.AddParam("OUTPUT", wxCMD_LINE_VAL_STRING);

    parser.AddUsageText(
        "\nINPUT is an Atlas BNA file (.bna) or any vector file GDAL reads (GeoPackage,\n"
        "Shapefile, GeoJSON, DXF...) of lines or polygons; OUTPUT a Surfer ASCII grid\n"
        "(.grd) or any raster GDAL writes (.tif: tiled, compressed GeoTIFF, north up,\n"
        "with nodata and the coordinate system).\n"
        "Numbers use the point as decimal separator (12.5), whatever the locale.\n"
        "Corners may be given in either order; each one left out is taken from the\n"
        "extent of the lines. One diagnostic line per grid node goes to standard\n"
        "output (not with --quiet); progress, warnings, errors and a closing summary\n"
        "go to standard error. An existing OUTPUT is replaced only by a complete grid.\n"
        "\nExample:\n"
        "  velmora-grid contours.gpkg dem.tif --width 10 --srs EPSG:2193 --preview dem.png\n"
        "\nExit status:\n"
        "  0  the grid was written\n"
        "  2  bad usage or values (options, numbers, a raster that is empty or too large,\n"
        "     a coordinate system or output format that cannot be used)\n"
        "  3  INPUT is missing, unreadable or holds no contour point\n"
        "  4  the result was not written\n"
        "  5  the grid was written, but the diagnostic lines on standard output broke\n"
        "     off (a closed pipe or a full disk); they are incomplete");
}

wxString GridCommandLine::getUsage() const
{
    return parser.GetUsageString();
}

wxString GridCommandLine::getVersion()
{
    return "velmora-grid " VELMORA_VERSION;
}

GridCommandLine::Outcome GridCommandLine::parse()
{
    CollectedMessages messages;
    int status = 0;
    {
        const MessageOutputSwap swap(&messages);
        status = parser.Parse(false);
    }
    if (status == -1)
        return parser.Found("version") ? Outcome::version : Outcome::help;
    if (status != 0)
    {
        error = readableParserError(messages.collected);
        return Outcome::usageError;
    }

    velmora::GridSettings& job = settings.job;
    job.input = systemPath(parser.GetParam(0));
    job.output = systemPath(parser.GetParam(1));
    settings.quiet = parser.Found("quiet");
    takeText("layer", job.read.layer);
    takeText("height-field", job.read.heightField);
    takeText("format", job.format);
    takeText("srs", job.coordinateSystem);
    takeText("preview", job.preview);
    if (!takeCellType() || !takeWindow())
        return Outcome::usageError;
    if (!takeNumber("width", job.cellSize)
        || !takeCorner("xmin", job.xMin)
        || !takeCorner("ymin", job.yMin)
        || !takeCorner("xmax", job.xMax)
        || !takeCorner("ymax", job.yMax))
        return Outcome::usageError;
    return Outcome::run;
}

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
    long long values[4] = {};
    for (long long& value : values)
        numbers >> value;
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
    if (!parser.Found("type", &type) || type.IsSameAs("Float32", false))
        return true;
    if (!type.IsSameAs("Float64", false))
    {
        error = "--type: '" + type + "' is neither Float32 nor Float64";
        return false;
    }
    settings.job.dataType = velmora::DataType::float64;
    return true;
}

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

std::optional<double> GridCommandLine::toNumber(std::string_view text)
{
    // from_chars takes no plus sign; allow one, but not before a minus.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const char* const end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    if (status != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}
