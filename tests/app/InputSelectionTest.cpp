// Choosing the contour file: the path field, the extent labels, what a
// cancelled dialog does, and the messages for files that cannot be used.
// What the dialog keeps is checked through the grid a run writes.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "JobFixture.h"

using namespace apptest;

namespace {
// "%g" through the C library, whose locale is the user's once the dialog
// is up.
wxString formatWithC(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::vector<wxString> formatExtent(double minX, double minY, double maxX, double maxY)
{
    return {formatWithC(minX), formatWithC(minY), formatWithC(maxX), formatWithC(maxY)};
}

// A single square contour and a smaller one, at other places than the hill.
const char* const ridgeBna = "\"low\",\"40\",-5\n2000,3000\n2600,3000\n2600,3600\n2000,3600\n2000,3000\n"
                             "\"top\",\"60\",-3\n2200,3200\n2400,3200\n2200,3200\n";

const Raster hillRaster{600, 600, 1400, 1400, 100};
} // namespace

using InputSelection = JobFixture;

TEST_F(InputSelection, ShowsThePathAndTheExtentWithSixSignificantDigits)
{
    TestFolder folder;
    const fs::path contours = folder / "extent.bna";
    // Seven integer digits go to exponent notation; at most six
    // significant digits either way.
    writeFile(contours, "\"a\",\"100\",-3\n700.25,0.123456789\n1234567.8,99.5\n123456.78,5\n");

    chooseInput(contours);

    EXPECT_EQ(text(inputField), wxString(contours.string()));
    EXPECT_EQ(extentLabels(), formatExtent(700.25, 0.123456789, 1234567.8, 99.5));
    EXPECT_EQ(label(xMaxLabel), formatWithC(1.23457e6));
    if (const char* separator = std::getenv("VELMORA_EXPECTED_DECIMAL_SEPARATOR")) {
        EXPECT_EQ(label(xMinLabel), wxString("700") + separator + "25");
    }
}

TEST_F(InputSelection, SecondFileReplacesTheFirstCompletely)
{
    TestFolder folder;
    writeFile(folder / "hill.bna", hillBna);
    writeFile(folder / "ridge.bna", ridgeBna);
    writeFile(folder / "result.grd", "");
    const Raster ridgeRaster{1900, 2900, 2700, 3700, 100};

    chooseInput(folder / "hill.bna");
    chooseInput(folder / "ridge.bna");
    EXPECT_EQ(text(inputField), wxString((folder / "ridge.bna").string()));
    EXPECT_EQ(extentLabels(), formatExtent(2000, 3000, 2600, 3600));

    chooseResult(folder / "result.grd");
    typeRaster("1900", "2900", "2700", "3700", "100");
    run(runBoxes());
    EXPECT_EQ(readFile(folder / "result.grd"),
              coreGrid(folder / "ridge.bna", ridgeRaster, folder / "core.grd"));
}

TEST_F(InputSelection, CancelReadsTheLastConfirmedFileAgain)
{
    TestFolder folder;
    const fs::path contours = folder / "hill.bna";
    writeFile(contours, hillBna);

    // Nothing confirmed yet: an empty path and the extent of no points.
    chooseInput({});
    EXPECT_EQ(text(inputField), "");
    EXPECT_EQ(extentLabels(), formatExtent(1e10, 1e10, 0, 0));

    chooseInput(contours);
    EXPECT_EQ(extentLabels(), formatExtent(700, 700, 1300, 1300));

    // The file changes on disk; cancelling reads it again.
    writeFile(contours, "\"moved\",\"50\",-2\n10,20\n30,40\n");
    type(inputField, "typed by hand");
    chooseInput({});
    EXPECT_EQ(text(inputField), wxString(contours.string()));
    EXPECT_EQ(extentLabels(), formatExtent(10, 20, 30, 40));
}

TEST_F(InputSelection, UnreadableFileIsReportedAndNothingOfThePreviousFileStays)
{
    TestFolder folder;
    writeFile(folder / "hill.bna", hillBna);
    writeFile(folder / "result.grd", "");
    chooseResult(folder / "result.grd");
    typeRaster("600", "600", "1400", "1400", "100");

    // The chooser takes only existing files, so the file is chosen and
    // then taken away or replaced by a folder before it is read.
    const fs::path unreadable = folder / "gone.bna";
    struct Case
    {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"removed", [&] { fs::remove(unreadable); }},
        {"a folder",
         [&] {
             fs::remove(unreadable);
             fs::create_directory(unreadable);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(unreadable);
        writeFile(unreadable, hillBna);
        chooseInput(folder / "hill.bna");
        chooseInput(ExpectFileChoice::confirm(unreadable).afterChoosing(c.spoil),
                    {errorNaming({wxString(unreadable.string())})});
        EXPECT_EQ(text(inputField), wxString(unreadable.string()));
        EXPECT_EQ(extentLabels(), std::vector<wxString>(4, "xxxxxxx"));

        // The hill's segments are gone: the run finds no height.
        std::vector<ExpectMessage> boxes = runBoxes();
        boxes.emplace_back(wxICON_INFORMATION, std::vector<wxString>{"none of its"});
        run(boxes);
        EXPECT_EQ(readFile(folder / "result.grd"), coreGrid({}, hillRaster, folder / "core.grd"));
    }
}

TEST_F(InputSelection, FileDepartingFromTheLayoutWarnsAndKeepsTheEarlierPoints)
{
    TestFolder folder;
    const fs::path contours = folder / "damaged.bna";
    // The hill's 18 lines, then a line that is no record header.
    writeFile(contours, std::string(hillBna) + "this is not a header\n");
    writeFile(folder / "hill.bna", hillBna);
    writeFile(folder / "result.grd", "");

    chooseInput(contours, {ExpectMessage(wxICON_WARNING, {wxString(contours.string()), "line 19"})});
    EXPECT_EQ(extentLabels(), formatExtent(700, 700, 1300, 1300));

    chooseResult(folder / "result.grd");
    typeRaster("600", "600", "1400", "1400", "100");
    run(runBoxes());
    EXPECT_EQ(readFile(folder / "result.grd"),
              coreGrid(folder / "hill.bna", hillRaster, folder / "core.grd"));
}
