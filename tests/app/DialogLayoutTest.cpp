// The dialog as it opens: every control in its place with its id, name and
// text, the folder pictures, the window itself.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DialogFixture.h"
#include "VelmoraDlg_WxBitmapButtonFileOpenResult_XPM.xpm"
#include "VelmoraDlg_WxBitmapButtonOpenInputFile_XPM.xpm"

namespace {
// Selects the class check that shownText makes. For folderButton and gauge a match gives an empty
// string, so their rows carry "" as text.
enum class Kind
{
    label,
    field,
    folderButton,
    button,
    gauge
};

// What one control must look like. Row i is compared with the i-th window from controlsOf, so the
// order of the rows is itself part of the expectation: moving a row fails the tests even if its
// values are right.
struct ControlRow
{
    Kind kind;
    wxWindowID id;
    const char* name;
    const char* text;
    wxPoint position;
    wxSize size; // wxDefaultSize: the control fits its text
};

// The 28 controls in creation order.
const std::vector<ControlRow> controlTable = {
    {Kind::label, 1052, "WxStaticTextAtlasBNA", "(Atlas BNA)", {15, 28}, wxDefaultSize},
    {Kind::label, 1051, "WxStaticTextESRIGRID", "(Surfer ASCII GRID)", {15, 350}, wxDefaultSize},
    {Kind::folderButton, 1050, "WxBitmapButtonFileOpenResult", "", {410, 330}, {30, 25}},
    {Kind::folderButton, 1049, "WxBitmapButtonOpenInputFile", "", {410, 12}, {30, 25}},
    {Kind::field, 1048, "WxEditResultFileName", "c:\\*.*", {90, 330}, {300, 22}},
    {Kind::field, 1047, "WxEditInputFileName", "c:\\*.*", {90, 12}, {300, 22}},
    {Kind::gauge, 1046, "WxGaugeCalculated", "", {17, 416}, {478, 28}},
    {Kind::button, 1045, "WxButtonRun", "Run", {183, 374}, {104, 29}},
    {Kind::label, 1042, "WxStaticTextResFile", "Result File:", {15, 330}, wxDefaultSize},
    {Kind::field, 1040, "WxEditRasWidth", "", {250, 160}, {60, 22}},
    {Kind::label, 1039, "WxStaticTextDistRas", "Raster Width:", {170, 165}, wxDefaultSize},
    {Kind::field, 1038, "WxEditXMaxRas", "", {350, 165}, {125, 22}},
    {Kind::label, 1037, "WxStaticTextXMaxRas", "Max. X Coord. Raster:", {350, 145}, wxDefaultSize},
    {Kind::label, 1036, "WxStaticTextXMax", "xxxxxxx", {350, 125}, wxDefaultSize},
    {Kind::label, 1035, "WxStaticTextXMaxLine", "Max. X Coord. Lines:", {350, 110}, wxDefaultSize},
    {Kind::field, 1028, "WxEditYMaxRas", "", {180, 100}, {125, 22}},
    {Kind::label, 1027, "WxStaticText4", "Max. Y Coord. Raster:", {180, 80}, wxDefaultSize},
    {Kind::label, 1026, "WxStaticTextYMax", "xxxxxxx", {180, 60}, wxDefaultSize},
    {Kind::label, 1025, "WxStaticTextYMaxLines", "Max. Y Coord. Lines:", {180, 45}, wxDefaultSize},
    {Kind::field, 1018, "WxEditYMinRas", "", {180, 275}, {125, 22}},
    {Kind::label, 1017, "WxStaticTextYMinRas", "Min. Y Coord. Raster:", {180, 255}, wxDefaultSize},
    {Kind::label, 1016, "WxStaticTextYMin", "xxxxxxx", {180, 230}, wxDefaultSize},
    {Kind::label, 1015, "WxStaticTextYMinLine", "Min. Y Coord. Lines:", {180, 215}, wxDefaultSize},
    {Kind::label, 1008, "WxStaticTextXMinRas", "Min. X Coord. Raster:", {15, 145}, wxDefaultSize},
    {Kind::label, 1007, "WxStaticTextXMin", "xxxxxxx", {15, 125}, wxDefaultSize},
    {Kind::field, 1006, "WxEditXMinRas", "", {15, 165}, {125, 22}},
    {Kind::label, 1004, "WxStaticTextXMinLine", "Min. X Coord. Lines:", {15, 110}, wxDefaultSize},
    {Kind::label, 1003, "WxStaticTextOpenFile", "Input File:", {18, 12}, wxDefaultSize},
};

// The text a control shows, or why it is not the expected kind.
std::string shownText(wxWindow* window, Kind kind)
{
    // A window of the wrong kind yields a message in angle brackets instead of its text. It
    // matches no row, so the caller's EXPECT_EQ fails and prints the reason. A null window ends
    // the same way, because dynamic_cast of null gives null.
    switch (kind) {
    case Kind::label:
        if (dynamic_cast<wxStaticText*>(window))
            return window->GetLabel().ToStdString();
        return "<not a static text>";
    case Kind::field:
        // The class alone is not enough here: a multi-line or read-only text control is also
        // turned down.
        if (auto* field = dynamic_cast<wxTextCtrl*>(window))
            return field->IsMultiLine() || !field->IsEditable() ? "<not a single-line field>"
                                                                : field->GetValue().ToStdString();
        return "<not a text field>";
    case Kind::button:
        // wxBitmapButton derives from wxButton, so a picture button would pass the first cast
        // alone. The second cast keeps the two kinds apart.
        if (dynamic_cast<wxButton*>(window) && !dynamic_cast<wxBitmapButton*>(window))
            return window->GetLabel().ToStdString();
        return "<not a push button>";
    case Kind::folderButton:
        return dynamic_cast<wxBitmapButton*>(window) ? "" : "<not a bitmap button>";
    case Kind::gauge:
        return dynamic_cast<wxGauge*>(window) ? "" : "<not a gauge>";
    }
    // Every enumerator returns inside the switch, so only a value outside the enum gets here.
    return "<unknown kind>";
}

// Children of the dialog that are controls, leaving out its file dialogs.
std::vector<wxWindow*> controlsOf(wxWindow* dialog)
{
    std::vector<wxWindow*> controls;
    // A top-level window with the dialog as its parent is also in GetChildren. Keeping one would
    // raise the count and shift every later index against controlTable.
    for (wxWindow* child : dialog->GetChildren())
        if (!child->IsTopLevel())
            controls.push_back(child);
    return controls;
}
} // namespace

