// Helpers for driving the dialog through whole jobs: files in a private
// folder, answers for the modal boxes a step shows, button clicks and the
// grid the core computes for the same input.
#ifndef VELMORA_TESTS_APP_RUNSUPPORT_H
#define VELMORA_TESTS_APP_RUNSUPPORT_H

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/window.h>

#include "JobRun.h"
#include "TestFiles.h"

namespace apptest {

namespace fs = std::filesystem;

using velmora_test::hillBna;
using velmora_test::Raster;
using velmora_test::readFile;
using velmora_test::writeFile;

// A folder of its own for every test, removed afterwards.
class TestFolder
{
public:
    TestFolder();
    ~TestFolder();
    const fs::path& path() const { return folder; }
    fs::path operator/(const std::string& name) const { return folder / name; }

private:
    fs::path folder;
};

// The grid file the core writes for a contour file (none: an empty path)
// and a raster, computed without the dialog.
std::string coreGrid(const fs::path& contours, const Raster& raster, const fs::path& gridPath);

// Presses a button the way a click does, without a mouse.
void click(wxWindow& button);

// Answers a file dialog: with OK and the path, or with Cancel.
class ExpectFileChoice : public wxExpectModalBase<wxFileDialog, ExpectFileChoice>
{
public:
    static ExpectFileChoice confirm(const fs::path& path);
    static ExpectFileChoice cancel();

    // Something that happens to the file after it was chosen and before
    // the program opens it.
    ExpectFileChoice afterChoosing(std::function<void()> action) const;

protected:
    int OnInvoked(wxFileDialog* fileDialog) const override;

private:
    ExpectFileChoice(const wxString& path, int answer) : path(path), answer(answer) {}
    wxString path;
    int answer;
    std::function<void()> action;
};

// Expects a message box with this icon whose caption is `caption` (if
// given) and whose text holds every one of `parts` (no parts: an empty
// text); answers OK.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage>
{
public:
    ExpectMessage(long icon, std::vector<wxString> parts, wxString caption = wxString());

    // Something that happens while the box waits for the user.
    ExpectMessage whileShown(std::function<void()> action) const;

protected:
    int OnInvoked(wxMessageDialog* box) const override;

private:
    long icon;
    std::vector<wxString> parts;
    wxString caption;
    std::function<void()> action;
};

// The boxes a run shows before its grid is written: "I'm working", the
// interpolator's three empty boxes, "I'm working" again.
std::vector<ExpectMessage> runBoxes();
ExpectMessage errorNaming(std::vector<wxString> parts);

// Runs code with the given boxes expected in order; a missing, extra or
// different box fails the test.
template <typename Code> void withBoxes(const std::vector<ExpectMessage>& boxes, Code code)
{
    wxTestingModalHook hook(__FILE__, __LINE__, "withBoxes");
    for (const ExpectMessage& box : boxes)
        hook.AddExpectation(box);
    code();
    hook.CheckUnmetExpectations();
}

} // namespace apptest

#endif
