// Seeded random mutations of a valid file and plain random bytes: whatever
// the text, the reader stays inside its text and arrays (AddressSanitizer
// watches this in the sanitizer build) and hands on a consistent table.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "LinesTestSupport.h"

using namespace linestest;

namespace {

// Throws damaged and random texts at the BNA reader and checks rules that must hold for any input,
// not exact results. Each round builds a text, from this seed by mutate or from nothing by
// randomBytes, and hands it to expectConsistentStore, which runs the full calling order and
// compares counts, table and layout report with each other. The generators have fixed seeds, so a
// failing round can be repeated.
const std::string seedText = bnaText({
    {100, {{10.5, 20.25}, {11, 21}, {12, 22}}},
    {200, {{13, 23}, {14, 24}}},
    {0, {}},
    {-50, {{1e3, 2.5e-1}, {15, 25}, {16, 26}, {17, 27}}},
});

// Characters that matter to the layout are picked more often than others.
char mutationByte(std::mt19937& random)
{
    // A char array without a closing zero, so sizeof gives exactly the 13 listed characters. The
    // NUL is one of them.
    static constexpr char special[] = {'"', ',', '\n', '\r', '\t', '\0', '-', '+', '.', 'e', '0', '9', ' '};
    if (random() % 2 == 0)
        return special[random() % sizeof special];
    return static_cast<char>(random() % 256);
}

// Applies one to six random edits to its own copy, so the caller's text stays as it was.
std::string mutate(std::string text, std::mt19937& random)
{
    const int steps = 1 + static_cast<int>(random() % 6);
    for (int s = 0; s < steps; ++s) {
        // The test for an empty text avoids a remainder by zero; earlier edits may have removed
        // everything.
        const std::size_t at = text.empty() ? 0 : random() % text.size();
        switch (random() % 5) {
        case 0:
            if (!text.empty())
                text[at] = mutationByte(random);
            break;
        case 1:
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), mutationByte(random));
            break;
        case 2:
            // At position 0 of an empty text this is still valid, and a length past the end is cut
            // to what is there.
            text.erase(at, 1 + random() % 8);
            break;
        case 3:
            // Copies up to 23 characters to another place, which can double headers or parts of
            // lines. The start may equal the size, which gives an empty piece; one further would
            // throw.
            text.insert(at, text.substr(random() % (text.size() + 1), random() % 24));
            break;
        default:
            text.resize(at);
            break;
        }
    }
    return text;
}

std::string randomBytes(std::mt19937& random)
{
    std::string text(random() % 200, '\0');
    for (char& c : text)
        c = mutationByte(random);
    return text;
}

// The ASSERT macros leave only this function, so callers must test HasFatalFailure themselves.
void expectConsistentStore(const std::string& text)
{
    getLines lines;
    lines.setFile(wxString(writeFile("mutated.bna", text).string()));
    lines.getLinesFromFile();
    const int32_t counted = lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    lines.findBoundaries();
    const int32_t levels = lines.getNumberLines();
    lines.getAltiDistance();
    const int32_t n = lines.getNumberParts();

    // One more than the newlines, for a last line without one.
    const auto lineCount = std::count(text.begin(), text.end(), '\n') + 1;
    ASSERT_GE(counted, 0);
    ASSERT_LE(counted, lineCount);
    // Points in a row give at most one segment fewer than their number. The max keeps the bound at
    // 0 when there are no points.
    ASSERT_LE(n, std::max(counted - 1, 0));
    ASSERT_LE(levels, counted);

    // One guard entry past the table must stay untouched.
    constexpr double guard = -12345.0;
    // The extra entry also means that data() points to real storage when n is 0.
    std::vector<int32_t> index(n + 1, -1);
    std::vector<double> h(n + 1, guard), x1(n + 1, guard), y1(n + 1, guard), x2(n + 1, guard),
        y2(n + 1, guard);
    lines.set_short_Lines(index.data(), h.data(), x1.data(), y1.data(), x2.data(), y2.data());
    ASSERT_EQ(index[n], -1);
    ASSERT_EQ(h[n], guard);
    ASSERT_EQ(y2[n], guard);
    for (int32_t j = 0; j < n; ++j) {
        ASSERT_GE(index[j], 0);
        ASSERT_LT(index[j], levels);
        // Heights are stored as whole numbers, whatever fraction the text held.
        ASSERT_EQ(h[j], std::trunc(h[j]));
        ASSERT_TRUE(std::isfinite(x1[j]) && std::isfinite(y1[j]) && std::isfinite(x2[j]) &&
                    std::isfinite(y2[j]));
    }

    if (lines.isLayoutValid()) {
        ASSERT_EQ(lines.getLayoutErrorLine(), 0);
    } else {
        ASSERT_GE(lines.getLayoutErrorLine(), 1);
        ASSERT_LE(lines.getLayoutErrorLine(), lineCount);
        ASSERT_FALSE(lines.getLayoutError().empty());
    }
}

// Makes sure the mutations start from a valid text. The records have 3, 2, 0 and 4 points, which
// makes 9 points and 2 + 1 + 0 + 3 = 6 segments.
TEST(ReaderMutation, SeedTextFollowsTheLayout)
{
    const LineSummary summary = summarizeText(seedText);
    EXPECT_TRUE(summary.layoutValid) << summary.layoutError;
    EXPECT_EQ(summary.countedPoints, 9);
    EXPECT_EQ(summary.segments.size(), 6u);
}

TEST(ReaderMutation, MutatedFilesGiveConsistentTables)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 1000; ++round) {
        // Starts from the unchanged seed text each time, so damage does not pile up over the
        // rounds.
        const std::string text = mutate(seedText, random);
        SCOPED_TRACE(testing::Message() << "round " << round);
        expectConsistentStore(text);
        // Stops at the first bad round, which the trace message names.
        if (HasFatalFailure())
            return;
    }
}

TEST(ReaderMutation, RandomBytesGiveConsistentTables)
{
    std::mt19937 random(4711);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        expectConsistentStore(randomBytes(random));
        if (HasFatalFailure())
            return;
    }
}

} // namespace