using DialogLayout = DialogFixture;

TEST_F(DialogLayout, EveryControlHasItsKindIdNameTextPlaceAndSize)
{
    const std::vector<wxWindow*> controls = controlsOf(dialog);
    // Must be an ASSERT: the loop indexes controls with positions from the table, and a shorter
    // list would be read past its end.
    ASSERT_EQ(controls.size(), controlTable.size());
    for (std::size_t i = 0; i < controlTable.size(); ++i) {
        const ControlRow& row = controlTable[i];
        SCOPED_TRACE(row.name);
        // Children are kept in creation order, which is also the tab order.
        wxWindow* window = controls[i];
        EXPECT_EQ(window->GetId(), row.id) << "control number " << i + 1;
        EXPECT_EQ(window->GetName(), row.name);
        EXPECT_EQ(shownText(window, row.kind), row.text);
        EXPECT_EQ(window->GetPosition(), row.position);
        // The size of a control that fits its text depends on the font in use, so rows with
        // wxDefaultSize have only their position checked.
        if (row.size != wxDefaultSize) {
            EXPECT_EQ(window->GetSize(), row.size);
        }
    }
}

// Starts at each control and steps to its next sibling, which must carry the id of the following
// row. From 1052, for example, the step must reach 1051.
TEST_F(DialogLayout, TabOrderFollowsTheCreationOrder)
{
    // Keyboard navigation walks the children forward from the first one.
    const std::vector<wxWindow*> controls = controlsOf(dialog);
    ASSERT_EQ(controls.size(), controlTable.size());
    // The last control has no successor to compare, so 28 controls give 27 steps.
    for (std::size_t i = 0; i + 1 < controls.size(); ++i) {
        wxWindow* next = controls[i]->GetNextSibling();
        // Siblings include top-level children, which controlsOf leaves out, so they are stepped
        // over here as well.
        while (next && next->IsTopLevel())
            next = next->GetNextSibling();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetId(), controlTable[i + 1].id) << "after " << controlTable[i].name;
    }
}

TEST_F(DialogLayout, ControlsStayInPlaceWhenTheDialogIsResized)
{
    // Larger than the opening 529 x 488 in both directions, so a layout that stretches or moves
    // controls with the window would show up against the same table.
    dialog->SetSize(700, 650);
    const std::vector<wxWindow*> controls = controlsOf(dialog);
    ASSERT_EQ(controls.size(), controlTable.size());
    for (std::size_t i = 0; i < controlTable.size(); ++i) {
        SCOPED_TRACE(controlTable[i].name);
        EXPECT_EQ(controls[i]->GetPosition(), controlTable[i].position);
        if (controlTable[i].size != wxDefaultSize) {
            EXPECT_EQ(controls[i]->GetSize(), controlTable[i].size);
        }
    }
}

TEST_F(DialogLayout, OpensCentredWithTitleSizeAndNoMaximiseBox)
{
    EXPECT_EQ(dialog->GetTitle(), "Velmora");
    EXPECT_EQ(dialog->GetId(), 1);
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_TRUE(dialog->IsShown());
    // IsModal holds only while ShowModal is running. A modal dialog would keep OnInit from
    // returning to the fixture's SetUp.
    EXPECT_FALSE(dialog->IsModal());
    EXPECT_EQ(dialog->GetSize(), wxSize(529, 488));

    const long style = dialog->GetWindowStyleFlag();
    EXPECT_FALSE(style & wxMAXIMIZE_BOX);
    for (long flag :
         {wxCAPTION, wxRESIZE_BORDER, wxSYSTEM_MENU, wxMINIMIZE_BOX, wxCLOSE_BOX, wxDIALOG_NO_PARENT})
        EXPECT_TRUE(style & flag) << "style flag " << std::hex << flag;

    // Centred on the screen, whatever position the window was given first.
    const wxRect screen = wxDisplay(dialog.get()).GetClientArea();
    // The client area leaves out task bars and panels, so its origin need not be (0, 0) and has to
    // be added. An area of 1920 x 1040 at (0, 0) gives (695, 276); the integer division drops the
    // half pixel of 1391 / 2.
    EXPECT_EQ(dialog->GetPosition(),
              wxPoint(screen.x + (screen.width - 529) / 2, screen.y + (screen.height - 488) / 2));
}

