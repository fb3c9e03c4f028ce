#include "VelmoraDlgApp.h"

#include <wx/uilocale.h>

#include "VelmoraDlg.h"
#include "common/SystemPath.h"

bool VelmoraDlgApp::OnInit()
{
    // wxGTK keeps GTK from touching the C library's locale, so without this
    // the program would run in the "C" locale. Numbers the user types and
    // reads in the dialog follow the user's locale, so every category is
    // switched to the user's default before any control exists. If that
    // locale is not installed the program carries on in the "C" locale.
    wxUILocale::UseDefault();
    // File names are taken and given back byte for byte, UTF-8 or not, as
    // the library takes them: the toolkit's own converter (set up when it
    // started) would read some bytes as other characters and write them
    // back differently, so a chosen file could not be opened or a result
    // would get another name.
    static FileNameConverter fileNames;
    wxConvFileName = &fileNames;
    // Stopped from its terminal while it writes a grid, the program leaves
    // no half-written file behind.
    velmora::removeUnfinishedResultsOnSignals();

    // Window id 1; caption, resize border, system menu, minimise and close
    // boxes but no maximise box, and no parent (0x20001C60).
    constexpr long dialogStyle =
        wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxDIALOG_NO_PARENT | wxMINIMIZE_BOX | wxCLOSE_BOX;
    auto* dialog = new VelmoraDlg(nullptr, 1, wxT("Velmora"), wxDefaultPosition, wxDefaultSize, dialogStyle);
    SetTopWindow(dialog);
    dialog->Show(true);
    return true;
}

int VelmoraDlgApp::OnExit()
{
    return 0;
}
