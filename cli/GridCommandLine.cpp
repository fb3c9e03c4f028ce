/*
 * Turns the arguments of velmora-grid into the settings of one gridding job, or into a single
 * error text. Reading has two passes: readArguments first sorts the arguments into operands and
 * into occurrences, which are kept under an option's long name, and checks only spellings and the
 * number of values. The take functions then fetch the values from the occurrences, check them and
 * write them to settings.job. Each returns false after fail() has set the error, and parse() stops
 * at the first of these. Both passes add to members that are never cleared here, so parse() is
 * meant for one call per object.
 */
#include "cli/GridCommandLine.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelmoraVersion.h"

namespace {

// One option of the command line. Its spellings take the same values.
struct Option
{
    // Also the key under which the rest of the code asks for the option: a name changed here must
    // change in the calls of given(), lastText() and the take functions too, as nothing but the
    // text connects them.
    std::string_view name;       // the long spelling, after "--"; its values are kept under it
    std::string_view singleDash; // GDAL's spelling (or h), after "-"; empty for none
    // Exactly this many are required. 0 marks a switch, and 1 has a meaning of its own in
    // valuesOf: the text after an equals sign is then kept whole, blanks included.
    int valueCount;
    std::string_view values; // the values as --help names them
    std::string_view help;
};

// In the order of --help. GDAL's tools spell their options with one dash
// and several letters (-te), so the options are read here: the common
// parsers split such a spelling into one-letter options.
constexpr Option options[] = {
    {"help", "h", 0, "", "show this help and exit"},
    {"version", "", 0, "", "print the version and exit"},
    {"width", "", 1, "<size>",
     "raster width: the cell size, the distance of the grid nodes (or -tr/-ts/--like)"},
    {"xmin", "", 1, "<x>", "x of the lower-left node (default: extent of the lines)"},
    {"ymin", "", 1, "<y>", "y of the lower-left node (default: extent of the lines)"},
    {"xmax", "", 1, "<x>", "x of the upper-right corner (default: extent of the lines)"},
    {"ymax", "", 1, "<y>", "y of the upper-right corner (default: extent of the lines)"},
    {"te", "te", 4, "<xmin> <ymin> <xmax> <ymax>",
     "the pixel edges of the raster, nodes at the pixel centres (as gdal_grid -te)"},
    {"txe", "txe", 2, "<xmin> <xmax>",
     "the pixel edges along x (as gdal_grid -txe; with -tye, in place of -te)"},
    {"tye", "tye", 2, "<ymin> <ymax>", "the pixel edges along y (as gdal_grid -tye)"},
    {"tr", "tr", 2, "<xres> <yres>", "the pixel size along x and y (as gdal_grid -tr)"},
    {"ts", "ts", 2, "<width> <height>", "the number of pixels along x and y (as gdalwarp -ts)"},
    {"outsize", "outsize", 2, "<width> <height>", "the number of pixels, as -ts (gdal_grid's spelling)"},
    {"tap", "tap", 0, "", "align the pixel edges to multiples of the pixel size (as gdalwarp -tap)"},
    {"like", "", 1, "<raster>",
     "the pixels of this raster (a DEM): its size and geotransform, and its coordinate system "
     "where neither -t_srs nor -a_srs is given (the contours reprojected into it, or it "
     "assigned to contours without one)"},
    {"window", "", 4, "<col> <row> <cols> <rows>",
     "only this window of the raster's nodes (0-based, row 0 the southern row); its nodes, "
     "heights and lines are those of the whole raster's"},
    {"max-distance", "", 1, "<distance>",
     "keep nodes blank whose first contour lies farther than <distance>, or their second farther "
     "than 1.5 times it (map units; default: no limit, every node gets a height)"},
    {"threads", "", 1, "<count>", "interpolate on <count> threads at most (default: one per core)"},
    {"method", "", 1, "rings|distance",
     "how a node's two contours are found and weighted: rings half a cell apart (default), or "
     "exact distances to the nearest segments"},
    {"layer", "l", 1, "<layer>",
     "the layer of a vector INPUT to read (default: the first layer of lines or polygons)"},
    {"height-field", "zfield", 1, "<field>",
     "the field of a vector INPUT that holds the heights (default: elev, elevation, height, "
     "hoehe, z, contour or level, else the lines' Z)"},
    {"format", "of", 1, "<format>",
     "the GDAL raster driver of OUTPUT, or DSAA (default: by the extension, .grd DSAA, .tif "
     "GeoTIFF)"},
    {"type", "ot", 1, "<type>",
     "Float32 (default), Float64, Int16, Int32 or UInt16: the cell type of OUTPUT written "
     "through GDAL; integers are rounded"},
    {"co", "co", 1, "<NAME>=<VALUE>", "a creation option of the GDAL driver; repeatable"},
    {"srs", "a_srs", 1, "<srs_def>",
     "the coordinate system of the grid, as EPSG:code, WKT or PROJ (default: the one of the "
     "contour layer)"},
    {"target-srs", "t_srs", 1, "<srs_def>",
     "reproject the contours into this coordinate system before gridding (as ogr2ogr -t_srs); "
     "the corners, pixels and width are then in it, and the grid carries it"},
    {"source-srs", "s_srs", 1, "<srs_def>",
     "the coordinate system the contours are in, in place of the layer's (as ogr2ogr -s_srs; "
     "a BNA file has none)"},
    {"nodata", "a_nodata", 1, "<value>",
     "the value of blank nodes in OUTPUT written through GDAL (default: -3.4028235e+38; for "
     "integer types the type's lowest, for UInt16 its highest)"},
    {"clipsrc", "clipsrc", 1, "<FILE|WKT|hull>",
     "grid only the nodes inside these polygons (as gdal_grid -clipsrc): a vector file's, a WKT "
     "POLYGON or MULTIPOLYGON, or hull, the convex hull of the contours; in the contours' "
     "coordinate system (a file's own is moved to the grid's). Nodes outside are blank"},
    {"clipsrclayer", "clipsrclayer", 1, "<layer>",
     "the layer of the -clipsrc file (default: the first layer of polygons)"},
    {"clipsrcwhere", "clipsrcwhere", 1, "<expression>",
     "only the features of the -clipsrc file that pass this attribute filter (OGR SQL WHERE)"},
    {"config", "", 2, "<KEY> <VALUE>", "a GDAL configuration option; repeatable"},
    {"preview", "", 1, "<picture.png>", "also write a shaded relief picture of the grid to this PNG file"},
    {"states", "", 1, "<states.tif>",
     "also write the node states to this raster (Byte: 0 to 3 as in the diagnostic lines, 4 and "
     "5 completed by the wider search, 6 outside the -clipsrc boundary, 255 nodata)"},
    {"diagnostics", "", 1, "<file>",
     "write the diagnostic line of every node to this file (- for standard output)"},
    {"quiet", "q", 0, "", "print nothing but errors: no progress, warnings or summary"},
};

// The option that "--name" or "-name" spells, or nullptr.
const Option* findOption(std::string_view spelling)
{
    // The spelling must hold at least one character, the dash. Two dashes are looked up among the
    // long names and one among the short ones, so "-width" finds nothing while "-te" and "--te"
    // find the same option. The test for an empty name matters because many options have an empty
    // singleDash, which a bare dash would otherwise match.
    const bool isLong = spelling.starts_with("--");
    const std::string_view name = spelling.substr(isLong ? 2 : 1);
    for (const Option& option : options)
        if (!name.empty() && name == (isLong ? option.name : option.singleDash))
            return &option;
    return nullptr;
}

// Runs of blanks count as one separator, and blanks at either end yield no empty word; empty or
// blank text gives an empty list. For "10  20" the words are cut at 0 to 2 and 4 to 6, after which
// the search finds no further start.
std::vector<std::string> blankSeparatedWords(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    std::vector<std::string> words;
    for (size_t start = text.find_first_not_of(blanks); start != std::string_view::npos;) {
        // The last word has no blank behind it, so the search gives npos; min turns that into the
        // end of the text.
        const size_t end = std::min(text.find_first_of(blanks, start), text.size());
        words.emplace_back(text.substr(start, end - start));
        start = text.find_first_not_of(blanks, end);
    }
    return words;
}

// The first value is recognised by its address and not by its text, so that equal values are still
// separated: "5" and "5" give "5 5".
std::string joined(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values)
        text.append(&value == &values.front() ? "" : " ").append(value);
    return text;
}

