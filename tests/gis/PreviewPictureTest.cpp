// The preview picture: a PNG with one pixel per node, north up, an alpha
// band that hides the blank nodes, colours from low to high.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GisTestSupport.h"
#include "gis/PreviewPicture.h"

using namespace gistest;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A slope rising to the north-east, 40 x 30 nodes, with a blank block in
// the south-west corner (columns 0-4, rows 0-2 from the south).
const GridShape slopeGrid{40, 30, 1000.0, 2000.0, 10.0};

// Row by row from the south. The lowest height is 109, at row 3, column 0, since the corner below
// it is blank; the highest is 100 + 87 + 78 = 265, at the north-east corner.
std::vector<double> slopeHeights()
{
    std::vector<double> heights;
    for (int r = 0; r < slopeGrid.rows; ++r)
        for (int c = 0; c < slopeGrid.columns; ++c)
            heights.push_back(c < 5 && r < 3 ? nan : 100.0 + 3.0 * r + 2.0 * c);
    return heights;
}

struct Picture
{
    int width = 0;
    int height = 0;
    int bands = 0;
    GDALColorInterp lastBand = GCI_Undefined;
    std::vector<uint8_t> rgba; // pixel-interleaved, top row first
};

// Unlike readGrid it registers no drivers, so it must run after something that has; the tests call
// it after PreviewPicture::write.
Picture readPicture(const std::filesystem::path& path)
{
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset)
        throw std::runtime_error("cannot open " + path.string());
    Picture picture;
    picture.width = dataset->GetRasterXSize();
    picture.height = dataset->GetRasterYSize();
    picture.bands = dataset->GetRasterCount();
    // A picture without four bands comes back with rgba empty, so tests assert the band count
    // before they look at a pixel.
    if (std::string(dataset->GetDriver()->GetDescription()) != "PNG" || picture.bands != 4)
        return picture;
    picture.lastBand = dataset->GetRasterBand(4)->GetColorInterpretation();
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    // The spacings of 4 bytes per pixel, a full row per line and 1 byte per band interleave the
    // channels as red, green, blue, alpha.
    if (dataset->RasterIO(GF_Read, 0, 0, picture.width, picture.height, picture.rgba.data(), picture.width,
                          picture.height, GDT_Byte, 4, nullptr, 4, 4 * picture.width, 1, nullptr) != CE_None)
        throw std::runtime_error("cannot read " + path.string());
    return picture;
}

// The pixel of node (row from the south, column).
const uint8_t* nodePixel(const Picture& picture, int row, int column)
{
    // Heights start in the south but the picture at the top, so rows are flipped: with 30 rows,
    // node row 0 is picture row 29. The pointer is good only while the picture lives.
    const int top = picture.height - 1 - row;
    return &picture.rgba[(static_cast<std::size_t>(top) * picture.width + column) * 4];
}

int brightness(const uint8_t* pixel)
{
    // Alpha is left out, so the range is 0 to 765.
    return pixel[0] + pixel[1] + pixel[2];
}

TEST(PreviewPicture, HasOnePixelPerNodeAndHidesBlankNodes)
{
    const TempFolder folder;
    const auto path = folder / "preview.png";
    const std::vector<double> heights = slopeHeights();
    PreviewPicture preview;
    // The pointer carries no length: the vector must hold columns times rows heights, here 1200.
    ASSERT_TRUE(preview.write(wxString(path.string()), slopeGrid, heights.data())) << preview.getError();

    const Picture picture = readPicture(path);
    ASSERT_EQ(picture.bands, 4);
    EXPECT_EQ(picture.width, slopeGrid.columns);
    EXPECT_EQ(picture.height, slopeGrid.rows);
    EXPECT_EQ(picture.lastBand, GCI_AlphaBand);
    for (int r = 0; r < slopeGrid.rows; ++r) {
        for (int c = 0; c < slopeGrid.columns; ++c) {
            // The heights are indexed from the south directly, while nodePixel does the flip, so a
            // picture written upside down would show its blank block in the wrong corner.
            const bool isBlank = std::isnan(heights[r * slopeGrid.columns + c]);
            // Alpha is all or nothing; a value between would mean that blank nodes were blended
            // with their neighbours.
            ASSERT_EQ(nodePixel(picture, r, c)[3], isBlank ? 0 : 255) << "row " << r << " column " << c;
        }
    }
    // No temporary or side file may stay beside the picture.
    EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"preview.png"});
}

