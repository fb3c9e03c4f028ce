// The run: the whole job through the dialog against the core's grid, the
// result file dialog, and every problem that stops a run before the long
// computation or is reported after it.
#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/utils.h>

#include "JobFixture.h"
#include "common/SystemPath.h"
#include "job/GridPipeline.h"

using namespace apptest;

namespace {
// Eight steps of 100 from 600 to 1400, the upper edge excluded, give 8 x 8 = 64 nodes, the count
// the case without a contour file expects in its message.
const Raster hillRaster{600, 600, 1400, 1400, 100};

// The user's decimal separator, as the C library has it once the dialog is
// up; the German run checks that it is the one the environment asks for.
wxString decimalSeparator()
{
    const wxString separator = std::localeconv()->decimal_point;
    if (const char* expected = std::getenv("VELMORA_EXPECTED_DECIMAL_SEPARATOR")) {
        EXPECT_EQ(separator, expected);
    }
    return separator;
}
} // namespace

// Gives each test its own hill file and a result file that already holds "precious". Tests of a
// refused run read that word back to show that the old result was left alone; tests of a completed
// run compare the file written with the core's grid instead.
class Run : public JobFixture
{
protected:
    void SetUp() override
    {
        JobFixture::SetUp();
        writeFile(folder / "hill.bna", hillBna);
        writeFile(result, "precious");
    }

    // A complete job up to the Run button.
    void prepareHillJob()
    {
        chooseInput(folder / "hill.bna");
        chooseResult(result);
        typeRaster("600", "600", "1400", "1400", "100");
    }

    // Has to stay declared before result, whose initialiser reads it: members are initialised in
    // the order of their declaration.
    TestFolder folder;
    const fs::path result = folder / "result.grd";
};

TEST_F(Run, WholeJobWritesTheCoresGridAndAgainOnASecondRun)
{
    chooseInput(folder / "hill.bna");
    chooseResult(result);
    EXPECT_EQ(text(resultField), wxString(result.string()));
    // The x corners swapped, blanks around the width.
    typeRaster("1400", "600", "600", "1400", " 100  ");

    const std::string expected = coreGrid(folder / "hill.bna", hillRaster, folder / "core.grd");
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        writeFile(result, "");
        run(runBoxes());
        EXPECT_EQ(readFile(result), expected);
        EXPECT_EQ(control<wxGauge>(gauge)->GetValue(), 0);
    }
}

TEST_F(Run, NumbersAreTypedWithTheUsersDecimalSeparator)
{
    const wxString separator = decimalSeparator();
    prepareHillJob();
    typeRaster("600" + separator + "5", "600", "1400", "1400", "99" + separator + "5");
    run(runBoxes());
    EXPECT_EQ(readFile(result),
              coreGrid(folder / "hill.bna", {600.5, 600, 1400, 1400, 99.5}, folder / "core.grd"));

    // The other separator is refused, and the message says which one the
    // regional settings expect, instead of running with 99.
    const wxString other = separator == "." ? "," : ".";
    writeFile(result, "precious");
    type(widthField, "99" + other + "5");
    run({errorNaming(
        {"\"Raster Width:\"", "\"99" + other + "5\"", "\"" + separator + "\" as the decimal separator"})});
    EXPECT_EQ(readFile(result), "precious");
}

TEST_F(Run, CancelledResultDialogPutsItsLastConfirmedPathBack)
{
    chooseResult({});
    EXPECT_EQ(text(resultField), "");

    chooseResult(result);
    // Typing does not count as confirming: the cancelled dialog brings back result and drops
    // typed.grd.
    type(resultField, "typed.grd");
    chooseResult({});
    EXPECT_EQ(text(resultField), wxString(result.string()));
}

TEST_F(Run, TypedResultPathServesAsWell)
{
    chooseInput(folder / "hill.bna");
    typeRaster("600", "600", "1400", "1400", "100");
    type(resultField, wxString((folder / "typed.grd").string()));
    run(runBoxes());
    EXPECT_EQ(readFile(folder / "typed.grd"), coreGrid(folder / "hill.bna", hillRaster, folder / "core.grd"));
}