// The values of an option: the arguments from `next` on, as many as it
// takes and whatever they look like, or the text after its '=' (the
// values of one that takes several separated by blanks in it). `next`
// moves past the arguments taken; fewer values come back when the
// arguments run out or the text holds another number of them.
std::vector<std::string> valuesOf(const Option& option, std::optional<std::string_view> attached,
                                  const std::vector<std::string>& arguments, size_t& next)
{
    // With one value the text stays as it is, so a path or a filter with blanks in it survives and
    // "--layer=" gives one empty value. With several, "--tr=10 20" is split into two.
    if (attached)
        return option.valueCount == 1 ? std::vector<std::string>{std::string(*attached)}
                                      : blankSeparatedWords(*attached);
    // Needs next to be at most arguments.size(), or the subtraction would wrap around. Three
    // arguments left for -te, which takes four, give three values, and readArguments reports the
    // shortage.
    const size_t count = std::min(size_t(option.valueCount), arguments.size() - next);
    std::vector<std::string> values(arguments.begin() + next, arguments.begin() + next + count);
    next += count;
    return values;
}

// The option with its values, as --help lists it and messages quote it.
std::string synopsis(const Option& option, std::string_view spelling)
{
    std::string text(spelling);
    if (!option.values.empty())
        text.append(" ").append(option.values);
    return text;
}

// The spelling is the one the user typed, without a value after an equals sign. For -te the
// message reads "-te takes 4 values: -te <xmin> <ymin> <xmax> <ymax>".
std::string valueCountFault(const Option& option, std::string_view spelling)
{
    const std::string name(spelling);
    if (option.valueCount == 0)
        return name + " takes no value";
    const std::string count =
        option.valueCount == 1 ? "a value" : std::to_string(option.valueCount) + " values";
    return name + " takes " + count + ": " + synopsis(option, spelling);
}

