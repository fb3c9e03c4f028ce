// Start-up and shut-down: the user's locale and the file-name converter are
// in force once the dialog is up, and closing the dialog ends the program without a question.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string>

#include <gtest/gtest.h>
#include <wx/strconv.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include "DialogFixture.h"
#include "common/SystemPath.h"

namespace {
// The decimal separator of the locale the user's environment asks for,
// looked up without touching the process's own locale.
std::string usersDecimalSeparator()
{
    locale_t users = newlocale(LC_ALL_MASK, "", locale_t(0));
    if (users == locale_t(0))
        return "."; // not installed: the program keeps the "C" locale
    std::string separator = nl_langinfo_l(RADIXCHAR, users);
    freelocale(users);
    return separator;
}

std::string formatWithC(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
} // namespace

using StartUp = DialogFixture;

// Names the toolkit converts itself (a file dialog's) reach the library
// byte for byte: the toolkit's own converter reads the old five and six
// byte forms of UTF-8, and four-byte ones beyond U+10FFFF, as characters
// that no file name of the library's has.
TEST_F(StartUp, FileNamesFromTheToolkitReachTheLibraryByteForByte)
{
    const std::string names[] = {"h\xc3\xbcgel",         "h\xfe\x80\x80l",       "\x80\xe2\x82",
                                 "\xc0\xaf\xed\xa0\x80", "\xf8\x88\x80\x80\x80", "\xfc\x84\x80\x80\x80\x80",
                                 "\xf4\x90\x80\x80",     "\xf4\x80\x83\xbe"};
    for (const std::string& bytes : names) {
        const wxString name(bytes.data(), *wxConvFileName, bytes.size());
        EXPECT_EQ(systemPath(name), bytes);
        const wxCharBuffer back = name.mb_str(*wxConvFileName);
        EXPECT_EQ(std::string(back.data(), back.length()), bytes);
    }
}

TEST_F(StartUp, NumbersFollowTheUsersLocaleOnceTheDialogIsUp)
{
    const std::string separator = usersDecimalSeparator();
    // The German run sets this, so that a locale that failed to build is
    // reported instead of quietly testing the "C" locale.
    if (const char* expected = std::getenv("VELMORA_EXPECTED_DECIMAL_SEPARATOR")) {
        ASSERT_EQ(separator, expected);
    }

    // Let the main loop run once, so that anything the toolkit does to the
    // locale after start-up has happened.
    wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    wxTheApp->OnRun();

    EXPECT_EQ(formatWithC(1.5), "1" + separator + "5");
    wxString shown;
    shown << 1.5;
    EXPECT_EQ(shown.ToStdString(), "1" + separator + "5");
    double typed = 0.0;
    EXPECT_TRUE(wxString("2" + separator + "25").ToDouble(&typed));
    EXPECT_EQ(typed, 2.25);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), std::setlocale(LC_CTYPE, nullptr));
}

TEST_F(StartUp, ClosingDestroysTheDialogWithoutAQuestion)
{
    // Any modal box shown while the hook exists fails the test.
    wxTestingModalHook noModalBoxes;
    EXPECT_TRUE(dialog->Close()) << "the close request was vetoed";
    flushPendingDeletes();
    EXPECT_FALSE(dialog) << "the dialog still exists after closing";
}

TEST_F(StartUp, ClosingTheDialogEndsTheMainLoop)
{
    bool timedOut = false;
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&timedOut](wxTimerEvent&) {
        timedOut = true;
        wxTheApp->ExitMainLoop();
    });
    guard.StartOnce(5000);

    VelmoraDlg* toClose = dialog;
    wxTheApp->CallAfter([toClose] { toClose->Close(); });
    wxTheApp->OnRun();

    EXPECT_FALSE(timedOut) << "the main loop went on after the dialog was closed";
    flushPendingDeletes();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(wxTheApp->OnExit(), 0);
}
