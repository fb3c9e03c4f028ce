// Contours as bytes: whatever a reader gives loads again unchanged, and
// bytes edited into what no reader gives are refused with the reason.
#include "velmora/Velmora.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A case's description as a test name: its letters and digits.
std::string testName(std::string_view what)
{
    std::string name;
    for (const char c : what)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

// The numbers of toBytes' layout that an edit can replace.
enum class Field
{
    extent,          // item 0 to 3: xMin, yMin, xMax, yMax
    lineStoreExtent, // the same
    interval,        // the contour interval
    heightIndex,     // item: the segment
    height,
    x1,
    y1,
    x2,
    y2
};

// Where each number lies in toBytes' bytes: the layout's name, the two
// extents, the contour interval, the coordinate system (its size, then
// its text), the segment count and the segment table column by column.
class BytesLayout
{
public:
    explicit BytesLayout(const std::string& bytes)
    {
        const uint64_t textSize = word(bytes, tableStart - 8);
        tableStart += textSize + 8;
        count = word(bytes, tableStart - 8);
    }

    size_t offsetOf(Field field, size_t item) const
    {
        switch (field) {
        case Field::extent:
            return nameSize + 8 * item;
        case Field::lineStoreExtent:
            return nameSize + 32 + 8 * item;
        case Field::interval:
            return nameSize + 64;
        case Field::heightIndex:
            return tableStart + 4 * item;
        default:
            const size_t column = static_cast<size_t>(field) - static_cast<size_t>(Field::height);
            return tableStart + 4 * count + 8 * (column * count + item);
        }
    }

private:
    static uint64_t word(const std::string& bytes, size_t at)
    {
        uint64_t value = 0;
        for (int k = 0; k < 8; ++k)
            value |= uint64_t(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
        return value;
    }

    static constexpr size_t nameSize = std::string_view("velmora contours 1\n").size();
    // Past the name, the extents, the interval and the text's size word.
    size_t tableStart = nameSize + 64 + 8 + 8;
    size_t count = 0;
};

// The bytes with one number replaced, little-endian as toBytes writes it;
// a height index takes the value as a whole number.
std::string edited(std::string bytes, Field field, size_t item, double value)
{
    const size_t at = BytesLayout(bytes).offsetOf(field, item);
    uint64_t word = std::bit_cast<uint64_t>(value);
    int size = 8;
    if (field == Field::heightIndex) {
        word = static_cast<uint32_t>(static_cast<int32_t>(value));
        size = 4;
    }
    for (int k = 0; k < size; ++k)
        bytes[at + k] = static_cast<char>((word >> (8 * k)) & 0xff);
    return bytes;
}

// Three lines at 100, 120 and 150: segments 0 and 1 at 100 (index 0),
// segment 2 at 120 (index 1) and segment 3 at 150 (index 2); a contour
// interval of 20, the extent (0, 0) to (2000, 1500) and the line store's
// (300, 200) to (2000, 1500).
velmora::Contours threeLevels()
{
    return velmora::Contours::fromLines(
        {{100, {0, 1000, 2000}, {0, 1500, 0}}, {120, {500, 1500}, {0, 900}}, {150, {300, 800}, {200, 600}}},
        "EPSG:2193");
}

struct Damage
{
    const char* what;
    Field field;
    size_t item;
    double value;
    const char* reason;
    // The contours edited: threeLevels(), or without any line.
    bool ofNoLines = false;
};

const Damage damages[] = {
    {"a vertex x of nan", Field::x1, 1, nan, "segment 1 has the vertex (nan, 1500)"},
    {"a vertex y of inf", Field::y2, 3, inf, "segment 3 has the vertex (800, inf)"},
    {"a vertex x of minus inf", Field::x2, 0, -inf, "segment 0 has the vertex (-inf, 1500)"},
    {"an infinite extent", Field::extent, 2, inf, "the extent holds inf, not a finite number"},
    {"a line store extent of nan", Field::lineStoreExtent, 1, nan,
     "the line store extent holds nan, not a finite number"},
    {"an extent short of a vertex", Field::extent, 0, 10,
     "segment 0 reaches x = 0, outside the extent's 10 to 2000"},
    {"an extent minimum above its maximum", Field::extent, 1, 1600,
     "the extent's y minimum 1600 lies above its maximum 1500"},
    {"a line store maximum not the extent's", Field::lineStoreExtent, 3, 1400,
     "the line store extent's y maximum 1400 is not the larger of 0 and the extent's maximum 1500"},
    {"a line store minimum above a vertex", Field::lineStoreExtent, 0, 400,
     "the line store extent's x minimum 400 is not the smallest x above 0.1 of a vertex"},
    {"a line store minimum of 0.1", Field::lineStoreExtent, 1, 0.1,
     "the line store extent's y minimum 0.1 is not the smallest y above 0.1 of a vertex"},
    {"a line store extent of some vertex without any", Field::lineStoreExtent, 2, 5,
     "the extent is that of no vertex, yet the line store extent or the segments have some", true},
    {"a height of nan", Field::height, 2, nan,
     "segment 2 has the height nan, not a finite number of at most 1e+37 in magnitude"},
    {"a height of 1e308", Field::height, 3, 1e308,
     "segment 3 has the height 1e+308, not a finite number of at most 1e+37 in magnitude"},
    {"a height of minus 1e308", Field::height, 0, -1e308,
     "segment 0 has the height -1e+308, not a finite number of at most 1e+37 in magnitude"},
    {"a height index one up within a line", Field::heightIndex, 1, 1,
     "segment 1's height index 1 does not match the ascending heights: "
     "segment 0 of the same height 100 has 0"},
    {"a height index one down to the level below", Field::heightIndex, 2, 0,
     "segment 2's height index 0 does not match the ascending heights: the lower height 100 has the index 0"},
    {"a negative height index", Field::heightIndex, 3, -1, "segment 3's height index -1 is negative"},
    {"a height index beyond the levels", Field::heightIndex, 3, 5,
     "segment 3's height index 5 does not match the ascending heights: "
     "it leaves 3 levels between 120 and 150, closer together than the contour interval 20"},
    {"a contour interval above the smallest step", Field::interval, 0, 25,
     "the contour interval 25 is larger than the step from 100 to 120"},
    {"a contour interval of 0", Field::interval, 0, 0,
     "the contour interval is 0, yet the height index 2 of segment 3 means two levels or more"},
    {"a contour interval of nan", Field::interval, 0, nan,
     "the contour interval nan is not a number from 0 to 2e+37"},
    {"a negative contour interval", Field::interval, 0, -20,
     "the contour interval -20 is not a number from 0 to 2e+37"},
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.what;
}

class DamagedBytes : public testing::TestWithParam<Damage>
{
};

TEST_P(DamagedBytes, AreRefusedWithTheReason)
{
    const Damage& damage = GetParam();
    const std::string bytes = (damage.ofNoLines ? velmora::Contours() : threeLevels()).toBytes();
    const std::string damaged = edited(bytes, damage.field, damage.item, damage.value);
    ASSERT_NE(damaged, bytes);
    const velmora::ContoursRead read = velmora::Contours::fromBytes(damaged);
    EXPECT_EQ(read.status, velmora::Status::inputUnreadable);
    EXPECT_EQ(read.message, std::string("the bytes of the contours are damaged: ") + damage.reason);
    EXPECT_TRUE(read.contours.empty());
}

INSTANTIATE_TEST_SUITE_P(ContoursBytes, DamagedBytes, testing::ValuesIn(damages),
                         [](const auto& info) { return testName(info.param.what); });

// A line of one vertex gives no segment, yet its height is among the levels
// (the indexes of the segments leave a gap for it, the contour interval may
// be its step) and its vertex is in the extents.
const velmora::ContourLine lonelyBelow{50, {-70}, {2600}};
const velmora::ContourLine lonelyBetween{105, {4000}, {-3}};
const velmora::ContourLine lonelyAbove{121, {0.05}, {0.1}};

// Contours as readers give them: from BNA files and from lines, with and
// without lines of one vertex, with coordinates at or below the 0.1 the
// line store leaves out of its minima, or none at all.
struct Source
{
    const char* what;
    const char* bna; // read from a file when given, else built from the lines
    std::vector<velmora::ContourLine> lines;
};

const Source sources[] = {
    {"the hill file", velmora_test::hillBna, {}},
    {"a file with a spot height", "\"spot\",\"105\",-1\n-40,2500\n\"a\",\"100\",-2\n10,10\n20,20\n", {}},
    {"three levels",
     nullptr,
     {{100, {0, 1000, 2000}, {0, 1500, 0}}, {120, {500, 1500}, {0, 900}}, {150, {300, 800}, {200, 600}}}},
    {"lines of one vertex around two levels",
     nullptr,
     {lonelyBelow, {100, {10, 20}, {10, 20}}, lonelyBetween, {120, {30, 40}, {30, 40}}, lonelyAbove}},
    {"one level among lines of one vertex", nullptr, {lonelyAbove, {100, {10, 20}, {10, 20}}, lonelyBelow}},
    {"lines of one vertex only", nullptr, {lonelyBelow, lonelyBetween}},
    {"coordinates at or below 0.1", nullptr, {{7, {-5, -1, 0.1}, {-3, 0.05, -8}}}},
    {"no lines", nullptr, {}},
};

void PrintTo(const Source& source, std::ostream* out)
{
    *out << source.what;
}

class ReadersBytes : public testing::TestWithParam<Source>
{
protected:
    void TearDown() override
    {
        if (!folder.empty())
            fs::remove_all(folder);
    }

    velmora::Contours contours()
    {
        const Source& source = GetParam();
        if (!source.bna)
            return velmora::Contours::fromLines(source.lines, "EPSG:2193");
        folder = velmora_test::freshTestFolder("velmora-bytes");
        velmora_test::writeFile(folder / "lines.bna", source.bna);
        const velmora::ContoursRead read = velmora::readContours((folder / "lines.bna").string());
        EXPECT_EQ(read.status, velmora::Status::ok) << read.message;
        return read.contours;
    }

    fs::path folder;
};

TEST_P(ReadersBytes, LoadAgainUnchanged)
{
    const velmora::Contours original = contours();
    const std::string bytes = original.toBytes();
    const velmora::ContoursRead back = velmora::Contours::fromBytes(bytes);
    ASSERT_EQ(back.status, velmora::Status::ok) << back.message;
    EXPECT_EQ(back.contours.toBytes(), bytes);
    EXPECT_EQ(back.contours.segmentCount(), original.segmentCount());
}

INSTANTIATE_TEST_SUITE_P(ContoursBytes, ReadersBytes, testing::ValuesIn(sources),
                         [](const auto& info) { return testName(info.param.what); });

} // namespace