// The length of the UTF-8 sequence that text begins with, or 0 when its
// first bytes are not well-formed UTF-8 (Unicode's table of well-formed
// sequences: no overlong form, no surrogate, nothing beyond U+10FFFF).
size_t utf8Length(std::string_view text)
{
    // One row of the table: a range of first bytes, the range allowed for the second byte after
    // them, and the length of the whole sequence. The second byte needs a range of its own because
    // it is there that overlong forms, surrogates and values beyond the last code point show.
    struct Form
    {
        unsigned char leadFirst, leadLast, secondFirst, secondLast;
        size_t length;
    };
    static constexpr Form forms[] = {
        {0xc2, 0xdf, 0x80, 0xbf, 2}, {0xe0, 0xe0, 0xa0, 0xbf, 3}, {0xe1, 0xec, 0x80, 0xbf, 3},
        {0xed, 0xed, 0x80, 0x9f, 3}, {0xee, 0xef, 0x80, 0xbf, 3}, {0xf0, 0xf0, 0x90, 0xbf, 4},
        {0xf1, 0xf3, 0x80, 0xbf, 4}, {0xf4, 0xf4, 0x80, 0x8f, 4},
    };
    // Goes through unsigned char, since a plain char may be signed and bytes from 0x80 on would
    // then compare as negative numbers. The text must not be empty, as byte(0) is read without a
    // test.
    const auto byte = [text](size_t k) { return static_cast<unsigned char>(text[k]); };
    if (byte(0) < 0x80)
        return 1;
    // The ranges of first bytes do not overlap, so the first row that fits decides. The bytes e2
    // 82 ac fall into the row from e1 to ec, have a second byte between 80 and bf, and give 3.
    for (const Form& form : forms) {
        if (byte(0) < form.leadFirst || byte(0) > form.leadLast)
            continue;
        // The length is compared first, so that a sequence cut off by the end of the text is
        // refused before its missing bytes are read.
        if (text.size() < form.length || byte(1) < form.secondFirst || byte(1) > form.secondLast)
            return 0;
        // From the third byte on, each must have the form 10xxxxxx, whatever the first byte was.
        for (size_t k = 2; k < form.length; ++k)
            if ((byte(k) & 0xc0) != 0x80)
                return 0;
        return form.length;
    }
    // Reached by first bytes that no row covers: 0x80 to 0xc1, which are continuation bytes or
    // could only begin overlong forms, and 0xf5 to 0xff.
    return 0;
}

// A value as a message shows it: in single quotes, on one line and in
// valid UTF-8 whatever its bytes, for a message goes to a terminal or a
// log; control characters and bytes that are not UTF-8 show as escapes.
std::string quoted(std::string_view text)
{
    std::string result = "'";
    while (!text.empty()) {
        const size_t length = utf8Length(text);
        const unsigned char first = static_cast<unsigned char>(text.front());
        // A sequence of several bytes is copied whole. Of the single bytes, those below 0x20 and
        // 0x7f are control characters and go on to the escapes, as does a byte for which
        // utf8Length gave 0.
        if (length > 1 || (length == 1 && first >= 0x20 && first != 0x7f))
            result.append(text.substr(0, length));
        else if (first == '\n')
            result += "\\n";
        else if (first == '\t')
            result += "\\t";
        else {
            // An escape takes four characters and the closing zero, so eight are enough.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", unsigned(first));
            result += escape;
        }
        // A malformed byte has length 0 but must still be passed, or the loop would not end. The
        // bytes 61 ff 62 come out as 'a\xffb': only the bad byte is escaped, and reading resumes
        // right behind it.
        text.remove_prefix(std::max<size_t>(length, 1));
    }
    return result + "'";
}

// Gives the reason without the option's name, which the callers put in front. Overflow and
// underflow have their own words because such text is a number in form, only not one that a double
// can hold.
std::string numberFault(std::string_view text, GridCommandLine::NumberFault fault)
{
    switch (fault) {
    case GridCommandLine::NumberFault::overflow:
        return quoted(text) + " overflows: it lies beyond the largest number (about 1.8e308)";
    case GridCommandLine::NumberFault::underflow:
        return quoted(text) + " underflows: it lies nearer to 0 than any number but 0 (about 4.9e-324)";
    case GridCommandLine::NumberFault::notANumber:
        break;
    }
    return quoted(text) + " is not a number";
}

// For a number that from_chars found out of the range of double: whether
// it lies beyond the largest double rather than between 0 and the
// smallest. The power of ten of its first significant digit tells; it is
// read from the text, as the number itself cannot be had.
bool liesBeyondLargest(std::string_view number)
{
    // The sign says nothing about the size: -1e400 lies as far out as 1e400.
    if (number.starts_with('-'))
        number.remove_prefix(1);
    long long exponent = 0;
    // Splits off the exponent, so that from here on the number holds only digits and perhaps a
    // point. Without an exponent it stays 0.
    if (const size_t e = number.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = digits.starts_with('-');
        if (negative || digits.starts_with('+'))
            digits.remove_prefix(1);
        // An exponent too large to read lies far beyond either end.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc())
            exponent = LLONG_MAX / 2;
        exponent = negative ? -exponent : exponent;
        number = number.substr(0, e);
    }
    // The position of the decimal point; a number without one has it behind its last digit.
    const auto point = static_cast<long long>(std::min(number.find('.'), number.size()));
    // Skips leading zeros and the point. Text with no other digit is zero and not beyond any
    // limit.
    const size_t first = number.find_first_not_of("0.");
    if (first == std::string_view::npos)
        return false;
    const auto digit = static_cast<long long>(first);
    // The point itself takes up one position, hence the two cases. In "123.4" the point is at 3
    // and the first digit at 0, giving 2 for the hundreds; in "0.001" they are at 1 and 4, giving
    // -3 for the thousandths.
    const long long power = digit < point ? point - digit - 1 : point - digit;
    // Only numbers outside the range of double come here, and those are either huge or tiny, so
    // the sign of the sum is enough: "1e400" gives 400 and lies beyond the largest, "0.001e-400"
    // gives -403 and does not.
    return power + exponent >= 0;
}

