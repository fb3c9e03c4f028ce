#include "lines/getLines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include <wx/log.h>
#include <wx/translation.h>

#include "common/SystemPath.h"

namespace {

constexpr int32_t maxCount = std::numeric_limits<int32_t>::max();

// ---------------------------------------------------------------------------
// Number conversions. Files always use the point as decimal separator,
// whatever the user's locale, so these go through std::from_chars while
// keeping the prefix rules of atof/atoi: leading white space (newlines
// included) is skipped, a sign is optional, reading stops at the first
// other character, and a field without a number reads as 0.

bool isBlankChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view skipBlanks(std::string_view s)
{
    while (!s.empty() && isBlankChar(s.front()))
        s.remove_prefix(1);
    return s;
}

bool isBlank(std::string_view s)
{
    return skipBlanks(s).empty();
}

template <typename T> struct Number
{
    T value{};
    bool found = false;    // the field held digits
    bool inRange = true;   // false: clamped (integers), or too large for a double (reals)
    std::string_view rest; // what follows the number in the field
};

// Splits off an optional sign. A second sign means there is no number,
// which std::from_chars would otherwise accept after a '+'.
bool takeSign(std::string_view& s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    return negative;
}

// Whether a decimal number that std::from_chars found out of range is too
// large (at least 1 in magnitude) rather than too near 0. The digits alone
// decide: the position of the first non-zero digit plus the exponent. A
// value of 1 or more that a double cannot hold can only be too large.
bool isAtLeastOne(std::string_view number)
{
    std::size_t at = 0;
    while (at < number.size() && number[at] == '0')
        ++at;
    int64_t order = 0; // decimal exponent of the first non-zero digit, before the exponent part
    bool nonZero = false;
    while (at < number.size() && isDigit(number[at])) {
        nonZero = true;
        ++order;
        ++at;
    }
    if (nonZero) {
        --order;
    } else if (at < number.size() && number[at] == '.') {
        ++at;
        while (at < number.size() && number[at] == '0') {
            --order;
            ++at;
        }
        nonZero = at < number.size() && isDigit(number[at]);
        --order;
    }
    if (!nonZero)
        return false;
    while (at < number.size() && (isDigit(number[at]) || number[at] == '.'))
        ++at;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        std::string_view exponent = number.substr(at + 1);
        const bool negative = takeSign(exponent);
        // Saturated: an exponent this large outweighs the digits of any file.
        int64_t magnitude = 0;
        for (const char c : exponent) {
            if (!isDigit(c))
                break;
            magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), int64_t{1} << 40);
        }
        order += negative ? -magnitude : magnitude;
    }
    return order >= 0;
}

// As atof, but always with the point as decimal separator. Only decimal
// digits with an optional fraction and exponent count as a number: no
// hexadecimal, infinity or NaN, which would poison the extent. A value too
// large for a double is flagged and reads as 0; one too near 0 for a double
// is 0, the nearest value a double holds.
Number<double> readReal(std::string_view field)
{
    std::string_view s = skipBlanks(field);
    Number<double> number;
    number.rest = s;
    const bool negative = takeSign(s);
    const bool startsNumber = !s.empty() && (isDigit(s[0]) || (s[0] == '.' && s.size() > 1 && isDigit(s[1])));
    if (!startsNumber)
        return number;

    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error == std::errc::invalid_argument)
        return number;
    number.found = true;
    const std::string_view digits = s.substr(0, static_cast<std::size_t>(end - s.data()));
    if (error == std::errc::result_out_of_range) {
        number.inRange = !isAtLeastOne(digits);
        value = 0.0;
    }
    number.value = negative ? -value : value;
    number.rest = s.substr(digits.size());
    return number;
}

