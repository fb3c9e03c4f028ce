// Grids written through GDAL and read back through GDAL: shape,
// georeference, row order, blank nodes, coordinate system and values;
// other drivers; rows handed over in blocks; and files left as they were
// whenever writing fails.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "GisTestSupport.h"
#include "gis/RasterGridWriter.h"

using namespace gistest;

namespace {

// NaN marks a blank node in the heights handed in. It can't be used in expected values, because
// NaN compares unequal to itself and a vector holding one would never equal its copy; what is read
// back is compared with the finite nodata value instead.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double blank = RasterGridWriter::noDataValue;

// 3 columns, 2 rows, 10 apart, south-west node at (100, 200). Heights
// south row first; one blank node in the north row.
const GridShape smallGrid{3, 2, 100.0, 200.0, 10.0};
// Node (row, column) is at index row * 3 + column. The heights are all exact in binary even as
// 32-bit floats, so the same expected values serve tests that store Float32 and tests that store
// Float64. Keep that when changing them: 0.1, for instance, would come back different from a
// Float32 file.
const std::vector<double> smallHeights = {
    1.5, 2.0, 2.25, // row 0, y = 200
    3.0, nan, 4.0,  // row 1, y = 210
};
// As GDAL stores it: north row first, the blank node as the nodata value.
const std::vector<double> smallStored = {
    3.0, blank, 4.0, 1.5, 2.0, 2.25,
};

RasterGridWriter::Options withSystem(const std::string& system)
{
    RasterGridWriter::Options options;
    options.coordinateSystem = system;
    return options;
}

// Takes the options by value and changes only the data type, so it can be wrapped round another
// helper, as in float64(withSystem(...)), or called with nothing to start from the defaults.
RasterGridWriter::Options float64(RasterGridWriter::Options options = {})
{
    options.dataType = RasterGridWriter::DataType::float64;
    return options;
}

RasterGridWriter::Options driverNamed(const char* name)
{
    RasterGridWriter::Options options;
    options.driver = name;
    return options;
}

// Writes a whole grid in one call. The heights go on as a bare pointer without a length, so the
// vector must hold at least columns * rows values, south row first. The writer is destroyed on
// return, so callers look at the file only after the writer is gone.
bool writeGrid(const std::filesystem::path& path, const GridShape& grid, const std::vector<double>& heights,
               const RasterGridWriter::Options& options, std::string* error = nullptr)
{
    RasterGridWriter writer;
    const bool written = writer.write(wxString(path.string()), grid, heights.data(), options);
    // The message has to be copied here, since the writer that holds it ends with this function.
    // It is copied after a success as well, replacing whatever the caller's string held.
    if (error != nullptr)
        *error = writer.getError().utf8_string();
    return written;
}

// ---------------------------------------------------------------------------
// GeoTIFF

TEST(GeoTiff, Float64HoldsTheGridExactly)
{
    const TempFolder folder;
    const auto path = folder / "grid.tif";
    std::string error;
    ASSERT_TRUE(writeGrid(path, smallGrid, smallHeights, float64(withSystem("EPSG:2193")), &error)) << error;

    const StoredGrid stored = readGrid(path);
    EXPECT_EQ(stored.driver, "GTiff");
    EXPECT_EQ(stored.type, GDT_Float64);
    EXPECT_EQ(stored.columns, 3);
    EXPECT_EQ(stored.rows, 2);
    // Nodes at pixel centres: the origin lies half a cell west of x 100
    // and half a cell north of the northern row at y 210.
    EXPECT_EQ(stored.transform, (std::array<double, 6>{95.0, 10.0, 0.0, 215.0, 0.0, -10.0}));
    ASSERT_TRUE(stored.noData.has_value());
    EXPECT_EQ(*stored.noData, blank);
    EXPECT_EQ(stored.values, smallStored);
    EXPECT_NE(stored.wkt.find("NZGD2000 / New Zealand Transverse Mercator 2000"), std::string::npos)
        << stored.wkt;
    // Nodata value and coordinate system must both sit inside the TIFF itself: a side file such as
    // grid.tif.aux.xml would show up in this list.
    EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"grid.tif"});
}

