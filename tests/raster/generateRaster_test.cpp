#include "raster/generateRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Also fills arrays before a call: NaN compares unequal to any number, so a node that was not
// written fails its check.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Entered
{
    double xLL, yLL, xUR, yUR, dist;
};

generateRaster makeRaster(const Entered& in)
{
    generateRaster raster;
    raster.setXLL(in.xLL);
    raster.setYLL(in.yLL);
    raster.setXUR(in.xUR);
    raster.setYUR(in.yUR);
    raster.setDist(in.dist);
    return raster;
}

struct Grid
{
    int32_t count = 0;
    std::vector<double> x;
    std::vector<double> y;
};

// Runs the calls in the order they depend on: setDimensions for the count, arrays of that length,
// then getRasterPoints. A refused raster has count 0 and gives empty arrays, so a caller must
// check the count before using front or back.
Grid buildGrid(const Entered& in)
{
    generateRaster raster = makeRaster(in);
    double cellSize = 0.0;
    Grid grid;
    grid.count = raster.setDimensions(cellSize);
    EXPECT_EQ(cellSize, in.dist);
    grid.x.assign(grid.count, nan);
    grid.y.assign(grid.count, nan);
    raster.getRasterPoints(grid.x.data(), grid.y.data(), grid.count);
    return grid;
}

struct DimensionCase
{
    const char* name;
    Entered in;
    int32_t columns;
    int32_t rows;
};

