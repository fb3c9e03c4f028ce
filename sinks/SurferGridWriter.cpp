#include "sinks/SurferGridWriter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <wx/intl.h>

#include "sinks/FiniteHeights.h"
#include "sinks/ResultFile.h"

namespace {

// Surfer reads this value as "no data" in an ASCII grid.
constexpr const char* blankingValue = "1.70141e+38";

std::string formatGeneral(double value, int precision)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    return std::string(text, result.ptr);
}

// Room for a height: at most 13 characters.
constexpr std::size_t heightRoom = 32;

// Writes a height as "%g" in the C locale (the blanking value where there
// is none) at `out`, which has heightRoom characters; returns its end.
char* putHeight(char* out, double value)
{
    if (std::isnan(value))
        return std::copy_n(blankingValue, std::strlen(blankingValue), out);
    return std::to_chars(out, out + heightRoom, value, std::chars_format::general, 6).ptr;
}

// The text of rows first .. first + count - 1 of a block.
std::string rowsText(const double* heights, int32_t first, int32_t count, int32_t columns)
{
    std::string text;
    // Room for most heights (up to 12 characters) and their blanks.
    text.reserve(static_cast<std::size_t>(count) * (static_cast<std::size_t>(columns) * 13 + 1));
    for (int32_t r = first; r < first + count; ++r)
        SurferGridWriter::appendRow(text, heights + static_cast<std::size_t>(r) * columns, columns);
    return text;
}

// Rows formatted as one piece: some ten thousand heights, enough to be
// worth a thread's turn, few enough that every thread gets pieces.
int32_t rowsPerPiece(int32_t columns)
{
    return std::max<int32_t>(1, 16384 / std::max<int32_t>(columns, 1));
}

std::string formatHeight(double value)
{
    char text[heightRoom];
    return std::string(text, putHeight(text, value));
}

// "%.15g" in the C locale: enough digits to place a grid in projected
// coordinates to well below a millimetre.
std::string formatCoordinate(double value)
{
    return formatGeneral(value, 15);
}

std::string formatCount(int32_t value)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

std::string SurferGridWriter::header(int32_t columns, int32_t rows, double xFirst, double xLast,
                                     double yFirst, double yLast, double zLow, double zHigh)
{
    return "DSAA\n" + formatCount(columns) + " " + formatCount(rows) + "\n" + formatCoordinate(xFirst) + " " +
           formatCoordinate(xLast) + "\n" + formatCoordinate(yFirst) + " " + formatCoordinate(yLast) + "\n" +
           formatHeight(zLow) + " " + formatHeight(zHigh) + "\n";
}

void SurferGridWriter::appendRow(std::string& text, const double* heights, int32_t columns)
{
    // Each height is formatted in place with its blank: a grid has millions.
    char field[heightRoom + 1];
    for (int32_t c = 0; c < columns; ++c) {
        char* end = putHeight(field, heights[c]);
        *end++ = ' ';
        text.append(field, end);
    }
    text += '\n';
}

SurferGridWriter::SurferGridWriter(wxString path) : path(std::move(path)) {}

SurferGridWriter::~SurferGridWriter()
{
    if (rows != nullptr)
        std::fclose(rows);
}

bool SurferGridWriter::fail(int error)
{
    reason = wxString::Format(_("Cannot write the grid file \"%s\""), path) + ": " +
             wxString(std::strerror(error));
    return false;
}

bool SurferGridWriter::open(const Shape& gridShape)
{
    shape = gridShape;
    if (shape.columns <= 0 || shape.rows <= 0) {
        reason = wxString::Format(_("The grid has no nodes, so \"%s\" was not written."), path);
        return false;
    }
    rows = ResultFile::openScratchFile(path);
    return rows != nullptr || fail(errno);
}

bool SurferGridWriter::writeRows(int32_t firstRow, int32_t rowCount, const double* heights)
{
    if (rows == nullptr || firstRow != writtenRows || rowCount < 0 || firstRow + rowCount > shape.rows) {
        reason = wxString::Format(_("The grid file \"%s\" got rows out of order."), path);
        return false;
    }
    const int32_t columns = shape.columns;
    if (const wxString problem =
            infiniteHeightProblem("\"" + path + "\"", firstRow, rowCount, columns, heights);
        !problem.empty()) {
        reason = problem;
        return false;
    }
    for (int32_t r = 0; r < rowCount; ++r)
        range.add(heights + static_cast<std::size_t>(r) * columns, columns);
    writtenRows += rowCount;
    const int32_t pieces = parallel ? std::max<int32_t>(1, rowCount / rowsPerPiece(columns)) : 1;
    if (pieces == 1)
        return writeText(rowsText(heights, 0, rowCount, columns));
    // Each piece of rows is formatted on its own, then all are written in order.
    std::vector<std::string> texts(static_cast<std::size_t>(pieces));
    parallel(pieces, [&](int32_t piece) {
        const int32_t first = static_cast<int32_t>(int64_t(rowCount) * piece / pieces);
        const int32_t end = static_cast<int32_t>(int64_t(rowCount) * (piece + 1) / pieces);
        texts[static_cast<std::size_t>(piece)] = rowsText(heights, first, end - first, columns);
    });
    for (const std::string& text : texts)
        if (!writeText(text))
            return false;
    return true;
}

bool SurferGridWriter::writeText(const std::string& text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), rows) != text.size())
        return fail(errno != 0 ? errno : EIO);
    return true;
}

bool SurferGridWriter::commit()
{
    if (rows == nullptr || writtenRows != shape.rows) {
        reason = wxString::Format(_("The grid file \"%s\" got %d of its %d rows."), path, int(writtenRows),
                                  int(shape.rows));
        return false;
    }
    ResultFile result(path);
    if (!result.open()) {
        reason = result.error();
        return false;
    }
    const std::string top = header(shape.columns, shape.rows, shape.xFirst, shape.xLast, shape.yFirst,
                                   shape.yLast, range.lowest, range.highest);
    errno = 0;
    if (std::fflush(rows) != 0 || std::fseek(rows, 0, SEEK_SET) != 0 ||
        std::fwrite(top.data(), 1, top.size(), result.stream()) != top.size())
        return fail(errno != 0 ? errno : EIO);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), rows);
        if (read > 0 && std::fwrite(buffer.data(), 1, read, result.stream()) != read)
            return fail(errno != 0 ? errno : EIO);
        if (read < buffer.size())
            break;
    }
    if (std::ferror(rows))
        return fail(errno != 0 ? errno : EIO);
    if (!result.commit()) {
        reason = result.error();
        return false;
    }
    return true;
}