// As atoi/atol, clamped to the 32-bit range (and flagged) instead of
// overflowing.
Number<int32_t> readInteger(std::string_view field)
{
    std::string_view s = skipBlanks(field);
    Number<int32_t> number;
    number.rest = s;
    const bool negative = takeSign(s);
    if (s.empty() || !isDigit(s.front()))
        return number;

    // Parse the magnitude as unsigned so that the sign stays in our hands.
    uint32_t magnitude = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    number.found = true;
    number.rest = s.substr(static_cast<std::size_t>(end - s.data()));
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (error == std::errc::result_out_of_range || magnitude > limit) {
        number.inRange = false;
        magnitude = static_cast<uint32_t>(limit);
    }
    number.value =
        negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return number;
}

// A number that fills its field: nothing but blanks around it.
template <typename T> bool isWholeField(const Number<T>& number)
{
    return number.found && number.inRange && isBlank(number.rest);
}

// ---------------------------------------------------------------------------
// Lines of the text. A line ends at a newline; a CR before it belongs to
// the line end, so CR LF files read like LF files. A last line without a
// newline is still a line, so its point is not lost.

struct TextLine
{
    std::string_view content; // without the newline and a CR before it
    int64_t number = 0;       // counted from 1
    bool terminated = true;   // ended with a newline
};

class LineReader
{
public:
    explicit LineReader(std::string_view text) : rest(text) {}

    bool next(TextLine& line)
    {
        if (rest.empty())
            return false;
        const std::size_t newline = rest.find('\n');
        line.terminated = newline != std::string_view::npos;
        std::string_view content = rest.substr(0, newline);
        rest.remove_prefix(line.terminated ? newline + 1 : rest.size());
        if (!content.empty() && content.back() == '\r')
            content.remove_suffix(1);
        line.content = content;
        line.number = ++lineNumber;
        return true;
    }

    int64_t linesRead() const { return lineNumber; }

private:
    std::string_view rest;
    int64_t lineNumber = 0;
};

int64_t countLines(std::string_view text)
{
    const auto newlines = std::count(text.begin(), text.end(), '\n');
    const bool unterminatedTail = !text.empty() && text.back() != '\n';
    return newlines + (unterminatedTail ? 1 : 0);
}

// ---------------------------------------------------------------------------
// The first place where a text leaves the accepted layout.

struct Departure
{
    int64_t line = 0; // 0: none found
    wxString why;

    void note(int64_t atLine, const wxString& reason)
    {
        if (line == 0) {
            line = atLine;
            why = reason;
        }
    }
};

// How the end of the text is explained: a TAB or NUL that cut it off, or a
// last line without newline.
void noteTextEnd(Departure& departure, const LineReader& lines, bool lastTerminated,
                 const std::optional<char>& cutBy)
{
    const int64_t lastLine = std::max<int64_t>(lines.linesRead(), 1);
    // The cutting character stands on the line after a final newline.
    const int64_t cutLine = lastTerminated ? lines.linesRead() + 1 : lines.linesRead();
    if (cutBy == '\t')
        departure.note(cutLine, _("the line contains a TAB character; the rest of the file is ignored"));
    else if (cutBy == '\0')
        departure.note(cutLine, _("the line contains a NUL byte; the rest of the file is ignored"));
    else if (!lastTerminated)
        departure.note(lastLine, _("the file does not end with a newline"));
}

// ---------------------------------------------------------------------------
// BNA records. A header reads "name","height",-count. The height field is
// taken as the last quoted field of the line and the count as what follows
// it, so a name holding a double quote or a comma does not shift the
// fields; the name itself is never kept.

struct BnaHeader
{
    int32_t height = 0;
    int64_t coordinateLines = 0; // the negated count, 0 for a positive count
};

bool isHeaderLike(std::string_view line)
{
    return line.find('"') != std::string_view::npos;
}