TEST_F(Run, UnusableFieldStopsTheRunWithAMessageNamingIt)
{
    struct Case
    {
        int field;
        const char* typed;
        const char* caption;
        const char* problem;
    };
    const Case cases[] = {
        {xMinField, "", "Min. X Coord. Raster:", "holds no number"},
        {yMinField, "   ", "Min. Y Coord. Raster:", "holds no number"},
        {xMaxField, "east", "Max. X Coord. Raster:", "holds no number"},
        {yMaxField, "1e999", "Max. Y Coord. Raster:", "out of range"},
        {widthField, "0", "Raster Width:", "greater than zero"},
        {widthField, "-5", "Raster Width:", "greater than zero"},
        {widthField, "inf", "Raster Width:", "out of range"},
        {widthField, "nan", "Raster Width:", "out of range"},
        // Nothing but blanks may follow the number: the user meant another one.
        {widthField, "100 m", "Raster Width:", "\"100 m\", which is not a number"},
        {widthField, "1O", "Raster Width:", "\"1O\", which is not a number"},
        {xMinField, "600 700", "Min. X Coord. Raster:", "which is not a number"},
    };
    prepareHillJob();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeRaster("600", "600", "1400", "1400", "100");
        type(c.field, c.typed);
        run({errorNaming({wxString("\"") + c.caption + "\"", c.problem})});
        EXPECT_EQ(readFile(result), "precious");
    }
}

TEST_F(Run, RasterWithoutNodesOrTooManyIsRefusedBeforeTheRun)
{
    struct Case
    {
        const char* name;
        Raster raster;
        const char* problem;
    };
    const Case cases[] = {
        {"narrower than one width", {600, 600, 1400, 1400, 1000}, "no grid node"},
        {"beyond a 32-bit count", {0, 0, 1e6, 1e6, 0.01}, "too many grid nodes"},
    };
    prepareHillJob();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster& r = c.raster;
        typeRaster(wxString() << r.xLL, wxString() << r.yLL, wxString() << r.xUR, wxString() << r.yUR,
                   wxString() << r.width);
        run({errorNaming({c.problem})});
        EXPECT_EQ(readFile(result), "precious");
    }
}

TEST_F(Run, RasterBeyondTheFreeMemoryIsRefusedBeforeTheRun)
{
    // 46000 x 46000 nodes fit a 32-bit count but need about 100 GB; the
    // dialog makes the whole raster as one block.
    if (GridPipeline::blockFitsInMemory(int64_t(46000) * 46000))
        GTEST_SKIP() << "this machine could hold the raster";
    prepareHillJob();
    typeRaster("0", "0", "46000", "46000", "1");
    run({errorNaming({"not enough memory", "2116000000"})});
    EXPECT_EQ(readFile(result), "precious");
}

TEST_F(Run, ResultPathThatCannotTakeTheGridIsRefusedBeforeTheRun)
{
    fs::create_directory(folder / "grids");
    const wxString noFolder = (folder / "missing" / "x.grd").string();
    struct Case
    {
        wxString path;
        wxString problem;
    };
    const Case cases[] = {
        {"", "No result file"},
        {"c:\\*.*", "No result file"},
        {(folder / "grids").string(), "is a folder"},
        {noFolder, "does not exist"},
    };
    prepareHillJob();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        type(resultField, c.path);
        run({errorNaming({c.problem, "Result File:"})});
    }
    EXPECT_FALSE(fs::exists("c:\\*.*"));
    EXPECT_TRUE(fs::is_empty(folder / "grids"));
}

TEST_F(Run, FailedWriteIsReportedWithTheSystemsReason)
{
    // The folder has to exist when the job is checked; with it missing from the start the run
    // would be refused instead of failing at the write.
    fs::create_directory(folder / "grids");
    const fs::path lost = folder / "grids" / "lost.grd";
    chooseInput(folder / "hill.bna");
    typeRaster("600", "600", "1400", "1400", "100");
    type(resultField, wxString(lost.string()));

    // The folder goes away while the run waits at its first box.
    std::vector<ExpectMessage> boxes = runBoxes();
    boxes.front() = boxes.front().whileShown([&] { fs::remove_all(folder / "grids"); });
    boxes.push_back(errorNaming({wxString(lost.string()), "No such file or directory"}));
    run(boxes);
    EXPECT_FALSE(fs::exists(lost));
}