TEST(GeoTiff, Float32ByDefaultHoldsTheNearestFloats)
{
    const TempFolder folder;
    const auto path = folder / "grid.tiff";
    // Apart from the blank, none of these heights has an exact 32-bit float, so each is rounded on
    // storing. That tells Float32 from Float64 by the values as well as by the reported type.
    const std::vector<double> heights = {0.1, 1234.5678, -20.3, nan, 1e-3, 99999.99};
    std::string error;
    ASSERT_TRUE(writeGrid(path, smallGrid, heights, {}, &error)) << error;

    const StoredGrid stored = readGrid(path);
    EXPECT_EQ(stored.type, GDT_Float32);
    ASSERT_TRUE(stored.noData.has_value());
    EXPECT_EQ(*stored.noData, blank);
    // The second three heights come first, because the north row is stored first. Each number goes
    // through float and back to double: 0.1 is expected as double(0.1f), about 0.100000001, and
    // the comparison is exact, without a tolerance.
    const std::vector<double> expected = {
        blank, double(1e-3f), double(99999.99f), double(0.1f), double(1234.5678f), double(-20.3f),
    };
    EXPECT_EQ(stored.values, expected);
    // No coordinate system was asked for, so none may be made up.
    EXPECT_TRUE(stored.wkt.empty()) << stored.wkt;
}