bool isAcceptedName(std::string_view name, bool firstLine)
{
    // A byte-order mark on the first line is what editors write; it is not
    // a fault of the file.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (firstLine && name.starts_with(byteOrderMark))
        name.remove_prefix(byteOrderMark.size());
    if (name.size() < 3 || name.front() != '"' || !name.ends_with("\","))
        return false;
    const std::string_view inner = name.substr(1, name.size() - 3);
    return inner.find_first_of("\",") == std::string_view::npos;
}

// Reads a header line; false when the line has no quoted height field.
bool readBnaHeader(const TextLine& line, BnaHeader& header, Departure& departure)
{
    const std::string_view content = line.content;
    const std::size_t close = content.rfind('"');
    if (close == std::string_view::npos || close == 0)
        return false;
    const std::size_t open = content.rfind('"', close - 1);
    if (open == std::string_view::npos)
        return false;

    if (!isAcceptedName(content.substr(0, open), line.number == 1))
        departure.note(line.number, _("the name must stand in double quotes, followed by a comma, "
                                      "and must not contain a double quote or a comma"));

    const Number<int32_t> height = readInteger(content.substr(open + 1, close - open - 1));
    if (!height.found)
        departure.note(line.number, _("the height field holds no number; 0 is used"));
    else if (!height.inRange)
        departure.note(line.number, _("the height is out of range"));
    else if (!isBlank(height.rest))
        departure.note(line.number, _("the height is not a whole number; only its leading digits are used"));
    header.height = height.value;

    // As in the accepted layout, one separating character (the comma)
    // follows the height field and the count runs to the end of the line.
    const std::string_view afterHeight = content.substr(close + 1);
    if (afterHeight.empty() || afterHeight.front() != ',')
        departure.note(line.number, _("expected a comma and the count after the height field"));
    const Number<int32_t> count = readInteger(afterHeight.empty() ? afterHeight : afterHeight.substr(1));
    if (count.found && !count.inRange)
        departure.note(line.number, _("the count of coordinate lines is out of range"));
    else if (!isWholeField(count))
        departure.note(line.number, _("expected the number of coordinate lines with a minus sign "
                                      "at the end of the header line"));
    else if (count.value > 0)
        departure.note(line.number,
                       _("the count of coordinate lines is positive; the record gets no points"));
    header.coordinateLines = count.value < 0 ? -static_cast<int64_t>(count.value) : 0;
    return true;
}

struct CoordinateLine
{
    bool complete = false; // x and y are present
    double x = 0.0;
    double y = 0.0;
};

CoordinateLine readCoordinateLine(const TextLine& line, Departure& departure)
{
    CoordinateLine point;
    const std::size_t comma = line.content.find(',');
    if (comma == std::string_view::npos) {
        departure.note(line.number, _("expected a coordinate line x,y; the line is skipped"));
        return point;
    }
    const Number<double> x = readReal(line.content.substr(0, comma));
    const Number<double> y = readReal(line.content.substr(comma + 1));
    // A point without both numbers would be a made-up point at 0; it is
    // not kept, so no segment runs to it. The same holds for a coordinate
    // too large for a double.
    if (!x.found || !y.found) {
        departure.note(line.number, _("expected two numbers x,y; the line is skipped"));
        return point;
    }
    if (!x.inRange || !y.inRange) {
        departure.note(line.number, _("a coordinate is out of the range of numbers; the line is skipped"));
        return point;
    }
    if (!isBlank(x.rest))
        departure.note(line.number, _("x is not a plain number"));
    else if (!isBlank(y.rest) && skipBlanks(y.rest).front() == ',')
        departure.note(line.number, _("the line holds more than two values; only x and y are used"));
    else if (!isBlank(y.rest))
        departure.note(line.number, _("y is not a plain number"));
    point.complete = true;
    point.x = x.value;
    point.y = y.value;
    return point;
}

struct ScanResult
{
    int32_t records = 0;
    int32_t points = 0;
    Departure departure;
};