// A whole number as the toolkit's parser read --threads: blanks before it
// and a sign allowed, nothing after it.
std::variant<long, GridCommandLine::NumberFault> readWholeNumber(std::string_view text)
{
    // Text of nothing but blanks has no first character to find; min then removes all of it, and
    // the empty rest fails below as not a number.
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    // from_chars knows no plus sign, so one is dropped. It is kept before a minus, which makes
    // "+-5" fail instead of being read as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    long value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    // from_chars sets stop behind the last digit even when the value does not fit. Only if that is
    // the end of the text was it a whole number; "99999999999999999999x" is not a number rather
    // than an overflow.
    if (status == std::errc::result_out_of_range && stop == end)
        return GridCommandLine::NumberFault::overflow;
    if (status != std::errc() || stop != end)
        return GridCommandLine::NumberFault::notANumber;
    return value;
}

// The cell types are taken in any case, as GDAL takes them.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Folds only the letters A to Z and does not ask the locale, so a type name compares the same
    // on every system.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Given both ends, std::equal also compares the lengths, so "Int" does not match "Int16".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// Text broken at blanks into lines of at most `width` characters.
std::vector<std::string> wrapped(std::string_view text, size_t width)
{
    // Begins with one empty line, so the result is never empty and back() is valid from the start.
    std::vector<std::string> lines(1);
    for (const std::string& word : blankSeparatedWords(text)) {
        // The 1 is the blank that would join the word to the line. A word longer than the width is
        // not broken: it gets a line of its own, which then exceeds the width.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
}

// Each option with its spellings, GDAL's first, and its values; the
// descriptions start in one column, below a synopsis that reaches it.
std::string optionList()
{
    constexpr size_t descriptionColumn = 30;
    constexpr size_t lineWidth = 79;
    std::string list;
    for (const Option& option : options) {
        std::string spellings = "--" + std::string(option.name);
        if (!option.singleDash.empty())
            spellings = "-" + std::string(option.singleDash) + ", " + spellings;
        std::string line = "  " + synopsis(option, spellings);
        // Two blanks at least must part the synopsis from its description. One of 28 characters
        // just fits before column 30; a longer one is written on a line of its own, and the
        // description starts on the next.
        if (line.size() + 2 > descriptionColumn) {
            list += line + '\n';
            line.clear();
        }
        for (const std::string& part : wrapped(option.help, lineWidth - descriptionColumn)) {
            // Pads the synopsis up to the column on the first pass. Afterwards the line is empty,
            // so the same call produces the plain indent of the following lines.
            line.resize(descriptionColumn, ' ');
            list += line + part + '\n';
            line.clear();
        }
    }
    return list;
}

} // namespace

// Leaves out the program's name. The bounds keep the range valid for argc 0 too, where both ends
// are argv and no argument is stored; for argc 3 the arguments 1 and 2 are taken.
GridCommandLine::GridCommandLine(int argc, char** argv)
    : arguments(argv + std::min(argc, 1), argv + std::max(argc, 0))
{}

wxString GridCommandLine::getUsage() const
{
    // The list of options comes from the table, so a new option appears there by itself. The text
    // around it, the exit statuses included, is kept by hand.
    const std::string usage =
        "velmora-grid: interpolates an elevation grid from contour lines and\n"
        "writes it as a Surfer ASCII grid (DSAA) or any raster GDAL writes, the same\n"
        "job as the Velmora dialog.\n"
        "\n"
        "Usage: velmora-grid [options] INPUT OUTPUT\n"
        "\n"
        "Options, GDAL's spelling first where GDAL's tools have the option:\n" +
        optionList() +
        "\nINPUT is an Atlas BNA file (.bna) or any vector file GDAL reads (GeoPackage,\n"
        "Shapefile, GeoJSON, DXF...) of lines or polygons; OUTPUT a Surfer ASCII grid\n"
        "(.grd) or any raster GDAL writes (.tif: tiled, compressed GeoTIFF, north up,\n"
        "with nodata and the coordinate system).\n"
        "An option's values follow it; a long option's value may also follow an equals\n"
        "sign (--width=12.5). After --, every argument is INPUT or OUTPUT, even one that\n"
        "begins with a dash.\n"
        "Numbers use the point as decimal separator (12.5), whatever the locale.\n"
        "The raster is given either by its nodes (--width, and corners in either order,\n"
        "each one left out taken from the extent of the lines) or, as GDAL's tools take\n"
        "it, by its pixels (-tr or -ts, with -te or the extent of the lines; -tap), or\n"
        "by the pixels of an existing raster (--like dem.tif).\n"
        "Progress, warnings, errors and a closing summary go to standard error; the\n"
        "diagnostic line of every node only with --diagnostics. An existing OUTPUT is\n"
        "replaced only by a complete grid.\n"
        "\nExamples:\n"
        "  velmora-grid contours.gpkg dem.tif --width 10 --srs EPSG:2193 --preview dem.png\n"
        "  velmora-grid contours.gpkg dem.tif -tr 10 10 -tap -co COMPRESS=ZSTD\n"
        "  velmora-grid contours.gpkg new-dem.tif --like dem.tif\n"
        "\nExit status:\n"
        "  0  the grid was written\n"
        "  2  bad usage or values (options, numbers, a raster that is empty or too large,\n"
        "     a coordinate system or output format that cannot be used, a -clipsrc\n"
        "     boundary that cannot be read)\n"
        "  3  INPUT is missing, unreadable or holds no contour point\n"
        "  4  the result was not written\n"
        "  5  the grid was written, but the diagnostic lines broke off (a closed pipe\n"
        "     or a full disk); they are incomplete\n"
        "  6  the grid was written, but no node got a height\n"
        "  7  the grid was written, but the preview picture or the states raster was not\n"
        "     (their paths are checked before the run: a failure while writing them)\n";
    return wxString::FromUTF8(usage);
}