TEST_F(DialogLayout, GaugeStartsEmptyOutOfHundred)
{
    auto* gauge = control<wxGauge>(1046);
    // The lookup gives null both for a missing id and for a control of another class, and the
    // lines below dereference the result.
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetRange(), 100);
    EXPECT_EQ(gauge->GetValue(), 0);
    EXPECT_FALSE(gauge->IsVertical());
}

// Both buttons are compared with the one array. That is enough because
// BothArraysHoldTheSamePicture checks that the other array is equal.
TEST_F(DialogLayout, FolderButtonsShowTheFolderPicture)
{
    const wxImage expected(VelmoraDlg_WxBitmapButtonOpenInputFile_XPM);
    ASSERT_TRUE(expected.IsOk());
    for (wxWindowID id : {1049, 1050}) {
        SCOPED_TRACE(id);
        auto* button = control<wxBitmapButton>(id);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->HasFlag(wxBU_AUTODRAW));
        const wxImage shown = button->GetBitmapLabel().ConvertToImage();
        // Equal sizes keep the pixel loops below inside both images.
        ASSERT_EQ(shown.GetSize(), expected.GetSize());
        // Differences are counted and reported once, not as up to 528 separate failures. Colours
        // are compared only where both images are opaque, since the colour stored under a
        // transparent pixel is never seen.
        int differing = 0;
        for (int y = 0; y < expected.GetHeight(); ++y)
            for (int x = 0; x < expected.GetWidth(); ++x)
                if (shown.IsTransparent(x, y) != expected.IsTransparent(x, y) ||
                    (!expected.IsTransparent(x, y) && (shown.GetRed(x, y) != expected.GetRed(x, y) ||
                                                       shown.GetGreen(x, y) != expected.GetGreen(x, y) ||
                                                       shown.GetBlue(x, y) != expected.GetBlue(x, y))))
                    ++differing;
        EXPECT_EQ(differing, 0) << "pixels that differ from the folder picture";
    }
}

// The picture data itself: the same 24 x 22 picture twice, 34 colours, and
// transparent only in the two top corners.
TEST(FolderPicture, BothArraysHoldTheSamePicture)
{
    // One header string, 34 colours and 22 pixel rows make 57 strings. The index in a failure
    // tells the section: 0 is the header, 1 to 34 are colours, 35 to 56 are rows.
    const int lines = 1 + 34 + 22;
    for (int i = 0; i < lines; ++i)
        EXPECT_STREQ(VelmoraDlg_WxBitmapButtonOpenInputFile_XPM[i],
                     VelmoraDlg_WxBitmapButtonFileOpenResult_XPM[i])
            << "line " << i;
}

TEST(FolderPicture, IsOpaqueButForTheTwoTopCorners)
{
    const char* const* xpm = VelmoraDlg_WxBitmapButtonOpenInputFile_XPM;
    // An XPM header gives width, height, number of colours and characters per pixel. The index
    // arithmetic below relies on these values.
    EXPECT_STREQ(xpm[0], "24 22 34 1");
    // "None" is the XPM word for transparent. It must stand in the first colour entry and, by the
    // loop below, in none of the other 33.
    EXPECT_NE(std::strstr(xpm[1], "None"), nullptr) << xpm[1];
    for (int i = 2; i <= 34; ++i)
        EXPECT_EQ(std::strstr(xpm[i], "None"), nullptr) << xpm[i];
    // Pixel rows start at 35, after the header and the 34 colours. At one character per pixel, a
    // row 24 pixels wide has 24 characters.
    for (int row = 0; row < 22; ++row)
        EXPECT_EQ(std::strlen(xpm[35 + row]), 24u) << "row " << row;

    const wxImage picture(xpm);
    ASSERT_TRUE(picture.IsOk());
    ASSERT_EQ(picture.GetSize(), wxSize(24, 22));
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 24; ++x) {
            // Only (0, 0) and (23, 0) may be transparent. Comparing against this flag checks both
            // directions: the corners must be clear and every other pixel opaque.
            const bool corner = y == 0 && (x == 0 || x == 23);
            EXPECT_EQ(picture.IsTransparent(x, y), corner) << "pixel " << x << "," << y;
        }
    // The button face grey fills the inside.
    EXPECT_EQ(picture.GetRed(1, 1), 0xD4);
    EXPECT_EQ(picture.GetGreen(1, 1), 0xD0);
    EXPECT_EQ(picture.GetBlue(1, 1), 0xC8);
}
