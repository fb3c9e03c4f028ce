// Times the input handler's steps on one contour file:
//   bench_lines PATH [REPEATS]
// Prints the wall-clock time of every step for the fastest of the repeats,
// and the process CPU time of that run (less sensitive to a busy machine).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "lines/getLines.h"

namespace {

using Clock = std::chrono::steady_clock;

// Steps stay in the order they ran. The total is the sum of the step times, so whatever readOnce
// does between two steps is not in it.
struct Timings
{
    std::vector<std::pair<std::string, double>> steps; // name, wall-clock milliseconds
    double cpuMilliseconds = 0;
    double total() const
    {
        double sum = 0;
        for (const auto& step : steps)
            sum += step.second;
        return sum;
    }
};

class StepTimer
{
public:
    explicit StepTimer(Timings& timings) : timings(timings) {}
    template <typename F> void run(const std::string& name, F&& step)
    {
        // The clock is read again before the result is stored, so the cost of growing the list
        // falls outside the measured step.
        const auto start = Clock::now();
        step();
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        timings.steps.emplace_back(name, elapsed.count());
    }

private:
    Timings& timings;
};

struct Counts
{
    int32_t points = 0, levels = 0, segments = 0;
};

// Each call builds a fresh getLines, so a repeat reads and parses the file anew instead of finding
// results of the run before. The steps build on each other and must keep this order.
Timings readOnce(const char* path, Counts& counts)
{
    Timings timings;
    StepTimer timer(timings);
    // Started before the getLines object exists, so the CPU time also covers its construction and
    // setFile, which no step times.
    const std::clock_t cpuStart = std::clock();
    getLines lines;
    std::vector<int32_t> index;
    std::vector<double> h, x1, y1, x2, y2;
    lines.setFile(wxString(path));
    timer.run("read file", [&] { lines.getLinesFromFile(); });
    timer.run("count", [&] { counts.points = lines.getNumberPoints_bna(); });
    timer.run("parse", [&] { lines.analyze_file_content_bna(); });
    timer.run("extent", [&] {
        lines.findBoundaries();
        lines.getMinX();
    });
    timer.run("levels", [&] { counts.levels = lines.getNumberLines(); });
    timer.run("contour interval", [&] { lines.getAltiDistance(); });
    timer.run("segment count", [&] { counts.segments = lines.getNumberParts(); });
    timer.run("segment table", [&] { lines.set_short_Lines(index, h, x1, y1, x2, y2); });
    timings.cpuMilliseconds = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // Checked only after both clocks have stopped, so the test costs no measured time. A failed
    // read ends the whole process with status 1, and no timings are printed for it.
    if (lines.getReadStatus() != getLines::ReadStatus::read) {
        std::cerr << lines.getReadError().utf8_string() << '\n';
        std::exit(1);
    }
    return timings;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: bench_lines PATH [REPEATS]\n";
        return 2;
    }
    // atoi gives 0 for text that is no number, and max lifts that to 1: "abc" and "-3" both mean
    // one run. With at least one run, best is filled before it is printed.
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Counts counts;
    Timings best;
    double bestTotal = std::numeric_limits<double>::max();
    for (int r = 0; r < repeats; ++r) {
        const Timings timings = readOnce(argv[1], counts);
        // The whole run is kept, not the best time of each step, so the printed steps add up to
        // the printed total and the CPU time belongs to the same run.
        if (timings.total() < bestTotal) {
            bestTotal = timings.total();
            best = timings;
        }
    }

    std::cout << argv[1] << ": " << counts.points << " points, " << counts.levels << " levels, "
              << counts.segments << " segments; fastest of " << repeats << " runs\n";
    std::cout << std::fixed << std::setprecision(1);
    for (const auto& [name, ms] : best.steps)
        std::cout << "  " << std::left << std::setw(18) << name << std::right << std::setw(8) << ms
                  << " ms\n";
    std::cout << "  " << std::left << std::setw(18) << "total" << std::right << std::setw(8) << bestTotal
              << " ms\n";
    std::cout << "  " << std::left << std::setw(18) << "total CPU time" << std::right << std::setw(8)
              << best.cpuMilliseconds << " ms\n";
    return 0;
}
