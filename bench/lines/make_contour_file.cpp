// Writes a large BNA contour file for the line store benchmark:
//   make_contour_file PATH [RECORDS [POINTS_PER_RECORD [LEVELS]]]
// The defaults give about 20 MB with 300,000 segments on 2,000 levels.
// Heights change from record to record, so every record is a run of its
// own, the worst case for deriving the levels.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

void appendNumber(std::string& out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

long argumentOr(int argc, char** argv, int index, long fallback)
{
    return argc > index ? std::strtol(argv[index], nullptr, 10) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: make_contour_file PATH [RECORDS [POINTS_PER_RECORD [LEVELS]]]\n";
        return 2;
    }
    const long records = argumentOr(argc, argv, 2, 150000);
    const long pointsPerRecord = argumentOr(argc, argv, 3, 3);
    const long levels = argumentOr(argc, argv, 4, 2000);
    if (records < 1 || pointsPerRecord < 1 || levels < 1) {
        std::cerr << "make_contour_file: counts must be positive\n";
        return 2;
    }

    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> east(400000.0, 600000.0);
    std::uniform_real_distribution<double> north(5200000.0, 5400000.0);
    std::uniform_real_distribution<double> step(-25.0, 25.0);

    std::string text;
    for (long r = 0; r < records; ++r) {
        // Consecutive records land on different levels; all levels occur.
        const long level = (r * 7919) % levels;
        text += "\"Contour " + std::to_string(r) + "\",\"" + std::to_string(level * 5) + "\",-" +
                std::to_string(pointsPerRecord) + "\n";
        double x = east(random);
        double y = north(random);
        for (long p = 0; p < pointsPerRecord; ++p) {
            appendNumber(text, x);
            text += ',';
            appendNumber(text, y);
            text += '\n';
            x += step(random);
            y += step(random);
        }
    }

    std::ofstream file(argv[1], std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) {
        std::cerr << "make_contour_file: cannot write " << argv[1] << '\n';
        return 1;
    }
    std::cout << "wrote " << argv[1] << ": " << text.size() << " bytes, " << records << " records, "
              << records * (pointsPerRecord - 1) << " segments, " << levels << " levels\n";
    return 0;
}
