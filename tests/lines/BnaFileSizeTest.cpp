// Reading large files: a file too large for the machine is refused before it
// is read, the text stops at the first TAB or NUL without reading the rest,
// and a text read in several chunks arrives whole.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "LinesTestSupport.h"

using namespace linestest;

namespace {

uintmax_t physicalMemory()
{
    return static_cast<uintmax_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uintmax_t>(sysconf(_SC_PAGE_SIZE));
}

// A file of the given size that holds only zero bytes and takes no disk
// space: nothing is written, the size is only set.
std::filesystem::path sparseFile(const std::string& name, uintmax_t size)
{
    const auto path = writeFile(name, "");
    std::filesystem::resize_file(path, size);
    return path;
}

struct SizeCase
{
    const char* name;
    uintmax_t size;
    bool refused;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class BnaFileSize : public testing::TestWithParam<SizeCase>
{
};

// A file of zeros: when it is read at all, the first byte ends the text.
TEST_P(BnaFileSize, FileAboveAQuarterOfTheMemoryIsRefusedAndOneAtItIsRead)
{
    const SizeCase& c = GetParam();
    const auto path = sparseFile("zeros.bna", c.size);
    getLines lines;
    lines.setFile(wxString(path.string()));
    lines.getLinesFromFile();
    const LineSummary summary = summarizeStore(lines, lines.getNumberPoints_bna());
    std::filesystem::remove(path);

    EXPECT_EQ(summary.countedPoints, 0);
    if (c.refused) {
        EXPECT_EQ(lines.getReadStatus(), getLines::ReadStatus::unreadable);
        const std::string error = lines.getReadError().utf8_string();
        EXPECT_EQ(error.rfind("Cannot read file '" + path.string() + "' (it holds ", 0), 0u) << error;
        EXPECT_NE(error.find(" GB, and this machine's memory of "), std::string::npos) << error;
        EXPECT_TRUE(error.ends_with(" GB cannot take its contours)")) << error;
    } else {
        EXPECT_EQ(lines.getReadStatus(), getLines::ReadStatus::read) << lines.getReadError().utf8_string();
        EXPECT_TRUE(lines.getReadError().empty());
        EXPECT_EQ(summary.layoutErrorLine, 1);
        EXPECT_NE(summary.layoutError.find("NUL byte"), std::string::npos) << summary.layoutError;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BnaFileSize,
    testing::Values(SizeCase{"OneByte", 1, false},
                    SizeCase{"TwoGigabytesOrTheLimit",
                             std::min<uintmax_t>(2'000'000'000, physicalMemory() / 4), false},
                    SizeCase{"ExactlyAQuarterOfTheMemory", physicalMemory() / 4, false},
                    SizeCase{"OneByteAboveAQuarterOfTheMemory", physicalMemory() / 4 + 1, true},
                    SizeCase{"TwiceTheMemory", physicalMemory() * 2, true}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(BnaFileSize, RefusalNamesTheFileItsSizeAndTheMemory)
{
    // Whole gigabytes, so that the size reads as a plain number.
    const uintmax_t gigabytes = physicalMemory() / 4 / 1'000'000'000 + 1;
    const auto path = sparseFile("large.bna", gigabytes * 1'000'000'000);
    getLines lines;
    lines.setFile(wxString(path.string()));
    lines.getLinesFromFile();
    std::filesystem::remove(path);

    char memory[32];
    std::snprintf(memory, sizeof memory, "%.3g", double(physicalMemory()) / 1e9);
    EXPECT_EQ(lines.getReadError().utf8_string(),
              "Cannot read file '" + path.string() + "' (it holds " + std::to_string(gigabytes) +
                  " GB, and this machine's memory of " + memory + " GB cannot take its contours)");
}

TEST(BnaFileSize, RefusedFileLeavesTheStoreEmpty)
{
    const auto path = sparseFile("refused.bna", physicalMemory());
    getLines lines;
    lines.setFile(wxString(path.string()));
    lines.getLinesFromFile();
    std::filesystem::remove(path);
    EXPECT_EQ(lines.getNumberPoints_bna(), 0);
    lines.analyze_file_content_bna();
    EXPECT_TRUE(lines.isLayoutValid()) << "text was read from a refused file";
    EXPECT_EQ(lines.getNumberParts(), 0);
}

// One record of fixed-width lines, 16 bytes each, header included, so that
// coordinate line j (the file's line j + 1) starts at byte 16 j and holds
// the point (j, j). 3 MiB: the text spans several read chunks.
constexpr int32_t coordinateLines = 3 * 65536;
constexpr std::size_t mebibyte = std::size_t{1} << 20;

std::string fixedWidthRecord()
{
    std::string text = "\"C\",\"1\",-" + std::to_string(coordinateLines) + "\n";
    char line[32];
    for (int32_t j = 1; j <= coordinateLines; ++j) {
        std::snprintf(line, sizeof line, "%07d,%07d\n", j, j);
        text += line;
    }
    return text;
}

struct ChunkCase
{
    const char* name;
    std::optional<std::size_t> cutAt; // byte replaced by the cut character
    char cutBy;
    int32_t points;
    int32_t layoutLine; // 0: the text follows the layout
    std::string reason;
};

void PrintTo(const ChunkCase& c, std::ostream* out)
{
    *out << c.name;
}

class BnaChunks : public testing::TestWithParam<ChunkCase>
{
};

TEST_P(BnaChunks, TextUpToTheCutArrivesWholeAcrossChunkBoundaries)
{
    const ChunkCase& c = GetParam();
    std::string text = fixedWidthRecord();
    ASSERT_EQ(text.size(), 16u * (coordinateLines + 1));
    if (c.cutAt)
        text[*c.cutAt] = c.cutBy;
    const LineSummary summary = summarizeText(text);

    EXPECT_EQ(summary.countedPoints, c.points);
    EXPECT_EQ(summary.layoutErrorLine, c.layoutLine);
    EXPECT_NE(summary.layoutError.find(c.reason), std::string::npos) << summary.layoutError;
    // No byte lost or doubled where two chunks meet: segment k joins the
    // points k + 1 and k + 2.
    ASSERT_EQ(summary.segments.size(), static_cast<std::size_t>(c.points - 1));
    for (std::size_t k = 0; k < summary.segments.size(); ++k) {
        const Segment& s = summary.segments[k];
        ASSERT_TRUE(s.x1 == double(k + 1) && s.y1 == double(k + 1) && s.x2 == double(k + 2) &&
                    s.y2 == double(k + 2))
            << "segment " << k << ": " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, BnaChunks,
    testing::Values(ChunkCase{"NoCut", std::nullopt, 0, coordinateLines, 0, ""},
                    // Byte 1 MiB starts coordinate line 65536, the file's line 65537.
                    ChunkCase{"TabAtTheFirstByteOfTheSecondMebibyte", mebibyte, '\t', 65535, 65537, "TAB"},
                    // The newline that ends line 65536 of the file.
                    ChunkCase{"NulAtTheLastByteOfTheFirstMebibyte", mebibyte - 1, '\0', 65535, 65536, "NUL"},
                    ChunkCase{"TabInPlaceOfTheLastNewline", 16u * (coordinateLines + 1) - 1, '\t',
                              coordinateLines, coordinateLines + 1, "TAB"}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

} // namespace