wxString GridCommandLine::getVersion()
{
    return "velmora-grid " VELMORA_VERSION;
}

GridCommandLine::Outcome GridCommandLine::parse()
{
    // Help, version and a usage error go straight back to the caller, with the settings not yet
    // filled in. Past this line there are exactly two operands, which the indexing below relies
    // on.
    if (const Outcome reading = readArguments(); reading != Outcome::run)
        return reading;

    velmora::GridSettings& job = settings.job;
    job.input = operands[0];
    job.output = operands[1];
    // -co and --config count at every occurrence, in the order given. For the other options only
    // the last occurrence supplies the values.
    for (const std::vector<std::string>& values : occurrencesOf("co"))
        job.creationOptions.push_back(values[0]);
    for (const std::vector<std::string>& values : occurrencesOf("config"))
        job.gdalConfig.emplace_back(values[0], values[1]);
    settings.quiet = given("quiet");
    // takeText leaves its target alone when the option was not given, so the defaults of the
    // settings stay in force.
    takeText("layer", job.read.layer);
    takeText("height-field", job.read.heightField);
    takeText("format", job.format);
    takeText("srs", job.coordinateSystem);
    takeText("target-srs", job.targetCoordinateSystem);
    takeText("source-srs", job.sourceCoordinateSystem);
    takeText("preview", job.preview);
    takeText("states", job.states);
    takeText("diagnostics", settings.diagnostics);
    // The chain ends at the first failure, so the error text is that of the first fault and is not
    // overwritten by a later one. takePixels must come before the tests below, which look at what
    // it stored.
    if (!takeBoundary() || !takeCellType() || !takeWindow() || !takePixels())
        return Outcome::usageError;
    const bool byPixels = job.pixels.has_value() || !job.pixelsLike.empty();
    // Equal means both or neither, and both are faults: the raster needs exactly one source for
    // its cell size. "--width 10 -tr 10 10" ends here with the first message, a command line with
    // neither with the second.
    if (given("width") == byPixels) {
        fail(byPixels ? "--width and the pixels (-tr, -ts, --like) cannot both be given"
                      : "the cell size is missing: give --width, or -tr, -ts or --like");
        return Outcome::usageError;
    }
    // The width is read only when no pixels were given; the test above has then made sure that the
    // option is there. takeCorner also serves --nodata, which is likewise an optional number.
    if ((!byPixels && !takeNumber("width", job.cellSize)) || !takeCorner("xmin", job.xMin) ||
        !takeCorner("ymin", job.yMin) || !takeCorner("xmax", job.xMax) || !takeCorner("ymax", job.yMax) ||
        !takeCorner("nodata", job.noData) || !takeSearch())
        return Outcome::usageError;
    // Must follow the takeCorner calls, since it looks at the corners they stored. One corner is
    // enough for the conflict.
    if (byPixels && (job.xMin || job.yMin || job.xMax || job.yMax)) {
        fail("the corners (--xmin...) and the pixels (-te, -tr, -ts, --like) cannot both be given");
        return Outcome::usageError;
    }
    return Outcome::run;
}