TEST(GeoTiff, IsTiledAndCompressedWithTheFloatingPointPredictor)
{
    const TempFolder folder;
    const auto path = folder / "grid.tif";
    ASSERT_TRUE(writeGrid(path, smallGrid, smallHeights, {}));

    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(dataset);
    EXPECT_STREQ(dataset->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");
    // In TIFF, predictor 3 is the one for floating-point samples; 2 is horizontal differencing.
    EXPECT_STREQ(dataset->GetMetadataItem("PREDICTOR", "IMAGE_STRUCTURE"), "3");
    int blockX = 0;
    int blockY = 0;
    dataset->GetRasterBand(1)->GetBlockSize(&blockX, &blockY);
    // Strips would be as wide as the grid and a few rows high.
    EXPECT_EQ(blockX, 256);
    EXPECT_EQ(blockY, 256);
}

TEST(GeoTiff, CallersCreationOptionsReplaceTheDefaults)
{
    const TempFolder folder;
    const auto path = folder / "grid.tif";
    RasterGridWriter::Options options;
    // TIFF tile sides must be multiples of 16, so this is the smallest tile there is. The list
    // doesn't mention TILED, and GDAL heeds BLOCKXSIZE only in a tiled file, so the blocks checked
    // below also show that a default the caller doesn't name stays in force.
    options.creationOptions = {"COMPRESS=LZW", "BLOCKXSIZE=16", "BLOCKYSIZE=16"};
    ASSERT_TRUE(writeGrid(path, smallGrid, smallHeights, options));

    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(dataset);
    EXPECT_STREQ(dataset->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE"), "LZW");
    int blockX = 0;
    int blockY = 0;
    dataset->GetRasterBand(1)->GetBlockSize(&blockX, &blockY);
    // The grid is only 3 columns wide. A file in strips would report a block width of 3, so 16 can
    // come only from tiles.
    EXPECT_EQ(blockX, 16);
    EXPECT_EQ(blockY, 16);
}

TEST(GeoTiff, ReplacesAnOlderGridAndItsStaleSideFiles)
{
    const TempFolder folder;
    const auto path = folder / "grid.tif";
    // A height found nowhere in the new grid, so any leftover of the old one, in the pixels or in
    // the statistics, would be plainly wrong for the new file.
    ASSERT_TRUE(writeGrid(path, smallGrid, std::vector<double>(6, 500.0), {}));
    {
        // Statistics of the old grid, kept by GDAL in grid.tif.aux.xml.
        GDALDatasetUniquePtr old(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        double low = 0, high = 0, mean = 0, deviation = 0;
        // FALSE asks for statistics from all pixels rather than an estimate. GDAL writes them to
        // the side file when the dataset is closed, which is why the dataset lives in a block of
        // its own that ends before the folder is listed.
        ASSERT_EQ(
            old->GetRasterBand(1)->ComputeStatistics(FALSE, &low, &high, &mean, &deviation, nullptr, nullptr),
            CE_None);
    }
    // Makes sure the stale side file really exists. Without it the last check of this test would
    // pass even if the writer never removed anything.
    ASSERT_EQ(folder.fileNames(), (std::vector<std::string>{"grid.tif", "grid.tif.aux.xml"}));

    ASSERT_TRUE(writeGrid(path, smallGrid, smallHeights, float64()));
    EXPECT_EQ(readGrid(path).values, smallStored);
    EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"grid.tif"});
}

// Tiles compressed on several threads make the same file as on one, byte
// for byte, whether the threads come from the job or the creation options.
TEST(GeoTiff, TilesCompressedOnSeveralThreadsGiveTheSameFile)
{
    const TempFolder folder;
    // With tiles of 256, 700 / 256 and 600 / 256 both round up to 3. The last column and the last
    // row of tiles are only partly filled, so padded tiles are compared too.
    const GridShape grid{700, 600, 1000.0, 2000.0, 2.0}; // three by three tiles
    std::vector<double> heights;
    // The blanks move from row to row and so fall in many tiles: row 0 has them at columns 0, 113,
    // 226 and so on, row 1 first at column 82, as 31 + 82 = 113. The sine gives the other heights
    // varied bits, so the tiles differ in content and compressed size.
    for (int32_t r = 0; r < grid.rows; ++r)
        for (int32_t c = 0; c < grid.columns; ++c)
            heights.push_back((r * 31 + c) % 113 == 0 ? nan : 100.0 + std::sin(r * 0.01) * c * 0.37);
    struct Way
    {
        const char* name;
        int32_t threads;
        std::vector<wxString> creationOptions;
    };
    // Writes the grid one way and returns the bytes of the file. The name of the way is also the
    // file name, so a way used in several pairs replaces its own earlier file. The check inside is
    // EXPECT_TRUE because googletest's ASSERT macros can't be used in a function that returns a
    // value.
    const auto fileOf = [&](const Way& way) {
        RasterGridWriter::Options options = float64();
        options.compressionThreads = way.threads;
        options.creationOptions = way.creationOptions;
        const auto path = folder / (std::string(way.name) + ".tif");
        std::string error;
        EXPECT_TRUE(writeGrid(path, grid, heights, options, &error)) << error;
        return readFile(path);
    };
    // Each way against the same compression on the writing thread alone.
    const std::pair<Way, Way> sameFiles[] = {
        {{"four threads", 4, {}}, {"one thread", 1, {}}},
        {{"one per core", 0, {}}, {"one thread", 1, {}}},
        {{"threads of the options", 1, {"NUM_THREADS=3"}}, {"one thread", 1, {}}},
        {{"the options' one thread", 0, {"NUM_THREADS=1"}}, {"one thread", 1, {}}},
        {{"zstd on four threads", 4, {"COMPRESS=ZSTD"}}, {"zstd on one", 1, {"COMPRESS=ZSTD"}}},
    };
    for (const auto& [several, one] : sameFiles) {
        SCOPED_TRACE(several.name);
        const std::string file = fileOf(several);
        // Two empty results would compare equal, so the comparison below means something only if
        // there are bytes to compare.
        EXPECT_FALSE(file.empty());
        // Compared with == inside EXPECT_TRUE rather than with EXPECT_EQ, which would print both
        // binary files in full on a mismatch.
        EXPECT_TRUE(file == fileOf(one)) << "differs from " << one.name;
    }
    // The options do reach the driver.
    EXPECT_FALSE(fileOf({"deflate", 4, {}}) == fileOf({"zstd", 4, {"COMPRESS=ZSTD"}}));
}

// ---------------------------------------------------------------------------
// Rows in blocks, in any order

// 5 columns and 600 rows: more than two tiles high, so blocks of rows
// straddle tile boundaries.
const GridShape tallGrid{5, 600, 0.0, 0.0, 1.0};

// Rows differ by 10 and columns by 0.25, at most 1.0 across a row, so no two nodes share a height
// and a misplaced row or column can't go unnoticed. Column 2 is blank in rows 3, 100, 197 and
// every 97th row after that.
std::vector<double> tallHeights()
{
    std::vector<double> heights;
    for (int r = 0; r < tallGrid.rows; ++r)
        for (int c = 0; c < tallGrid.columns; ++c)
            heights.push_back(r % 97 == 3 && c == 2 ? nan : r * 10.0 + c * 0.25);
    return heights;
}

TEST(RowsInBlocks, SouthToNorthGiveTheSameGridAsOneWrite)
{
    const TempFolder folder;
    const std::vector<double> heights = tallHeights();
    ASSERT_TRUE(writeGrid(folder / "whole.tif", tallGrid, heights, float64()));

    RasterGridWriter writer;
    ASSERT_TRUE(writer.open(wxString((folder / "blocks.tif").string()), tallGrid, float64()));
    // 600 is 85 * 7 + 5, so the last block starts at row 595 and holds only 5 rows; the minimum
    // keeps it inside the grid. As 7 doesn't divide 256, tile boundaries fall inside blocks.
    for (int32_t first = 0; first < tallGrid.rows; first += 7) {
        const int32_t count = std::min(7, tallGrid.rows - first);
        // The pointer is to the first height of the block, not of the grid: row first begins at
        // index first * 5.
        ASSERT_TRUE(writer.writeRows(first, count, heights.data() + first * tallGrid.columns))
            << writer.getError();
    }
    // The rows count as written only once commit() succeeds; a writer that goes before that leaves
    // no new grid behind, as the failure cases further down check.
    ASSERT_TRUE(writer.commit()) << writer.getError();

    const StoredGrid whole = readGrid(folder / "whole.tif");
    const StoredGrid blocks = readGrid(folder / "blocks.tif");
    // Blank nodes can take part in this comparison because they are read back as the finite nodata
    // value and not as NaN.
    EXPECT_EQ(blocks.values, whole.values);
    EXPECT_EQ(blocks.transform, whole.transform);
    // The southern row is the last one GDAL stores.
    EXPECT_EQ(blocks.values[(tallGrid.rows - 1) * tallGrid.columns + 1], 0.25);
    // The first stored row is the northern one, row 599, so its column 1 holds 599 * 10 + 0.25 =
    // 5990.25. Checking both ends against plain numbers catches an order of rows that is wrong in
    // the same way in both files.
    EXPECT_EQ(blocks.values[1], (tallGrid.rows - 1) * 10.0 + 0.25);
}

// One way of creating a file. An empty driver leaves the choice to the extension of the file name.
struct PartialCase
{
    const char* name;
    const char* fileName;
    const char* driver;
};

// googletest calls this to name the parameter in its output. Without it the struct would be shown
// as raw bytes, mostly pointers that say nothing to a reader.
void PrintTo(const PartialCase& c, std::ostream* out)
{
    *out << c.name;
}

class RowsNeverWritten : public testing::TestWithParam<PartialCase>
{
};

TEST_P(RowsNeverWritten, AreBlank)
{
    const PartialCase& c = GetParam();
    const TempFolder folder;
    const auto path = folder / c.fileName;
    const std::vector<double> heights = tallHeights();
    RasterGridWriter::Options options = float64();
    options.driver = c.driver;
    RasterGridWriter writer;
    // No heights are given here: every row that writeRows() doesn't bring later has to be filled
    // with the nodata value by the writer, whichever way the driver makes its file.
    ASSERT_TRUE(writer.open(wxString(path.string()), tallGrid, options)) << writer.getError();
    // Only the rows 300 to 309, out of order with nothing before them.
    ASSERT_TRUE(writer.writeRows(300, 10, heights.data() + 300 * tallGrid.columns));
    ASSERT_TRUE(writer.commit()) << writer.getError();

    const StoredGrid stored = readGrid(path);
    for (int32_t row = 0; row < tallGrid.rows; ++row) {
        for (int32_t column = 0; column < tallGrid.columns; ++column) {
            // Turns a row counted from the south into one counted from the north: row 300 is
            // stored as row 599 - 300 = 299, so its column 2 is at index 299 * 5 + 2 = 1497.
            const double value = stored.values[(tallGrid.rows - 1 - row) * tallGrid.columns + column];
            const double given = heights[row * tallGrid.columns + column];
            // Rows 300 to 309 hold no NaN as things stand, the nearest being in rows 294 and 391.
            // The test for NaN keeps the expectation right if the range of rows or the pattern of
            // blanks is changed.
            const double expected = row >= 300 && row < 310 && !std::isnan(given) ? given : blank;
            ASSERT_EQ(value, expected) << "row " << row << " column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RowsNeverWritten,
                         testing::Values(PartialCase{"GeoTiff", "grid.tif", ""},
                                         PartialCase{"CopiedAtCommit", "grid.asc", ""},
                                         PartialCase{"CreatedDirectly", "grid.bil", "ENVI"}));

// ---------------------------------------------------------------------------
// Other drivers

struct DriverCase
{
    // One driver and what it should leave in the folder. The driver expected on reading may differ
    // from the one asked for: a file made by COG is opened by GTiff.
    const char* name;
    const char* fileName;
    const char* driverOption;
    const char* expectedDriver;
    // Compared as a whole list, so the names must stand in the order in which the folder lists
    // them, and a temporary file left behind makes the test fail.
    std::vector<std::string> expectedFiles;
    // Cases that leave this out are written as Float64. Both types must give the same values,
    // which holds because the small grid's heights are exact in either.
    RasterGridWriter::DataType type = RasterGridWriter::DataType::float64;
};

void PrintTo(const DriverCase& c, std::ostream* out)
{
    *out << c.name;
}

class OtherDriver : public testing::TestWithParam<DriverCase>
{
};

TEST_P(OtherDriver, WritesTheSameGridAndNoTemporaryFile)
{
    const DriverCase& c = GetParam();
    const TempFolder folder;
    const auto path = folder / c.fileName;
    RasterGridWriter::Options options = withSystem("EPSG:2193");
    options.dataType = c.type;
    options.driver = c.driverOption;
    std::string error;
    ASSERT_TRUE(writeGrid(path, smallGrid, smallHeights, options, &error)) << error;
    // Listed before the grid is opened again, so that only files made by the writing are counted.
    EXPECT_EQ(folder.fileNames(), c.expectedFiles);

    const StoredGrid stored = readGrid(path);
    EXPECT_EQ(stored.driver, c.expectedDriver);
    EXPECT_EQ(stored.values, smallStored);
    ASSERT_TRUE(stored.noData.has_value());
    EXPECT_EQ(*stored.noData, blank);
    EXPECT_EQ(stored.transform, (std::array<double, 6>{95.0, 10.0, 0.0, 215.0, 0.0, -10.0}));
    // Looks for less of the name than the GeoTIFF test does, since the formats keep the coordinate
    // system in different ways and need not return the same text.
    EXPECT_NE(stored.wkt.find("New Zealand Transverse Mercator"), std::string::npos) << stored.wkt;
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, OtherDriver,
    testing::Values(
        // Writes only whole datasets, so it is copied from memory at commit.
        DriverCase{"AsciiGridByExtension", "grid.asc", "", "AAIGrid", {"grid.asc", "grid.prj"}},
        // A raw file, its header and the nodata value in a third file, all
        // renamed.
        DriverCase{"EnviByName", "grid.bil", "ENVI", "ENVI", {"grid.bil", "grid.bil.aux.xml", "grid.hdr"}},
        DriverCase{"GeoTiffByNameWhateverTheExtension", "grid.dem", "GTiff", "GTiff", {"grid.dem"}},
        // Its coordinate system goes into a .prj beside it, named by the
        // driver after the file it writes: it must follow the grid.
        DriverCase{"BinaryTerrainWithItsPrj",
                   "grid.bt",
                   "",
                   "BT",
                   {"grid.bt", "grid.bt.aux.xml", "grid.prj"},
                   RasterGridWriter::DataType::float32},
        // A gridded coverage of Float32 tiles in a SQLite file, created
        // by the driver itself under the temporary name.
        DriverCase{"GeoPackageByExtension",
                   "grid.gpkg",
                   "",
                   "GPKG",
                   {"grid.gpkg"},
                   RasterGridWriter::DataType::float32},
        DriverCase{"ErdasImagineByExtension", "grid.img", "", "HFA", {"grid.img"}},
        // Copied from memory at commit; read back as a GeoTIFF.
        DriverCase{"CloudOptimizedGeoTiffByName", "grid.tif", "COG", "GTiff", {"grid.tif"}}));

// A Cloud Optimized GeoTIFF gets the GeoTIFF's compression and predictor
// and the overviews the COG driver makes; the caller's options win.
TEST(CloudOptimizedGeoTiff, IsCompressedWithThePredictorOfItsTypeAndHasOverviews)
{
    // 1100 columns: more than two of the driver's 512-pixel tiles, so it
    // makes overviews down to one tile.
    const GridShape wide{1100, 3, 0.0, 0.0, 1.0};
    std::vector<double> heights(size_t(wide.columns) * wide.rows);
    // Each row is the same ramp from 0 to 549.5. The heights are not read back in this test, so it
    // doesn't matter that Int32 can't hold the halves.
    for (size_t k = 0; k < heights.size(); ++k)
        heights[k] = double(k % 1100) * 0.5;
    struct Case
    {
        RasterGridWriter::DataType type;
        std::vector<wxString> options;
        const char* compression;
        // Null stands for a file without a predictor.
        const char* predictor;
    };
    // The predictor follows the data type, 3 for both floating-point types and 2 for integers. In
    // the last case the caller's options replace both defaults.
    const Case cases[] = {
        {RasterGridWriter::DataType::float32, {}, "DEFLATE", "3"},
        {RasterGridWriter::DataType::float64, {}, "DEFLATE", "3"},
        {RasterGridWriter::DataType::int32, {}, "DEFLATE", "2"},
        {RasterGridWriter::DataType::float32, {"COMPRESS=LZW", "PREDICTOR=NO"}, "LZW", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(RasterGridWriter::typeName(c.type)) + " " + c.compression);
        const TempFolder folder;
        const auto path = folder / "grid.tif";
        RasterGridWriter::Options options = driverNamed("COG");
        options.dataType = c.type;
        options.creationOptions = c.options;
        std::string error;
        ASSERT_TRUE(writeGrid(path, wide, heights, options, &error)) << error;
        EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"grid.tif"});
        GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        ASSERT_TRUE(dataset);
        EXPECT_STREQ(dataset->GetMetadataItem("LAYOUT", "IMAGE_STRUCTURE"), "COG");
        EXPECT_STREQ(dataset->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE"), c.compression);
        const char* predictor = dataset->GetMetadataItem("PREDICTOR", "IMAGE_STRUCTURE");
        // A missing entry and the value 1 mean the same in a TIFF, no predictor, so either is
        // accepted.
        if (c.predictor == nullptr)
            EXPECT_TRUE(predictor == nullptr || std::string(predictor) == "1") << predictor;
        else
            EXPECT_STREQ(predictor, c.predictor);
        // The width is halved until it fits into one tile of 512: 1100 gives 550, still too wide,
        // then 275. That makes two overviews.
        EXPECT_EQ(dataset->GetRasterBand(1)->GetOverviewCount(), 2);
    }
}

// ---------------------------------------------------------------------------
// Refusals: the old file stays as it was, and nothing is left behind

struct FailureCase
{
    const char* name;
    std::string fileName; // in the test's folder; holds "old content" beforehand
    // Returns whether the grid was written, so a proper refusal returns false. The writer comes
    // from the test, which reads its message afterwards and decides when it is destroyed.
    std::function<bool(RasterGridWriter&, const std::filesystem::path&)> attempt;
    // Each part is looked for on its own, in any order; an empty list leaves the message
    // unchecked.
    std::vector<std::string> errorParts;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedWrite : public testing::TestWithParam<FailureCase>
{
};

TEST_P(FailedWrite, LeavesTheExistingFileIntact)
{
    const FailureCase& c = GetParam();
    const TempFolder folder;
    const auto path = folder / c.fileName;
    writeFile(path, "old content");
    // Taken after the old file is put in place, so it holds just that name, and any file the
    // attempt leaves beside it shows as a difference.
    const std::vector<std::string> before = folder.fileNames();

    std::string error;
    {
        // The writer lives only in this block. The folder has to be examined after its destructor
        // has run, because in the case abandoned before commit it is the end of the writer that
        // drops the unfinished grid.
        RasterGridWriter writer;
        EXPECT_FALSE(c.attempt(writer, path));
        // Has to be read before the block ends and takes the writer with it.
        error = writer.getError().utf8_string();
    }
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(folder.fileNames(), before);
    for (const std::string& part : c.errorParts)
        EXPECT_NE(error.find(part), std::string::npos) << "missing \"" << part << "\" in: " << error;
}

// Hands over the same six heights whatever the grid, so a grid passed here must not have more than
// six nodes.
bool writeSmall(RasterGridWriter& writer, const std::filesystem::path& path,
                const RasterGridWriter::Options& options, const GridShape& grid = smallGrid)
{
    return writer.write(wxString(path.string()), grid, smallHeights.data(), options);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedWrite,
    testing::Values(FailureCase{"DriverRefusesTheDataType",
                                "grid.png",
                                [](RasterGridWriter& w, const auto& path) { return writeSmall(w, path, {}); },
                                {"grid.png", "PNG driver doesn't support data type Float32"}},
                    FailureCase{"UnknownCoordinateSystem",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    return writeSmall(w, path, withSystem("EPSG:999999"));
                                },
                                {"grid.tif", "EPSG:999999"}},
                    FailureCase{"GridWithoutNodes",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    // No columns but two rows: one side of zero is enough to leave
                                    // the grid without a node.
                                    return writeSmall(w, path, {}, GridShape{0, 2, 0.0, 0.0, 1.0});
                                },
                                {"grid.tif", "no node"}},
                    FailureCase{"CellSizeNotPositive",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    return writeSmall(w, path, {}, GridShape{3, 2, 0.0, 0.0, -1.0});
                                },
                                {"cell size"}},
                    FailureCase{"NoDriverForTheExtension",
                                "grid.nodriver",
                                [](RasterGridWriter& w, const auto& path) { return writeSmall(w, path, {}); },
                                {"no GDAL driver writes files ending in \".nodriver\""}},
                    FailureCase{"SeveralDriversForTheExtension",
                                "grid.grd",
                                [](RasterGridWriter& w, const auto& path) { return writeSmall(w, path, {}); },
                                {"several GDAL drivers", "GSAG", "GSBG"}},
                    FailureCase{"UnknownDriverName",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    return writeSmall(w, path, driverNamed("NoSuch"));
                                },
                                {"no GDAL driver named \"NoSuch\""}},
                    FailureCase{"DriverWithoutRasterFiles",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    // MEM is a real GDAL driver for rasters, but it keeps them in
                                    // memory and has no file to write, so finding a driver by its
                                    // name is not enough.
                                    return writeSmall(w, path, driverNamed("MEM"));
                                },
                                {"cannot write raster files"}},
                    FailureCase{"VectorDriver",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    // This driver does write files, but of vector data.
                                    return writeSmall(w, path, driverNamed("ESRI Shapefile"));
                                },
                                {"cannot write raster files"}},
                    FailureCase{"RowsOutsideTheGrid",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    // The small grid has rows 0 and 1, so two rows from row 1 on
                                    // reach one too far. The refusal stops the chain before
                                    // commit(), and the message read afterwards is the one from
                                    // writeRows().
                                    return w.open(wxString(path.string()), smallGrid, {}) &&
                                           w.writeRows(1, 2, smallHeights.data()) && w.commit();
                                },
                                {"rows 1 to 2 lie outside the grid's 2 rows"}},
                    FailureCase{"AbandonedBeforeCommit",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    // Everything written, but the writer goes before commit().
                                    return !(w.open(wxString(path.string()), smallGrid, {}) &&
                                             w.writeRows(0, 2, smallHeights.data()));
                                },
                                {}},
                    FailureCase{"CommitAfterAbandon",
                                "grid.tif",
                                [](RasterGridWriter& w, const auto& path) {
                                    // The results of open() and writeRows() are not looked at;
                                    // what counts is that commit() fails after abandon(), with a
                                    // message saying that nothing is open.
                                    w.open(wxString(path.string()), smallGrid, {});
                                    w.writeRows(0, 2, smallHeights.data());
                                    w.abandon();
                                    return w.commit();
                                },
                                {"No grid file is open"}}));