// Walks the BNA text once and hands every point to store(record, position,
// height, x, y). The counting pass and the parse use this same walk, so
// they always agree. A header never gets more coordinate lines than
// actually follow it: the next line with a double quote, or the end of the
// text, ends a record early. Blank lines and lines that are neither header
// nor coordinate line are skipped.
template <typename Store>
ScanResult scanBna(std::string_view text, const std::optional<char>& cutBy, Store&& store)
{
    ScanResult result;
    Departure& departure = result.departure;
    LineReader lines(text);
    TextLine line;
    bool lastTerminated = true;

    BnaHeader header;
    int64_t headerLine = 0;
    int64_t linesFound = 0;
    bool inRecord = false; // coordinate lines are still expected

    const auto reportShortRecord = [&](int64_t atLine) {
        departure.note(atLine, wxString::Format(_("the header on line %lld announces %lld coordinate "
                                                  "lines but only %lld follow"),
                                                static_cast<long long>(headerLine),
                                                static_cast<long long>(header.coordinateLines),
                                                static_cast<long long>(linesFound)));
    };

    while (lines.next(line)) {
        lastTerminated = line.terminated;
        if (isBlank(line.content)) {
            departure.note(line.number, _("the line is blank"));
            continue;
        }
        if (inRecord && isHeaderLike(line.content)) {
            reportShortRecord(line.number);
            inRecord = false;
        }
        if (inRecord) {
            const CoordinateLine point = readCoordinateLine(line, departure);
            if (point.complete) {
                if (result.points == maxCount) {
                    departure.note(line.number, _("the file holds more points than can be stored"));
                    return result;
                }
                store(result.records - 1, static_cast<int32_t>(linesFound), header.height, point.x, point.y);
                ++result.points;
            }
            inRecord = ++linesFound < header.coordinateLines;
            continue;
        }
        if (!readBnaHeader(line, header, departure)) {
            departure.note(line.number, _("expected a header line \"name\",\"height\",-count"));
            continue;
        }
        if (result.records == maxCount) {
            departure.note(line.number, _("the file holds more records than can be stored"));
            return result;
        }
        ++result.records;
        headerLine = line.number;
        linesFound = 0;
        inRecord = header.coordinateLines > 0;
    }

    // A TAB or NUL that cut the text inside a record explains the missing
    // lines better than the count does.
    if (inRecord && !cutBy)
        reportShortRecord(lines.linesRead());
    noteTextEnd(departure, lines, lastTerminated, cutBy);
    return result;
}

// Splits a line at its commas into at most fields.size() fields; the last
// field runs to the end of the line. Returns the number of fields found.
template <std::size_t N>
std::size_t splitFields(std::string_view line, std::array<std::string_view, N>& fields)
{
    std::size_t found = 0;
    while (found + 1 < N) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            break;
        fields[found++] = line.substr(0, comma);
        line.remove_prefix(comma + 1);
    }
    fields[found++] = line;
    return found;
}

// Walks the comma-separated point list: x, y, height, record, position.
// A line is kept when all five fields hold a number.
template <typename Store>
ScanResult scanPointList(std::string_view text, const std::optional<char>& cutBy, Store&& store)
{
    ScanResult result;
    Departure& departure = result.departure;
    LineReader lines(text);
    TextLine line;
    bool lastTerminated = true;

    while (lines.next(line)) {
        lastTerminated = line.terminated;
        if (isBlank(line.content)) {
            departure.note(line.number, _("the line is blank"));
            continue;
        }
        std::array<std::string_view, 5> fields;
        const std::size_t found = splitFields(line.content, fields);
        const Number<double> x = readReal(fields[0]);
        const Number<double> y = readReal(fields[1]);
        const Number<double> height = readReal(fields[2]);
        const Number<int32_t> record = readInteger(fields[3]);
        const Number<int32_t> position = readInteger(fields[4]);
        if (found < 5 || !x.found || !y.found || !height.found || !record.found || !position.found) {
            departure.note(line.number,
                           _("expected five numbers x,y,height,record,position; the line is skipped"));
            continue;
        }
        if (!x.inRange || !y.inRange || !height.inRange) {
            departure.note(line.number, _("a value is out of the range of numbers; the line is skipped"));
            continue;
        }
        if (!isWholeField(x) || !isWholeField(y) || !isWholeField(height) || !isWholeField(record) ||
            !isWholeField(position))
            departure.note(line.number, _("a value is not a plain number; only its leading part is used"));
        store(record.value, position.value, height.value, x.value, y.value);
        ++result.points;
    }
    noteTextEnd(departure, lines, lastTerminated, cutBy);
    return result;
}