// The arguments in their order: options with their values, and INPUT and
// OUTPUT. The first of --help, --version and a fault ends the reading;
// values are checked only afterwards, so that --help is always heeded.
GridCommandLine::Outcome GridCommandLine::readArguments()
{
    bool optionsEnded = false;
    for (size_t next = 0; next < arguments.size();) {
        // The index moves on at once, so that valuesOf finds it at the first value. The arguments
        // are not changed during the loop, which keeps this reference and the views cut from it
        // valid.
        const std::string& argument = arguments[next++];
        // A lone "-" and an empty argument are too short for an option and count as operands. A
        // value that begins with a dash does not get here, because valuesOf has already taken it:
        // in "-te -10 -20 10 20" all four numbers go to -te.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            if (!takeOperand(argument))
                return Outcome::usageError;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // A value after '=', or after ':' as the toolkit's parser took it,
        // for the long spellings only: GDAL's never take one so.
        const size_t separator =
            argument.starts_with("--") ? argument.find_first_of("=:") : std::string::npos;
        const std::string_view spelling = std::string_view(argument).substr(0, separator);
        const Option* option = findOption(spelling);
        if (option == nullptr) {
            // Quotes the whole argument with any value attached, since it may be the separator
            // that was misplaced, as in "-tr=10".
            fail("unknown option " + quoted(argument));
            return Outcome::usageError;
        }
        std::optional<std::string_view> attached;
        if (separator != std::string::npos)
            attached = std::string_view(argument).substr(separator + 1);
        std::vector<std::string> values = valuesOf(*option, attached, arguments, next);
        if (values.size() != size_t(option->valueCount)) {
            fail(valueCountFault(*option, spelling));
            return Outcome::usageError;
        }
        // Compared by the long name, so -h ends the reading as well. The number of values was
        // tested before, so "--help=x" is a usage error.
        if (option->name == "help")
            return Outcome::help;
        if (option->name == "version")
            return Outcome::version;
        // Filed under the name from the table, not under the spelling typed, so "-tr" and "--tr"
        // share one list and the last of either counts. The table's names last as long as the
        // program.
        occurrences[option->name].push_back(std::move(values));
    }
    // Tested at the end, so an unknown option or a wrong number of values is reported before a
    // missing operand.
    if (operands.size() < 2) {
        fail(std::string("the required parameter ") + (operands.empty() ? "'INPUT'" : "'OUTPUT'") +
             " is missing");
        return Outcome::usageError;
    }
    return Outcome::run;
}

// The first operand becomes INPUT and the second OUTPUT, wherever they stand between the options.
// A third is refused, so that a forgotten option name does not go unnoticed.
bool GridCommandLine::takeOperand(const std::string& argument)
{
    if (operands.size() == 2)
        return fail("unexpected parameter " + quoted(argument) + " after INPUT and OUTPUT");
    operands.push_back(argument);
    return true;
}

const GridCommandLine::Occurrences& GridCommandLine::occurrencesOf(std::string_view option) const
{
    // A static list, because a reference is returned and must outlive the call even for an option
    // that did not occur.
    static const Occurrences none;
    const auto found = occurrences.find(option);
    return found != occurrences.end() ? found->second : none;
}

// The values of the option's last occurrence, which counts, as one text.
std::string GridCommandLine::lastText(std::string_view option) const
{
    // Values taken from separate arguments and values after an equals sign become the same text:
    // "-tr 10 20" and "--tr=10 20" both give "10 20", which takeNumbers splits again. An option
    // that did not occur gives empty text.
    const Occurrences& all = occurrencesOf(option);
    return all.empty() ? std::string() : joined(all.back());
}

// The result is false in every case, so a check can report and leave in one statement, "return
// fail(...)". A later call replaces the text of an earlier one.
bool GridCommandLine::fail(const std::string& message)
{
    // Values reach messages only through quoted(), which keeps them UTF-8.
    error = wxString::FromUTF8(message);
    return false;
}

// Expects the option to be present: without it the text is empty and is reported as not a number.
// The callers make sure of that first. The target changes only on success.
bool GridCommandLine::takeNumber(std::string_view option, double& target)
{
    const std::string text = lastText(option);
    const std::variant<double, NumberFault> number = readNumber(text);
    if (const double* value = std::get_if<double>(&number)) {
        target = *value;
        return true;
    }
    return fail("--" + std::string(option) + ": " + numberFault(text, std::get<NumberFault>(number)));
}

void GridCommandLine::takeText(std::string_view option, std::string& target)
{
    if (given(option))
        target = lastText(option);
}

bool GridCommandLine::takeBoundary()
{
    velmora::BoundarySource& clip = settings.job.clip;
    takeText("clipsrc", clip.source);
    takeText("clipsrclayer", clip.layer);
    takeText("clipsrcwhere", clip.where);
    // "--clipsrc=" does count as given. Without this test an empty source would be passed on
    // although the user asked for a boundary.
    if (given("clipsrc") && clip.source.empty())
        return fail("-clipsrc: the boundary is empty; give a file, WKT or hull");
    // Both options select from the boundary file and would have no effect without it, so they are
    // refused rather than ignored. The message names the layer option first if both were given.
    if (!given("clipsrc") && (given("clipsrclayer") || given("clipsrcwhere")))
        return fail(std::string(given("clipsrclayer") ? "-clipsrclayer" : "-clipsrcwhere") +
                    " picks from the -clipsrc file; give -clipsrc as well");
    return true;
}

bool GridCommandLine::takeWindow()
{
    if (!given("window"))
        return true;
    const std::string text = lastText("window");
    std::istringstream numbers(text);
    // The classic locale has no grouping of digits, so the numbers read the same whatever locale
    // the program has set.
    numbers.imbue(std::locale::classic());
    // Wider than the int32_t they end in, so that a number such as 3000000000 is read correctly
    // and then refused by the range test, not cut down by the cast.
    long long values[4] = {};
    for (long long& value : values)
        numbers >> value;
    std::string rest;
    // The order matters: fail() must be asked before the rest is read, as reading at the end of
    // the text sets the same flag. Anything left behind the fourth number makes rest non-empty, so
    // "0 0 10 10.5" is refused.
    if (numbers.fail() || (numbers >> rest, !rest.empty()) || values[0] < 0 || values[1] < 0 ||
        values[2] < 1 || values[3] < 1 || values[2] > INT32_MAX || values[3] > INT32_MAX ||
        values[0] > INT32_MAX || values[1] > INT32_MAX)
        return fail("--window: " + quoted(text) +
                    " is not <col> <row> <cols> <rows> (four whole "
                    "numbers, the last two at least 1)");
    settings.job.window = {static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                           static_cast<int32_t>(values[2]), static_cast<int32_t>(values[3])};
    return true;
}

