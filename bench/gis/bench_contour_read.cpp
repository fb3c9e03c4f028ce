// Times reading contour points from one file, in process:
//   bench_contour_read bna PATH [REPEATS]     the BNA reader (text to points)
//   bench_contour_read vector PATH [REPEATS]  any vector file GDAL opens
// Prints the number of points and segments and the median and fastest
// wall-clock time of the repeats (default 9). With REPEATS 1 the program
// suits timing the whole process from outside.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "gis/VectorContourSource.h"
#include "lines/getLines.h"

namespace {

using Clock = std::chrono::steady_clock;

// Points and segments of one read.
struct Counts
{
    std::size_t points = 0;
    std::size_t segments = 0;
};

Counts readBna(const char* path)
{
    getLines lines;
    lines.setFile(wxString(path));
    lines.getLinesFromFile();
    const int32_t points = lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    if (lines.getReadStatus() != getLines::ReadStatus::read) {
        std::cerr << lines.getReadError().utf8_string() << '\n';
        std::exit(1);
    }
    return {static_cast<std::size_t>(points), static_cast<std::size_t>(lines.getNumberParts())};
}

Counts readVector(const char* path)
{
    VectorContourSource source;
    ContourPoints points;
    if (!source.read(wxString(path), {}, points)) {
        std::cerr << source.getError().utf8_string() << '\n';
        std::exit(1);
    }
    Counts counts{points.x.size(), 0};
    for (std::size_t i = 0; i + 1 < points.record.size(); ++i)
        counts.segments += points.record[i] == points.record[i + 1] ? 1 : 0;
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::string(argv[1]) != "bna" && std::string(argv[1]) != "vector")) {
        std::cerr << "usage: bench_contour_read bna|vector PATH [REPEATS]\n";
        return 2;
    }
    const bool bna = std::string(argv[1]) == "bna";
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    Counts counts;
    std::vector<double> milliseconds;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        counts = bna ? readBna(argv[2]) : readVector(argv[2]);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::cout << argv[2] << ": " << counts.points << " points, " << counts.segments << " segments; "
              << std::fixed << std::setprecision(1) << "median " << milliseconds[milliseconds.size() / 2]
              << " ms, fastest " << milliseconds.front() << " ms of " << repeats << " reads\n";
    return 0;
}
