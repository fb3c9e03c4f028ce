/*
 * Gives the dialog tests a private folder, the core's grid for comparison, and scripted answers to
 * modal boxes. A test hands its expectations to a testing hook before click() sends the button
 * event; the hook then calls OnInvoked in place of showing each dialog, and the value returned
 * becomes the dialog's result. afterChoosing() and whileShown() change a copy, so the expectation
 * they are called on can be used again.
 */
#include "RunSupport.h"

#include <chrono>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/control.h>

#include "common/SystemPath.h"

namespace apptest {

TestFolder::TestFolder()
{
    // The folder is named after the running test, so a TestFolder must be built while one runs:
    // outside a test this pointer is null.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() / ("velmora-dialog-" + std::string(test->test_suite_name()) + "-" +
                                          test->name() + "-" + std::to_string(getpid()));
    // A process id can come round again, so files left under the same name are cleared first.
    fs::remove_all(folder);
    fs::create_directories(folder);
}

TestFolder::~TestFolder()
{
    // With an error code, remove_all does not throw on a file system error, which would end the
    // program from a destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::string coreGrid(const fs::path& contours, const Raster& raster, const fs::path& gridPath)
{
    velmora_test::runJob(contours, raster, gridPath);
    return readFile(gridPath);
}

void click(wxWindow& button)
{
    // The handler runs inside Command(), so the boxes it shows are answered before click()
    // returns.
    wxCommandEvent event(wxEVT_BUTTON, button.GetId());
    event.SetEventObject(&button);
    dynamic_cast<wxControl&>(button).Command(event);
}

ExpectFileChoice ExpectFileChoice::confirm(const fs::path& path)
{
    return ExpectFileChoice(fromSystemPath(path.c_str()), wxID_OK);
}

ExpectFileChoice ExpectFileChoice::cancel()
{
    return ExpectFileChoice(wxString(), wxID_CANCEL);
}

ExpectFileChoice ExpectFileChoice::afterChoosing(std::function<void()> todo) const
{
    ExpectFileChoice choice(*this);
    choice.action = std::move(todo);
    return choice;
}

int ExpectFileChoice::OnInvoked(wxFileDialog* fileDialog) const
{
    if (answer != wxID_OK)
        return answer;
    fileDialog->SetPath(path);
    // GTK's chooser selects the file only once it has read the folder,
    // which happens in the main loop; a user would see it selected before
    // pressing OK. The bound is for a chooser that never takes the path,
    // far beyond what a machine busy with other work needs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (fileDialog->GetPath() != path && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(fileDialog->GetPath(), path) << "the file dialog did not take the path";
    if (action)
        action();
    return answer;
}

ExpectMessage::ExpectMessage(long icon, std::vector<wxString> parts, wxString caption)
    : icon(icon), parts(std::move(parts)), caption(std::move(caption))
{}

ExpectMessage ExpectMessage::whileShown(std::function<void()> todo) const
{
    ExpectMessage box(*this);
    box.action = std::move(todo);
    return box;
}

int ExpectMessage::OnInvoked(wxMessageDialog* box) const
{
    // Runs before the checks, while the program still waits for the box's answer.
    if (action)
        action();
    const wxString text = box->GetMessage();
    EXPECT_EQ(box->GetMessageDialogStyle() & wxICON_MASK, icon) << "box: " << text;
    if (!caption.empty()) {
        EXPECT_EQ(box->GetCaption(), caption) << "box: " << text;
    }
    if (parts.empty()) {
        EXPECT_TRUE(text.empty()) << "box: " << text;
    }
    for (const wxString& part : parts)
        EXPECT_NE(text.find(part), wxString::npos) << "\"" << part << "\" missing in: " << text;
    return wxID_OK;
}

std::vector<ExpectMessage> runBoxes()
{
    const ExpectMessage working(wxICON_INFORMATION, {"I'm working"}, "Message");
    const ExpectMessage empty(wxICON_INFORMATION, {}, "Message");
    // The order counts: the hook matches boxes one after another.
    return {working, empty, empty, empty, working};
}

ExpectMessage errorNaming(std::vector<wxString> parts)
{
    return ExpectMessage(wxICON_ERROR, std::move(parts));
}

} // namespace apptest