bool GridCommandLine::takeCellType()
{
    if (!given("type"))
        return true;
    const std::string type = lastText("type");
    // The error text below and the help in the options table spell out the same names; a new type
    // has to be added in all three places.
    const std::pair<std::string_view, velmora::DataType> types[] = {
        {"Float32", velmora::DataType::float32}, {"Float64", velmora::DataType::float64},
        {"Int16", velmora::DataType::int16},     {"Int32", velmora::DataType::int32},
        {"UInt16", velmora::DataType::uint16},
    };
    for (const auto& [name, value] : types)
        if (equalsIgnoringCase(type, name)) {
            settings.job.dataType = value;
            return true;
        }
    return fail("--type: " + quoted(type) + " is none of Float32, Float64, Int16, Int32 and UInt16");
}

// Several numbers given to one option, as many as it takes.
bool GridCommandLine::takeNumbers(std::string_view option, std::vector<double>& numbers, size_t count)
{
    const std::string text = lastText(option);
    const std::string name = "--" + std::string(option);
    numbers.clear();
    for (const std::string& word : blankSeparatedWords(text)) {
        const std::variant<double, NumberFault> number = readNumber(word);
        if (const NumberFault* fault = std::get_if<NumberFault>(&number)) {
            // Overflow and underflow are reported for the single word, because it does look like a
            // number: "-tr 1e400 10" complains about '1e400' and not about the number of values.
            if (*fault != NumberFault::notANumber)
                return fail(name + ": " + numberFault(word, *fault));
            break;
        }
        numbers.push_back(std::get<double>(number));
    }
    if (numbers.size() == count)
        return true;
    return fail(name + ": " + quoted(text) + " is not " + std::to_string(count) + " numbers");
}

// -te (or -txe and -tye), -tr, -ts (or -outsize) and -tap: the raster by
// its pixels; or --like: the pixels of an existing raster.
bool GridCommandLine::takePixels()
{
    constexpr std::string_view pixelOptions[] = {"te", "txe", "tye", "tr", "ts", "outsize", "tap"};
    const bool anyPixels = std::any_of(std::begin(pixelOptions), std::end(pixelOptions),
                                       [this](std::string_view option) { return given(option); });
    // --like brings size, position and resolution with it, so each option that would set one of
    // these is a contradiction. Only the raster's name is stored here; its pixels are not read.
    if (given("like")) {
        if (anyPixels)
            return fail("--like takes the pixels of its raster: -te, -txe, -tye, -tr, -ts, -outsize and "
                        "-tap cannot go with it");
        settings.job.pixelsLike = lastText("like");
        return true;
    }
    // Without any pixel option the job's pixels stay unset, which is how parse() recognises a
    // raster given by --width.
    if (!anyPixels)
        return true;
    // Only -tap is left as the option that was given, and it has no pixel size to align to.
    if (!given("te") && !given("txe") && !given("tye") && !given("tr") && !given("ts") && !given("outsize"))
        return fail("-tap aligns the pixels of -tr; give -tr as well");
    velmora::PixelGrid pixels;
    pixels.alignToResolution = given("tap");
    // checkPixels has to be last: it compares what takeResolution and takeSize have filled in, and
    // stores the result in the job. After a failure the job keeps no half-filled pixels.
    return takeEdges(pixels) && takeResolution(pixels) && takeSize(pixels) && checkPixels(pixels);
}

// -te, or gdal_grid's -txe and -tye, which say the same along one axis each.
bool GridCommandLine::takeEdges(velmora::PixelGrid& pixels)
{
    std::vector<double> numbers;
    if (given("te")) {
        // Refused even when the numbers agree, as no order of precedence between the spellings is
        // defined.
        if (given("txe") || given("tye"))
            return fail("-te and -txe/-tye give the same edges: give one of them");
        if (!takeNumbers("te", numbers, 4))
            return false;
        pixels.edges = velmora::Extent{numbers[0], numbers[1], numbers[2], numbers[3]};
        return true;
    }
    // True when exactly one of the two is given; edges along a single axis do not make an extent.
    // When both are missing, the edges simply stay unset.
    if (given("txe") != given("tye"))
        return fail("-txe and -tye go together: the edges along x and along y");
    if (!given("txe"))
        return true;
    std::vector<double> alongY;
    if (!takeNumbers("txe", numbers, 2) || !takeNumbers("tye", alongY, 2))
        return false;
    // The extent runs xmin, ymin, xmax, ymax, while the options give one axis each, so the pairs
    // are interleaved: "-txe 0 100 -tye 50 80" becomes 0, 50, 100, 80, the same as "-te 0 50 100
    // 80".
    pixels.edges = velmora::Extent{numbers[0], alongY[0], numbers[1], alongY[1]};
    return true;
}