// File names are bytes: any of them, UTF-8 or not, names the result the
// dialog writes byte for byte, and the messages about it. GTK's file
// chooser selects only names in UTF-8, so those others are typed.
TEST_F(Run, FileNamesKeepTheirBytesWhateverTheyAre)
{
    const std::string expected = coreGrid(folder / "hill.bna", hillRaster, folder / "core.grd");
    const fs::path chosenInput = folder / "h\xc3\xbcgel.bna";
    const fs::path chosenResult = folder / "h\xc3\xbcgel \xe2\x9b\xb0.grd";
    fs::copy_file(folder / "hill.bna", chosenInput);
    writeFile(chosenResult, "older"); // the chooser selects files that exist
    chooseInput(chosenInput);
    chooseResult(chosenResult);
    EXPECT_EQ(systemPath(text(resultField)), chosenResult.string());
    typeRaster("600", "600", "1400", "1400", "100");
    run(runBoxes());
    EXPECT_EQ(readFile(chosenResult), expected);

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a leading byte beyond UTF-8 with continuation bytes", "h\xfe\x80\x80l"},
        {"a lone continuation byte and a cut sequence", "\x80h\xe2\x82"},
        {"an overlong form and a surrogate", "\xc0\xaf\xed\xa0\x80"},
        {"a five-byte form of old UTF-8", "\xf8\x88\x80\x80\x80"},
        {"bytes that spell a character standing for a byte", "\xf4\x80\x83\xbe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path output = folder / (c.bytes + ".grd");
        type(resultField, fromSystemPath(output.c_str()));
        run(runBoxes());
        EXPECT_EQ(readFile(output), expected);

        const fs::path lost = folder / (c.bytes + "-missing") / (c.bytes + ".grd");
        type(resultField, fromSystemPath(lost.c_str()));
        run({errorNaming({"\"" + fromSystemPath(lost.c_str()) + "\"", "does not exist"})});
    }
    // Nothing under any other name: hill.bna, core.grd, result.grd, the two
    // chosen files and one result a case.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 5 + std::size(cases));
}

TEST_F(Run, RunWithoutAnyHeightWritesBlankGridAndSaysSo)
{
    // A lone contour brackets no node, wherever the raster lies.
    writeFile(folder / "ring.bna", "\"ring\",\"100\",-5\n700,700\n1300,700\n1300,1300\n700,1300\n700,700\n");
    struct Case
    {
        const char* name;
        fs::path contours;
        Raster raster;
        const char* nodes;
        const char* warning; // shown before the run; nullptr: none
    };
    const Case cases[] = {
        {"no contour file chosen", fs::path(), hillRaster, "none of its 64 nodes", nullptr},
        {"raster far from a lone contour",
         folder / "ring.bna",
         {9000, 9000, 9400, 9400, 100},
         "none of its 16 nodes",
         "lie wholly outside the contours' extent (700, 700 to 1300, 1300)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.contours.empty())
            chooseInput(c.contours);
        chooseResult(result);
        const Raster& r = c.raster;
        typeRaster(wxString() << r.xLL, wxString() << r.yLL, wxString() << r.xUR, wxString() << r.yUR,
                   wxString() << r.width);

        std::vector<ExpectMessage> boxes = runBoxes();
        if (c.warning != nullptr)
            boxes.insert(boxes.begin(), ExpectMessage(wxICON_WARNING, {c.warning}));
        boxes.emplace_back(wxICON_INFORMATION, std::vector<wxString>{wxString(result.string()), c.nodes});
        run(boxes);
        EXPECT_EQ(readFile(result), coreGrid(c.contours, r, folder / "core.grd"));
    }
}

namespace {
// The hill as GeoJSON, which the dialog reads through GDAL.
const char* const hillGeoJson = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"elev": 100}, "geometry": {"type": "LineString",
 "coordinates": [[700,700],[1300,700],[1300,1300],[700,1300],[700,700]]}},
{"type": "Feature", "properties": {"elev": 110}, "geometry": {"type": "LineString",
 "coordinates": [[800,800],[1200,800],[1200,1200],[800,1200],[800,800]]}},
{"type": "Feature", "properties": {"elev": 120}, "geometry": {"type": "LineString",
 "coordinates": [[900,900],[1100,900],[1100,1100],[900,1100],[900,900]]}}]})";
} // namespace

// Contours in another vector format and a .tif result go through the same
// boxes as BNA and a Surfer grid.
TEST_F(Run, VectorContoursAndAGeoTiffResult)
{
    writeFile(folder / "hill.geojson", hillGeoJson);
    chooseInput(folder / "hill.geojson");
    EXPECT_EQ(extentLabels(), std::vector<wxString>({"700", "700", "1300", "1300"}));

    type(resultField, wxString((folder / "hill.grd").string()));
    typeRaster("600", "600", "1400", "1400", "100");
    // GeoJSON always has a coordinate system, which a Surfer grid loses.
    std::vector<ExpectMessage> boxes = {
        ExpectMessage(wxICON_WARNING, {"cannot keep the coordinate system"}, "Velmora")};
    for (const ExpectMessage& box : runBoxes())
        boxes.push_back(box);
    run(boxes);
    EXPECT_EQ(readFile(folder / "hill.grd"), coreGrid(folder / "hill.bna", hillRaster, folder / "core.grd"));

    type(resultField, wxString((folder / "hill.tif").string()));
    run(runBoxes());
    EXPECT_EQ(readFile(folder / "hill.tif").substr(0, 4), std::string("II*\0", 4));
}
