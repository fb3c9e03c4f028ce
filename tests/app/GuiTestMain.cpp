// Test entry for the GUI suites: starts the toolkit with the program's own
// application object (without running its OnInit), turns toolkit asserts
// into test failures, runs the tests and shuts the toolkit down.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include "VelmoraDlgApp.h"

namespace {
void failOnToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assert in " << function.utf8_str() << ": "
                                          << condition.utf8_str() << " " << message.utf8_str();
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    wxApp::SetInstance(new VelmoraDlgApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The toolkit could not start (is there a display?)\n");
        return 1;
    }
    // Without this a failed assert opens a message box and blocks a
    // headless run.
    wxSetAssertHandler(failOnToolkitAssert);
    // Every test builds a dialog, and each one registers the image handlers
    // again; the toolkit's debug notes about that would drown the output.
    wxLog::SetLogLevel(wxLOG_Info);

    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