// The machine's physical memory in bytes, if the system tells it.
std::optional<uintmax_t> physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    return static_cast<uintmax_t>(pages) * static_cast<uintmax_t>(pageSize);
}

int32_t toLineNumber(int64_t line)
{
    return static_cast<int32_t>(std::min<int64_t>(line, maxCount));
}

} // namespace

getLines::getLines() = default;

void getLines::setFile(wxString path)
{
    fileName = std::move(path);
}

// The text ends at the first TAB, and a NUL byte ends it as well, so the
// file is read in chunks and reading stops there: a file of zeros costs one
// chunk. A file larger than a quarter of the machine's memory is refused
// before reading, since its points and segment table take several times
// the size of its text.
void getLines::getLinesFromFile()
{
    readError.clear();
    if (fileName.empty()) {
        readStatus = ReadStatus::noFile;
        return;
    }
    readStatus = ReadStatus::unreadable;
    const wxCharBuffer path = fileName.mb_str(fileNameConverter());
    if (path.length() == 0) {
        readError = wxString::Format(_("Cannot open file '%s' (the name cannot be converted to the "
                                       "system's character set)"),
                                     fileName);
        return;
    }

    errno = 0;
    std::ifstream file(path.data(), std::ios::binary);
    if (!file) {
        readError = wxString::Format(_("Cannot open file '%s' (%s)"), fileName, wxSysErrorMsgStr(errno));
        return;
    }
    // The size also tells a directory or a device from a regular file.
    std::error_code sizeError;
    const uintmax_t size = std::filesystem::file_size(path.data(), sizeError);
    if (sizeError) {
        readError =
            wxString::Format(_("Cannot read file '%s' (%s)"), fileName, wxSysErrorMsgStr(sizeError.value()));
        return;
    }
    const std::optional<uintmax_t> memory = physicalMemory();
    const auto tooLarge = [&](uintmax_t bytes) {
        readError = wxString::Format(_("Cannot read file '%s' (it holds %.3g GB, and this machine's "
                                       "memory of %.3g GB cannot take its contours)"),
                                     fileName, double(bytes) / 1e9, double(*memory) / 1e9);
    };
    if (memory && size > *memory / 4) {
        tooLarge(size);
        return;
    }

    std::string content;
    std::vector<char> chunk(std::size_t{1} << 20);
    std::optional<char> cutBy;
    while (!cutBy && file) {
        errno = 0;
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::string_view piece(chunk.data(), static_cast<std::size_t>(file.gcount()));
        if (file.bad()) {
            readError =
                wxString::Format(_("Cannot read file '%s' (%s)"), fileName,
                                 errno != 0 ? wxSysErrorMsgStr(errno) : wxString(_("a read error occurred")));
            return;
        }
        // Two fast single-character searches instead of one slow set search.
        const std::size_t cut = std::min(piece.find('\t'), piece.find('\0'));
        if (cut != std::string_view::npos)
            cutBy = piece[cut];
        // The whole file at once when the first chunk holds no cut, instead
        // of growing the text step by step.
        if (content.empty() && !cutBy)
            content.reserve(static_cast<std::size_t>(size));
        content.append(piece.substr(0, cut));
        // A file that grew since its size was taken is held to the same limit.
        if (memory && content.size() > *memory / 4) {
            tooLarge(content.size());
            return;
        }
    }
    if (content.capacity() > 2 * content.size() + chunk.size())
        content.shrink_to_fit();

    textCutBy = cutBy;
    text = std::move(content);
    readStatus = ReadStatus::read;
}