void PrintTo(const DimensionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Dimensions : public testing::TestWithParam<DimensionCase>
{
};

// The nodes stop short of the upper and right edges; the extent and the
// quotient are formed in extended precision and truncated.
TEST_P(Dimensions, CountsWholeCellsAndStopsShortOfTheUpperRightEdges)
{
    const DimensionCase& c = GetParam();
    const Grid grid = buildGrid(c.in);
    // Stops here on a wrong count, since the indexes below are worked out from columns and rows
    // and could reach past the arrays.
    ASSERT_EQ(grid.count, c.columns * c.rows);
    const double xMin = std::min(c.in.xLL, c.in.xUR);
    const double yMin = std::min(c.in.yLL, c.in.yUR);
    EXPECT_EQ(grid.x.front(), xMin);
    EXPECT_EQ(grid.y.front(), yMin);
    // The last node of the first row and the first node of the last row.
    EXPECT_DOUBLE_EQ(grid.x[c.columns - 1], xMin + (c.columns - 1) * c.in.dist);
    EXPECT_EQ(grid.y[c.columns - 1], yMin);
    EXPECT_EQ(grid.x[(c.rows - 1) * c.columns], xMin);
    EXPECT_DOUBLE_EQ(grid.y[(c.rows - 1) * c.columns], yMin + (c.rows - 1) * c.in.dist);
    EXPECT_LT(grid.x.back(), std::max(c.in.xLL, c.in.xUR));
    EXPECT_LT(grid.y.back(), std::max(c.in.yLL, c.in.yUR));
}

INSTANTIATE_TEST_SUITE_P(Raster, Dimensions,
                         testing::Values(DimensionCase{"WholeMultiple", {0, 0, 100, 50, 10}, 10, 5},
                                         DimensionCase{"CornersReversed", {100, 50, 0, 0, 10}, 10, 5},
                                         DimensionCase{"OnlyXReversed", {100, 0, 0, 50, 10}, 10, 5},
                                         DimensionCase{"HalfCellTruncated", {0, 0, 105, 50, 10}, 10, 5},
                                         DimensionCase{"TenthSpacing", {0, 0, 10, 1, 0.1}, 99, 9},
                                         DimensionCase{"FifthSpacing", {0, 0, 100, 1, 0.2}, 499, 4},
                                         DimensionCase{"NegativeCoordinates", {-50, -30, -20, -10, 5}, 6, 4},
                                         DimensionCase{"SingleNode", {0, 0, 15, 19, 10}, 1, 1}),
                         [](const testing::TestParamInfo<DimensionCase>& info) { return info.param.name; });

// The index is row * 10 + column, so node 49 is row 4, column 9, at (90, 40).
TEST(GenerateRaster, NumbersNodesRowByRowFromTheLowerLeftXFastest)
{
    const Grid grid = buildGrid({0, 0, 100, 50, 10});
    ASSERT_EQ(grid.count, 50);
    const struct
    {
        int index;
        double x, y;
    } nodes[] = {{0, 0, 0}, {1, 10, 0}, {9, 90, 0}, {10, 0, 10}, {49, 90, 40}};
    for (const auto& node : nodes) {
        EXPECT_EQ(grid.x[node.index], node.x) << "node " << node.index;
        EXPECT_EQ(grid.y[node.index], node.y) << "node " << node.index;
    }
}

// xMin + j * cellSize rounded once from extended precision: in double
// arithmetic 0.1 + 12 * 0.1 gives 1.3000000000000003.
TEST(GenerateRaster, RoundsEachCoordinateOnceFromExtendedPrecision)
{
    const Grid grid = buildGrid({0.1, 0.1, 10, 10, 0.1});
    // The extent 9.9 divided by the double 0.1 falls just short of 99, hence 98 nodes per axis;
    // node 12 * 98 is therefore the first one of row 12.
    ASSERT_EQ(grid.count, 98 * 98);
    EXPECT_EQ(grid.x[12], 1.3);
    EXPECT_EQ(grid.x[29], 3.0);
    EXPECT_EQ(grid.y[12 * 98], 1.3);
}

struct RefusalCase
{
    const char* name;
    Entered in;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase>
{
};

TEST_P(Refusal, GivesNoNodesAndAReason)
{
    generateRaster raster = makeRaster(GetParam().in);
    double cellSize = 0.0;
    EXPECT_EQ(raster.setDimensions(cellSize), 0);
    EXPECT_FALSE(raster.isUsable());
    EXPECT_FALSE(raster.getRefusal().empty());
    // After a refusal getRasterPoints must leave the arrays alone, even though the caller offers
    // room for one node; these preset values would reveal a write.
    double x = 7.0;
    double y = 8.0;
    raster.getRasterPoints(&x, &y, 1);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(y, 8.0);
}

INSTANTIATE_TEST_SUITE_P(Raster, Refusal,
                         testing::Values(RefusalCase{"NarrowerThanOneCell", {0, 0, 9, 50, 10}},
                                         RefusalCase{"LowerThanOneCell", {0, 0, 100, 9.99, 10}},
                                         RefusalCase{"EqualX", {5, 0, 5, 50, 10}},
                                         RefusalCase{"ZeroSpacing", {0, 0, 100, 50, 0}},
                                         RefusalCase{"NegativeSpacing", {0, 0, 100, 50, -10}},
                                         RefusalCase{"NaNSpacing", {0, 0, 100, 50, nan}},
                                         RefusalCase{"InfiniteSpacing", {0, 0, 100, 50, inf}},
                                         RefusalCase{"InfiniteCorner", {0, 0, inf, 50, 10}},
                                         RefusalCase{"NaNCorner", {0, nan, 100, 50, 10}},
                                         RefusalCase{"CountBeyond32Bits", {0, 0, 46341, 46341, 1}},
                                         RefusalCase{"ColumnsBeyond32Bits", {0, 0, 1e12, 1, 0.5}}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Coordinates that a double can still place at the raster width, and ones
// it cannot. 2^-29 is the unit in the last place of doubles from 2^23 to
// 2^24 (about 8.4 to 16.8 million); nodes must lie at least 2^19 units apart.
constexpr double unitNear1e7 = 0x1p-29;
constexpr double smallestSubnormal = std::numeric_limits<double>::denorm_min();

struct PrecisionCase
{
    const char* name;
    Entered in;
    const char* refusal; // a part of the reason; nullptr: accepted
};

void PrintTo(const PrecisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Precision : public testing::TestWithParam<PrecisionCase>
{
};

TEST_P(Precision, RefusesCoordinatesTooLargeForTheWidthAndPlacesTheOthersExactly)
{
    const PrecisionCase& c = GetParam();
    generateRaster raster = makeRaster(c.in);
    double cellSize = 0.0;
    const int32_t count = raster.setDimensions(cellSize);
    if (c.refusal) {
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(raster.isUsable());
        EXPECT_NE(raster.getRefusal().utf8_string().find(c.refusal), std::string::npos)
            << raster.getRefusal().utf8_string();
        return;
    }
    ASSERT_TRUE(raster.isUsable()) << raster.getRefusal().utf8_string();
    ASSERT_GT(count, 1);
    const Grid grid = buildGrid(c.in);
    const int32_t nx = raster.getNumberColumns();
    const int32_t ny = raster.getNumberRows();
    const long double w = c.in.dist;
    const long double xMin = std::min(c.in.xLL, c.in.xUR);
    const long double yMin = std::min(c.in.yLL, c.in.yUR);
    // Every node within a millionth of the width of where it belongs, and
    // each one beyond the one before.
    for (int32_t j = 0; j < nx; ++j) {
        ASSERT_LE(std::fabs(grid.x[j] - (xMin + j * w)), w * 1e-6) << "column " << j;
        ASSERT_TRUE(j == 0 || grid.x[j] > grid.x[j - 1]) << "column " << j;
    }
    for (int32_t i = 0; i < ny; ++i) {
        ASSERT_LE(std::fabs(grid.y[i * nx] - (yMin + i * w)), w * 1e-6) << "row " << i;
        ASSERT_TRUE(i == 0 || grid.y[i * nx] > grid.y[(i - 1) * nx]) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Raster, Precision,
    testing::Values(
        PrecisionCase{"ProjectedMillimetres", {500000, 9999999.9, 500000.05, 1e7, 0.001}, nullptr},
        PrecisionCase{"ProjectedAtTheFinestWidth",
                      {0x1p23, 0x1p23, 0x1p23 + 0.01, 0x1p23 + 0.01, unitNear1e7 * 0x1p19},
                      nullptr},
        PrecisionCase{"MicroDegrees", {179.9999, 89.9999, 180, 90, 1e-6}, nullptr},
        PrecisionCase{"NegativeMicroDegrees", {-180, -90, -179.9999, -89.9999, 1e-6}, nullptr},
        PrecisionCase{"TinyCoordinatesTinyWidth", {0, 0, 1e-9, 1e-9, 1e-12}, nullptr},
        PrecisionCase{"WidthOf1e-5At1e15", {1e15, 0, 1e15 + 1, 2e-5, 1e-5}, "too small for coordinates"},
        // Below the width rounding allows in general; these nodes all fall
        // close enough to their places to be placed.
        PrecisionCase{"ProjectedBelowTheFinestWidth",
                      {0x1p23, 0, 0x1p23 + 0.01, 0.01, unitNear1e7 * 0x1p19 * 0.999},
                      nullptr},
        PrecisionCase{"OnlyTheYAxisTooFine", {0, 1e12, 1, 1e12 + 1, 1e-3}, "too small for coordinates"},
        PrecisionCase{"NanoDegrees", {179.99999999, 0, 180, 1e-8, 1e-9}, "too small for coordinates"},
        // A subnormal width is a whole number of the smallest doubles, and
        // so is every node.
        PrecisionCase{"SubnormalWidth", {0, 0, 1e-315, 1e-315, 1e-318}, nullptr},
        // Finer than rounding allows in general, but every node falls on a
        // double: whole numbers at 1e12, and quarter units just above 2^52.
        PrecisionCase{"WholeNumbersAt1e12", {1e12, 1e12, 1e12 + 100, 1e12 + 50, 10}, nullptr},
        PrecisionCase{"QuarterUnitsNear2To50", {0x1p50, 0, 0x1p50 + 2, 1, 0.25}, nullptr},
        // One step finer at 1e12, and nodes a double cannot tell apart.
        PrecisionCase{"TenthsAt1e12", {1e12, 0, 1e12 + 1, 1, 0.1}, "too small for coordinates"},
        PrecisionCase{"EighthUnitsNear2To52", {0x1p52, 0, 0x1p52 + 1, 1, 0.125}, "too small for coordinates"},
        PrecisionCase{"CornersNearTheLimitsOfDouble",
                      {-1.7e308, 0, 1.7e308, 1, 1e307},
                      "too large for the extent between them to be a finite number"},
        PrecisionCase{"YCornersNearTheLimitsOfDouble",
                      {0, 1e308, 1, -1e308, 0.5},
                      "too large for the extent between them to be a finite number"}),
    [](const testing::TestParamInfo<PrecisionCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', 'm');
        return name;
    });

TEST(GenerateRaster, PrecisionRefusalGivesTheWidthAndTheCoordinatesInWords)
{
    generateRaster raster = makeRaster({1e15, 0, 1e15 + 1, 2e-5, 1e-5});
    double cellSize = 0.0;
    EXPECT_EQ(raster.setDimensions(cellSize), 0);
    EXPECT_EQ(raster.getRefusal().utf8_string(),
              "The raster width 1e-05 is too small for coordinates as large as 1e+15: a double number "
              "cannot place the grid nodes that finely. Make the raster width larger.");
    // Both counts read 0 after a refusal, though the extents divided by the width would give more
    // than one of each.
    EXPECT_EQ(raster.getNumberColumns(), 0);
    EXPECT_EQ(raster.getNumberRows(), 0);
}

TEST(GenerateRaster, AcceptsTheLargestCountThatFits32Bits)
{
    generateRaster raster = makeRaster({0, 0, 46340, 46340, 1});
    double cellSize = 0.0;
    // 46340 squared is 2147395600, the largest square within int32_t; one more per side is refused
    // in CountBeyond32Bits.
    EXPECT_EQ(raster.setDimensions(cellSize), 46340 * 46340);
    EXPECT_TRUE(raster.isUsable());
    EXPECT_TRUE(raster.getRefusal().empty());
}

TEST(GenerateRaster, WritesNoMoreNodesThanTheCountItIsGiven)
{
    generateRaster raster = makeRaster({0, 0, 100, 50, 10});
    double cellSize = 0.0;
    ASSERT_EQ(raster.setDimensions(cellSize), 50);
    // Room for seven nodes and a guard after them in each array.
    std::vector<double> x(8, nan);
    std::vector<double> y(8, nan);
    raster.getRasterPoints(x.data(), y.data(), 7);
    // Node 6 is the last of the seven, at 6 * 10; writing node 7 would put 70 in the guard.
    EXPECT_EQ(x[6], 60.0);
    EXPECT_EQ(y[6], 0.0);
    EXPECT_TRUE(std::isnan(x[7]) && std::isnan(y[7])) << "wrote past the count";

    x.assign(8, nan);
    raster.getRasterPoints(x.data(), y.data(), 0);
    raster.getRasterPoints(x.data(), y.data(), -3);
    EXPECT_TRUE(std::isnan(x[0])) << "wrote nodes for a count of none";
}

TEST(GenerateRaster, AcceptsARasterAfterARefusedOne)
{
    generateRaster raster = makeRaster({0, 0, 100, 50, 0});
    double cellSize = 0.0;
    EXPECT_EQ(raster.setDimensions(cellSize), 0);
    // Just the spacing changes; the corners stay set, and the next setDimensions has to replace
    // the earlier refusal with a fresh result.
    raster.setDist(10);
    EXPECT_EQ(raster.setDimensions(cellSize), 50);
    EXPECT_TRUE(raster.isUsable());
}

} // namespace
