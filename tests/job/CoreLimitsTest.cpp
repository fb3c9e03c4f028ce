// Limits of the core classes that a job relies on: sorting large ordered
// tables, and interpolating when the system refuses new threads.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interp/sel_attrib_points.h"

namespace {

// A million entries already in order, or in reverse, used to recurse once
// per entry and overflow the stack.
TEST(QuicksortDistances, SortsOrderedTablesOfAMillionEntries)
{
    constexpr int32_t size = 1'000'000;
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "sorted");
        std::vector<double> dist(size);
        std::vector<int32_t> index(size);
        std::iota(index.begin(), index.end(), 0);
        for (int32_t i = 0; i < size; ++i)
            dist[i] = reversed ? size - i : i;
        sel_attrib_points().quicksort_distances(dist.data(), index.data(), 0, size - 1);
        EXPECT_TRUE(std::is_sorted(dist.begin(), dist.end()));
        EXPECT_EQ(index.front(), reversed ? size - 1 : 0);
        EXPECT_EQ(index.back(), reversed ? 0 : size - 1);
    }
}

// Heights of a 40 x 40 grid over two nested squares, enough nodes to be
// spread over several threads where the machine has several cores.
std::vector<double> interpolateSquares()
{
    const std::vector<int32_t> heightIndex = {0, 0, 0, 0, 1, 1, 1, 1};
    const std::vector<double> height = {10, 10, 10, 10, 20, 20, 20, 20};
    const std::vector<double> x1 = {0, 400, 400, 0, 100, 300, 300, 100};
    const std::vector<double> y1 = {0, 0, 400, 400, 100, 100, 300, 300};
    const std::vector<double> x2 = {400, 400, 0, 0, 300, 300, 100, 100};
    const std::vector<double> y2 = {0, 400, 400, 0, 100, 300, 300, 100};
    std::vector<double> x;
    std::vector<double> y;
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < 40; ++column) {
            x.push_back(column * 10.0);
            y.push_back(row * 10.0);
        }
    sel_attrib_points interpolator;
    interpolator.setRaster(x.data(), y.data(), int32_t(x.size()));
    interpolator.setLineSegments(int32_t(height.size()), heightIndex.data(), height.data(), x1.data(),
                                 y1.data(), x2.data(), y2.data(), 10);
    interpolator.setBuffer(10);
    interpolator.setDiagnosticStream(nullptr);
    interpolator.select_and_set();
    return interpolator.getRasterZ();
}

bool sameHeights(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double p, double q) {
               return p == q || (std::isnan(p) && std::isnan(q));
           });
}

// Makes every thread started while it lives ask for a stack larger than
// any address space, so that starting a thread fails.
class ThreadsRefused
{
public:
    ThreadsRefused()
    {
        pthread_getattr_default_np(&saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t(1) << 50);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadsRefused()
    {
        pthread_setattr_default_np(&saved);
        pthread_attr_destroy(&saved);
    }

private:
    pthread_attr_t saved;
};

TEST(Interpolation, RunsOnTheCallingThreadWhenNoThreadCanStart)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the interpolation starts no thread";
    const std::vector<double> expected = interpolateSquares();
    ASSERT_EQ(std::count_if(expected.begin(), expected.end(), [](double z) { return !std::isnan(z); }), 1600);

    std::vector<double> heights;
    {
        const ThreadsRefused refused;
        bool threadStarted = true;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            threadStarted = false;
        }
        ASSERT_FALSE(threadStarted) << "the system still starts threads";
        heights = interpolateSquares();
    }
    EXPECT_TRUE(sameHeights(heights, expected));
}

} // namespace