void getLines::allocatePoints(int32_t count)
{
    const auto size = static_cast<std::size_t>(std::max(count, 0));
    pointX.assign(size, 0.0);
    pointY.assign(size, 0.0);
    pointHeight.assign(size, 0.0);
    pointRecord.assign(size, 0);
    pointPosition.assign(size, 0);
}

// Only points the parse filled are kept, so every later step sees real
// points alone.
void getLines::keepStoredPoints(int32_t stored)
{
    nPoints = stored;
    const auto size = static_cast<std::size_t>(stored);
    pointX.resize(size);
    pointY.resize(size);
    pointHeight.resize(size);
    pointRecord.resize(size);
    pointPosition.resize(size);
}

int32_t getLines::getNumberPoints_bna()
{
    const ScanResult counted = scanBna(text, textCutBy, [](int32_t, int32_t, int32_t, double, double) {});
    nRecords = counted.records;
    nPoints = counted.points;
    allocatePoints(nPoints);
    layoutErrorLine = toLineNumber(counted.departure.line);
    layoutError = counted.departure.why;
    return nPoints;
}

void getLines::analyze_file_content_bna()
{
    maxX = 0.0;
    maxY = 0.0;
    minX = 1e10;
    minY = 1e10;

    const std::size_t capacity = pointX.size();
    int32_t stored = 0;
    const ScanResult parsed =
        scanBna(text, textCutBy, [&](int32_t record, int32_t position, int32_t height, double x, double y) {
            if (static_cast<std::size_t>(stored) >= capacity)
                return;
            pointX[stored] = x;
            pointY[stored] = y;
            pointHeight[stored] = height;
            pointRecord[stored] = record;
            pointPosition[stored] = position;
            ++stored;
        });
    nRecords = parsed.records;
    keepStoredPoints(stored);
    layoutErrorLine = toLineNumber(parsed.departure.line);
    layoutError = parsed.departure.why;
}

// Sizes the arrays by the lines of the text, an upper bound for the points
// that analyze_file_content() can store.
void getLines::getNumberPoints()
{
    nPoints = static_cast<int32_t>(std::min<int64_t>(countLines(text), maxCount));
    std::cout << nPoints << '\n';
    allocatePoints(nPoints);
}

void getLines::analyze_file_content()
{
    const std::size_t capacity = pointX.size();
    int32_t stored = 0;
    const ScanResult parsed = scanPointList(
        text, textCutBy, [&](int32_t record, int32_t position, double height, double x, double y) {
            if (static_cast<std::size_t>(stored) >= capacity)
                return;
            pointX[stored] = x;
            pointY[stored] = y;
            pointHeight[stored] = height;
            pointRecord[stored] = record;
            pointPosition[stored] = position;
            ++stored;
        });
    keepStoredPoints(stored);
    layoutErrorLine = toLineNumber(parsed.departure.line);
    layoutError = parsed.departure.why;
}

void getLines::setPoints(ContourPoints points)
{
    const std::size_t count = std::min<std::size_t>(points.x.size(), maxCount);
    pointX = std::move(points.x);
    pointY = std::move(points.y);
    pointHeight = std::move(points.height);
    pointRecord = std::move(points.record);
    pointPosition = std::move(points.position);
    keepStoredPoints(static_cast<int32_t>(count));
    nRecords = nPoints == 0 ? 0 : pointRecord.back() + 1;
    maxX = 0.0;
    maxY = 0.0;
    minX = 1e10;
    minY = 1e10;
    layoutErrorLine = 0;
    layoutError.clear();
    readError.clear();
    readStatus = ReadStatus::read;
}