TEST(PreviewPicture, ColoursRunFromGreenLowToWhiteHigh)
{
    const TempFolder folder;
    const auto path = folder / "preview.png";
    const std::vector<double> heights = slopeHeights();
    PreviewPicture preview;
    ASSERT_TRUE(preview.write(wxString(path.string()), slopeGrid, heights.data())) << preview.getError();

    const Picture picture = readPicture(path);
    ASSERT_EQ(picture.bands, 4);
    // On an even slope the shade is the same everywhere, so only the
    // colour relief tells the pixels apart.
    const uint8_t* low = nodePixel(picture, 0, slopeGrid.columns - 1);
    // Heights are 178 for low, 109 for lowest and 265 for highest. Column 0 is blank up to row 2,
    // hence row 3.
    const uint8_t* lowest = nodePixel(picture, 3, 0);
    const uint8_t* highest = nodePixel(picture, slopeGrid.rows - 1, slopeGrid.columns - 1);
    EXPECT_GT(lowest[1], lowest[0]) << "the lowest node is green";
    EXPECT_GT(lowest[1], lowest[2]);
    EXPECT_GT(brightness(highest), brightness(low));
    // An average of more than 150 per channel, 450 out of 765.
    EXPECT_GT(brightness(highest), 3 * 150) << "the highest node is nearly white";
}

TEST(PreviewPicture, ReplacesAnOldPictureOnlyWhenComplete)
{
    const TempFolder folder;
    const auto path = folder / "preview.png";
    writeFile(path, "old picture");
    const std::vector<double> heights = slopeHeights();
    PreviewPicture preview;

    // A grid without nodes is refused, and the same object must still be able to write a good
    // picture afterwards.
    EXPECT_FALSE(preview.write(wxString(path.string()), GridShape{0, 0, 0.0, 0.0, 1.0}, heights.data()));
    EXPECT_NE(preview.getError().Find("preview.png"), wxNOT_FOUND) << preview.getError();
    EXPECT_EQ(readFile(path), "old picture");

    ASSERT_TRUE(preview.write(wxString(path.string()), slopeGrid, heights.data())) << preview.getError();
    EXPECT_EQ(readPicture(path).bands, 4);
    EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"preview.png"});
}

TEST(PreviewPicture, OfAnAllBlankGridIsFullyTransparent)
{
    const TempFolder folder;
    const auto path = folder / "preview.png";
    // Three by two nodes, all blank, so there is no lowest or highest height to spread the colours
    // over.
    const std::vector<double> heights(6, nan);
    PreviewPicture preview;
    ASSERT_TRUE(preview.write(wxString(path.string()), GridShape{3, 2, 0.0, 0.0, 1.0}, heights.data()))
        << preview.getError();
    const Picture picture = readPicture(path);
    ASSERT_EQ(picture.bands, 4);
    // Alpha is the fourth byte of each pixel: elements 3, 7, and so on up to 23.
    for (std::size_t p = 0; p < 6; ++p)
        EXPECT_EQ(picture.rgba[4 * p + 3], 0);
}

TEST(PreviewPicture, InAMissingFolderFails)
{
    const TempFolder folder;
    const auto path = folder / "missing" / "preview.png";
    const std::vector<double> heights = slopeHeights();
    PreviewPicture preview;
    EXPECT_FALSE(preview.write(wxString(path.string()), slopeGrid, heights.data()));
    EXPECT_NE(preview.getError().Find("No such file or directory"), wxNOT_FOUND) << preview.getError();
    // The missing folder must not have been created on the way.
    EXPECT_TRUE(folder.fileNames().empty());
}

// A picture that the file system takes only in part (here a limit on the
// size of the process's files; a full disk does the same) is a failure,
// and the old picture stays, although GDAL's PNG driver does not report
// the bytes it could not write.
TEST(PreviewPicture, ThatTheDiskTakesOnlyInPartFails)
{
    const TempFolder folder;
    const auto path = folder / "preview.png";
    writeFile(path, "old picture");
    const std::vector<double> heights = slopeHeights();
    // The limit applies to a whole process, and a lowered hard limit cannot normally be raised
    // again, so a child takes it and the other tests are spared.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process when a file grows past the limit; ignored, the
        // write fails with an error that the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200, 200};
        PreviewPicture preview;
        const bool written = setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                             preview.write(wxString(path.string()), slopeGrid, heights.data());
        // _exit leaves without unwinding, so the child's copy of folder does not delete the
        // directory the parent still has to check. Exit code 0 means the write failed and the
        // message names the file.
        _exit(written ? 1 : preview.getError().Find("preview.png") != wxNOT_FOUND ? 0 : 2);
    }
    int status = 0;
    // Waiting first makes sure that the child has finished with the folder before it is examined.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as written; 2: the message does not name the file";
    EXPECT_EQ(readFile(path), "old picture");
    EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"preview.png"});
}

} // namespace