// -tr <xres> <yres>: square or not, each a positive size.
bool GridCommandLine::takeResolution(velmora::PixelGrid& pixels)
{
    if (!given("tr"))
        return true;
    std::vector<double> numbers;
    if (!takeNumbers("tr", numbers, 2))
        return false;
    if (!(numbers[0] > 0.0) || !(numbers[1] > 0.0))
        return fail("-tr: the pixel size must be two positive numbers, <xres> and <yres>");
    pixels.resolution = numbers[0];
    // A resolutionY of 0 stands for square pixels: "-tr 10 10" stores 10 and 0, "-tr 10 20" stores
    // 10 and 20.
    pixels.resolutionY = numbers[1] == numbers[0] ? 0.0 : numbers[1];
    return true;
}

// -ts, or gdal_grid's -outsize.
bool GridCommandLine::takeSize(velmora::PixelGrid& pixels)
{
    if (given("ts") && given("outsize"))
        return fail("-ts and -outsize give the same number of pixels: give one of them");
    // Falls back to "ts" when neither is given, and the next test then leaves with the size unset.
    // The name chosen also goes into the messages, so they show the option that the user typed.
    const std::string_view option = given("outsize") ? "outsize" : "ts";
    if (!given(option))
        return true;
    std::vector<double> numbers;
    if (!takeNumbers(option, numbers, 2))
        return false;
    // The numbers were read as doubles, so "1e3" is a valid count of 1000 while 100.5 fails the
    // comparison with its floor. The upper limit keeps the casts below within int32_t.
    if (numbers[0] < 1 || numbers[1] < 1 || numbers[0] > INT32_MAX || numbers[1] > INT32_MAX ||
        numbers[0] != std::floor(numbers[0]) || numbers[1] != std::floor(numbers[1]))
        return fail("-" + std::string(option) +
                    ": the number of pixels must be two whole numbers, at least 1");
    pixels.columns = static_cast<int32_t>(numbers[0]);
    pixels.rows = static_cast<int32_t>(numbers[1]);
    return true;
}

bool GridCommandLine::checkPixels(const velmora::PixelGrid& pixels)
{
    // Resolution and columns are 0 as long as their option was not given, which works as a mark
    // because takeResolution and takeSize refuse 0 as a value. Exactly one of the two must be set.
    if (pixels.resolution > 0.0 && pixels.columns > 0)
        return fail("-tr and -ts cannot both be given");
    if (pixels.resolution == 0.0 && pixels.columns == 0)
        return fail("-te needs the pixel size (-tr) or the number of pixels (-ts)");
    settings.job.pixels = pixels;
    return true;
}

// A missing option is no fault and leaves the target empty, so later code can tell "not given"
// from a value of 0. Used for every optional single number, not only for the corners.
bool GridCommandLine::takeCorner(std::string_view option, std::optional<double>& target)
{
    if (!given(option))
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
    // Goes through an optional so that the job's own default stays when the option is missing.
    if (distance)
        settings.job.maxDistance = *distance;
    if (given("method") && !velmora::parseMethod(lastText("method"), settings.job.method))
        return fail("--method: " + quoted(lastText("method")) + " is neither rings nor distance");
    if (!given("threads"))
        return true;
    const std::string text = lastText("threads");
    const std::variant<long, NumberFault> threads = readWholeNumber(text);
    if (const long* count = std::get_if<long>(&threads)) {
        // Clamped before the cast, as a long may not fit into an int: 5000000000 becomes 1048576.
        // Every negative count becomes -1 and so remains negative for the library to refuse.
        settings.job.threads = static_cast<int>(std::clamp(*count, -1L, 1L << 20));
        return true;
    }
    if (std::get<NumberFault>(threads) == NumberFault::overflow)
        return fail("--threads: " + quoted(text) +
                    " overflows: it lies beyond the largest whole "
                    "number (" +
                    std::to_string(LONG_MAX) + ")");
    return fail("--threads: " + quoted(text) + " is not a whole number");
}

std::variant<double, GridCommandLine::NumberFault> GridCommandLine::readNumber(std::string_view text)
{
    // from_chars takes no plus sign; allow one, but not before a minus.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    // The text must be used up to its end. from_chars stops at the first character it cannot use
    // and ignores the locale, so "12,5" stops at the comma and is not a number.
    const char* const end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    // from_chars reports one error for both ends of the range and leaves the value unset, so the
    // text itself has to tell them apart.
    if (status == std::errc::result_out_of_range && stop == end)
        return liesBeyondLargest(text) ? NumberFault::overflow : NumberFault::underflow;
    // from_chars also accepts "inf" and "nan"; isfinite turns them away, so the callers only ever
    // see finite numbers.
    if (status != std::errc() || stop != end || !std::isfinite(value))
        return NumberFault::notANumber;
    return value;
}

// The same rules as readNumber, for callers that need no reason: overflow, underflow and text that
// is no number all give an empty result.
std::optional<double> GridCommandLine::toNumber(std::string_view text)
{
    const std::variant<double, NumberFault> number = readNumber(text);
    if (const double* value = std::get_if<double>(&number))
        return *value;
    return std::nullopt;
}
