/*
 * Compares the text line that ProgressBar::render() makes from work done, total and elapsed time
 * with the expected one.
 */
#include "cli/ProgressBar.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using std::chrono::seconds;

TEST(ProgressBar, ShowsBarPercentAndTimeLeft)
{
    struct Case
    {
        int64_t done;
        int64_t total;
        seconds elapsed;
        std::string expected;
    };
    // The bar's 30 places are filled rounding down: 50 of 200 is 7.5, so 7. The time left scales
    // the elapsed time: 10 s x 150 / 50 = 30 s. Below 1 percent and at the end it is left out.
    const std::vector<Case> cases = {
        {0, 200, seconds(0), "[..............................]   0%"},
        {50, 200, seconds(10), "[#######.......................]  25%  0:30 left"},
        {100, 200, seconds(45), "[###############...............]  50%  0:45 left"},
        {9, 1000, seconds(10), "[..............................]   0%"},
        {10, 1000, seconds(10), "[..............................]   1%  16:30 left"},
        {20, 1000, seconds(100), "[..............................]   2%  1:21:40 left"},
        {200, 200, seconds(90), "[##############################] 100%"},
        {0, 0, seconds(0), "[##############################] 100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressBar::render(c.done, c.total, c.elapsed), c.expected)
            << c.done << " of " << c.total;
}
