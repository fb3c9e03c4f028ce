/*
 * Builds contour texts, stores bytes as files in a per-process folder and turns a getLines object
 * into a plain summary that tests can compare. A text goes through writeFile to summarize, which
 * loads, counts and analyzes it; summarizeStore then reads out bounds, levels, spacing, segments
 * and layout state. A test that fills its store by another route enters at summarizeStore.
 */
#include "LinesTestSupport.h"

#include <fstream>
#include <locale>
#include <sstream>
#include <unistd.h>

namespace linestest {

std::ostream& operator<<(std::ostream& out, const Segment& s)
{
    return out << "{" << s.heightIndex << ", " << s.height << ", (" << s.x1 << "," << s.y1 << ")-(" << s.x2
               << "," << s.y2 << ")}";
}

namespace {
struct TempDir
{
    std::filesystem::path path;
    TempDir()
    {
        path = std::filesystem::temp_directory_path() / ("velmora-lines-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir()
    {
        // The error_code overload reports file errors through its argument, since an exception
        // leaving a destructor would terminate the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
} // namespace

std::filesystem::path tempDir()
{
    static const TempDir dir;
    return dir.path;
}

std::filesystem::path writeFile(const std::string& name, const std::string& bytes)
{
    const auto path = tempDir() / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string bnaText(const std::vector<Contour>& contours)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Seventeen significant digits carry a double through text and back unchanged.
    out.precision(17);
    for (const Contour& c : contours) {
        // The header holds the negated point count: three points at height 100 give "C","100",-3.
        out << "\"C\",\"" << c.height << "\"," << -static_cast<long>(c.points.size()) << '\n';
        for (const auto& [x, y] : c.points)
            out << x << ',' << y << '\n';
    }
    return out.str();
}

LineSummary summarizeStore(getLines& lines, int32_t countedPoints)
{
    LineSummary summary;
    summary.countedPoints = countedPoints;
    lines.findBoundaries();
    summary.maxX = lines.getMaxX();
    summary.maxY = lines.getMaxY();
    summary.minX = lines.getMinX();
    summary.minY = lines.getMinY();
    summary.nHeightLevels = lines.getNumberLines();
    summary.altiDistance = lines.getAltiDistance();
    const int32_t n = lines.getNumberParts();
    std::vector<int32_t> index;
    std::vector<double> h, x1, y1, x2, y2;
    // The vectors arrive empty and are indexed up to n - 1 below, so this call has to fill at
    // least n entries.
    lines.set_short_Lines(index, h, x1, y1, x2, y2);
    for (int32_t j = 0; j < n; ++j)
        summary.segments.push_back({index[j], h[j], x1[j], y1[j], x2[j], y2[j]});
    summary.layoutValid = lines.isLayoutValid();
    summary.layoutErrorLine = lines.getLayoutErrorLine();
    summary.layoutError = lines.getLayoutError().utf8_string();
    return summary;
}

LineSummary summarize(const std::filesystem::path& path)
{
    getLines lines;
    lines.setFile(wxString(path.string()));
    lines.getLinesFromFile();
    const int32_t counted = lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    return summarizeStore(lines, counted);
}

LineSummary summarizeText(const std::string& bytes)
{
    return summarize(writeFile("input.bna", bytes));
}

} // namespace linestest
