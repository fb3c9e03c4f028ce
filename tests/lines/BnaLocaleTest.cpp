// Numbers in the file keep their decimal point under a locale whose
// decimal separator is a comma. CTest runs this with a German locale.
#include <clocale>

#include <gtest/gtest.h>

#include "LinesTestSupport.h"

using namespace linestest;

namespace {

TEST(BnaLocale, DecimalPointIsReadUnderCommaLocale)
{
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the test needs a locale with a decimal comma";

    const LineSummary summary = summarizeText("\"A\",\"100\",-2\n12.5,40.25\n1.5e1,-0.75\n");
    const std::vector<Segment> expected = {{0, 100, 12.5, 40.25, 15, -0.75}};
    EXPECT_EQ(summary.segments, expected);
    EXPECT_TRUE(summary.layoutValid) << summary.layoutError;
}

} // namespace
