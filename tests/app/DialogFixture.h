// Opens the dialog the way the program does (through the application's
// OnInit) and makes sure it is gone after each test.
#ifndef VELMORA_TESTS_APP_DIALOGFIXTURE_H
#define VELMORA_TESTS_APP_DIALOGFIXTURE_H

#include <ostream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "VelmoraDlg.h"

// Readable failure messages for positions and sizes.
inline void PrintTo(const wxPoint& point, std::ostream* out)
{
    *out << "(" << point.x << ", " << point.y << ")";
}

inline void PrintTo(const wxSize& size, std::ostream* out)
{
    *out << size.x << " x " << size.y;
}

class DialogFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wxTheApp->OnInit());
        dialog = dynamic_cast<VelmoraDlg*>(wxTheApp->GetTopWindow());
        ASSERT_NE(dialog, nullptr) << "OnInit made no VelmoraDlg the top window";
    }

    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        flushPendingDeletes();
    }

    // Top-level windows are deleted when the application next goes idle.
    static void flushPendingDeletes() { wxTheApp->ProcessIdle(); }

    // Finds a child control by id and checks its kind.
    template <typename Control> Control* control(wxWindowID id) const
    {
        return dynamic_cast<Control*>(dialog->FindWindow(id));
    }

    wxWeakRef<VelmoraDlg> dialog;
};

#endif