// The extent only widens. Minima ignore coordinates of 0.1 or less, so the
// extent suits positive map coordinates.
void getLines::findBoundaries()
{
    for (int32_t i = 0; i < nPoints; ++i) {
        const double x = pointX[i];
        const double y = pointY[i];
        if (x > maxX)
            maxX = x;
        if (y > maxY)
            maxY = y;
        if (x < minX && x > 0.1)
            minX = x;
        if (y < minY && y > 0.1)
            minY = y;
    }
}

bool getLines::getPointExtent(double& xMin, double& yMin, double& xMax, double& yMax) const
{
    if (nPoints <= 0)
        return false;
    const auto [lowX, highX] = std::minmax_element(pointX.begin(), pointX.begin() + nPoints);
    const auto [lowY, highY] = std::minmax_element(pointY.begin(), pointY.begin() + nPoints);
    xMin = *lowX;
    yMin = *lowY;
    xMax = *highX;
    yMax = *highY;
    return true;
}

double getLines::getMaxX()
{
    return maxX;
}

double getLines::getMaxY()
{
    return maxY;
}

double getLines::getMinX()
{
    return minX;
}

double getLines::getMinY()
{
    return minY;
}

// The distinct heights, ascending. Only the first height of every run of
// equal heights needs looking at; sorting and dropping repeats gives the
// same levels as any other exact method.
int32_t getLines::getNumberLines()
{
    std::vector<double> levels;
    for (int32_t i = 0; i < nPoints; ++i) {
        if (i == 0 || pointHeight[i] != pointHeight[i - 1])
            levels.push_back(pointHeight[i]);
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    heightLevels = std::move(levels);
    nHeightLevels = static_cast<int32_t>(heightLevels.size());
    return nHeightLevels;
}

// The contour interval: the smallest step between two neighbouring levels,
// 0 with fewer than two levels.
double getLines::getAltiDistance()
{
    getNumberLines();
    double interval = 0.0;
    for (int32_t k = 1; k < nHeightLevels; ++k) {
        const double step = heightLevels[k] - heightLevels[k - 1];
        if (k == 1 || step < interval)
            interval = step;
    }
    return interval;
}

int32_t getLines::getNumberParts()
{
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < nPoints; ++i) {
        if (pointRecord[i + 1] == pointRecord[i])
            ++count;
    }
    nSegments = count;
    return nSegments;
}

void getLines::set_short_Lines(int32_t* segHeightIndex, double* segHeight, double* segX1, double* segY1,
                               double* segX2, double* segY2)
{
    int32_t j = 0;
    for (int32_t i = 0; i + 1 < nPoints && j < nSegments; ++i) {
        if (pointRecord[i + 1] != pointRecord[i])
            continue;
        const auto level = std::lower_bound(heightLevels.begin(), heightLevels.end(), pointHeight[i]);
        if (level == heightLevels.end() || *level != pointHeight[i])
            continue; // the levels were derived before these points
        segHeightIndex[j] = static_cast<int32_t>(level - heightLevels.begin());
        segHeight[j] = pointHeight[i];
        segX1[j] = pointX[i];
        segY1[j] = pointY[i];
        segX2[j] = pointX[i + 1];
        segY2[j] = pointY[i + 1];
        ++j;
    }
}

void getLines::set_short_Lines(std::vector<int32_t>& segHeightIndex, std::vector<double>& segHeight,
                               std::vector<double>& segX1, std::vector<double>& segY1,
                               std::vector<double>& segX2, std::vector<double>& segY2)
{
    const auto rows = static_cast<std::size_t>(nSegments);
    segHeightIndex.assign(rows, 0);
    for (std::vector<double>* column : {&segHeight, &segX1, &segY1, &segX2, &segY2})
        column->assign(rows, 0.0);
    set_short_Lines(segHeightIndex.data(), segHeight.data(), segX1.data(), segY1.data(), segX2.data(),
                    segY2.data());
}
