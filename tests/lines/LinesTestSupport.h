// Helpers for the line store tests: files in a private temporary folder and
// one call that runs the input handler's calling order on a text.
#ifndef VELMORA_TESTS_LINES_LINESTESTSUPPORT_H
#define VELMORA_TESTS_LINES_LINESTESTSUPPORT_H

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "lines/getLines.h"

namespace linestest {

struct Segment
{
    int32_t heightIndex;
    double height, x1, y1, x2, y2;

    bool operator==(const Segment&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Segment& s);

// Everything the dialog takes over from one input file.
struct LineSummary
{
    int32_t countedPoints = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    int32_t nHeightLevels = 0;
    double altiDistance = 0;
    std::vector<Segment> segments;
    bool layoutValid = true;
    int32_t layoutErrorLine = 0;
    std::string layoutError;
};

// One contour for building a BNA text.
struct Contour
{
    int height;
    std::vector<std::pair<double, double>> points;
};
std::string bnaText(const std::vector<Contour>& contours);

// A fresh temporary folder per process, removed at exit.
std::filesystem::path tempDir();

// Writes the bytes as they stand (binary) and returns the path.
std::filesystem::path writeFile(const std::string& name, const std::string& bytes);

// Reads the file named by path and runs every step in the dialog's order.
LineSummary summarize(const std::filesystem::path& path);
LineSummary summarizeText(const std::string& bytes);

// The remaining steps for a store that already holds its points.
LineSummary summarizeStore(getLines& lines, int32_t countedPoints);

} // namespace linestest

#endif