// A plain test beside the parameterised ones, because there can be no old file in a folder that
// doesn't exist. googletest lists the others under Failures/FailedWrite, so the names don't clash.
TEST(FailedWrite, InAMissingFolderCreatesNothing)
{
    const TempFolder folder;
    const auto path = folder / "missing" / "grid.tif";
    RasterGridWriter writer;
    EXPECT_FALSE(writer.write(wxString(path.string()), smallGrid, smallHeights.data(), {}));
    // The message must carry the path as the caller gave it, not only some temporary name,
    // together with the system's own reason.
    EXPECT_NE(writer.getError().Find(wxString(path.string())), wxNOT_FOUND) << writer.getError();
    EXPECT_NE(writer.getError().Find("No such file or directory"), wxNOT_FOUND) << writer.getError();
    // The missing folder must not be created either, as it would be listed here.
    EXPECT_TRUE(folder.fileNames().empty());
}

TEST(FailedWrite, OverAFolderLeavesTheFolder)
{
    const TempFolder folder;
    const auto path = folder / "grid.tif";
    // A folder takes the very name the grid should get, so putting the finished file in its place
    // has to be refused.
    std::filesystem::create_directory(path);
    RasterGridWriter writer;
    EXPECT_FALSE(writer.write(wxString(path.string()), smallGrid, smallHeights.data(), {}));
    EXPECT_NE(writer.getError().Find("folder"), wxNOT_FOUND) << writer.getError();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"grid.tif"});
}

} // namespace
