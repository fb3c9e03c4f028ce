#include "VelmoraDlg.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "VelmoraDlg_WxBitmapButtonFileOpenResult_XPM.xpm"
#include "VelmoraDlg_WxBitmapButtonOpenInputFile_XPM.xpm"

wxBEGIN_EVENT_TABLE(VelmoraDlg, wxDialog)
    EVT_CLOSE(VelmoraDlg::OnClose)
    EVT_BUTTON(1050, VelmoraDlg::WxBitmapButtonFileOpenResultClick)
    EVT_BUTTON(1049, VelmoraDlg::WxBitmapButtonOpenInputFileClick)
    EVT_BUTTON(1045, VelmoraDlg::WxButtonRunClick)
wxEND_EVENT_TABLE()

namespace
{
// Every text of the dialog goes through the translation lookup, so that a
// catalogue could translate it; none is loaded, so the texts stay as written.
const wxString& tr(const char* text)
{
    return wxGetTranslation(text);
}

// The controls sit at fixed pixel positions; labels size themselves to
// their text.
wxStaticText* makeLabel(wxWindow* parent, wxWindowID id, const char* name, const char* text,
                        int x, int y)
{
    return new wxStaticText(parent, id, tr(text), wxPoint(x, y), wxDefaultSize, 0, tr(name));
}

// A single-line, editable text field.
wxTextCtrl* makeField(wxWindow* parent, wxWindowID id, const char* name, const char* text,
                      int x, int y, int width)
{
    return new wxTextCtrl(parent, id, tr(text), wxPoint(x, y), wxSize(width, 22), 0,
                          wxDefaultValidator, tr(name));
}

// The picture brings its own button face and light frame. GTK's themed
// button border and padding would leave only a strip about ten pixels wide
// of it visible in a 30 x 25 button, so the button is drawn without one.
wxBitmapButton* makeFolderButton(wxWindow* parent, wxWindowID id, const char* name,
                                 const char* const* picture, int x, int y)
{
    return new wxBitmapButton(parent, id, wxBitmap(picture), wxPoint(x, y), wxSize(30, 25),
                              wxBU_AUTODRAW | wxBORDER_NONE, wxDefaultValidator, tr(name));
}

std::unique_ptr<wxFileDialog> makeOpenFileDialog(wxWindow* parent)
{
    return std::make_unique<wxFileDialog>(parent, tr("Choose a file"), tr(""), tr(""), tr("*.*"),
                                          wxFD_OPEN);
}
}

VelmoraDlg::VelmoraDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    CreateGUIControls();
}

VelmoraDlg::~VelmoraDlg() = default;

void VelmoraDlg::CreateGUIControls()
{
    wxInitAllImageHandlers();

    // Creation order is the keyboard navigation order.
    WxStaticTextAtlasBNA = makeLabel(this, 1052, "WxStaticTextAtlasBNA", "(Atlas BNA)", 15, 28);
    WxStaticTextESRIGRID =
        makeLabel(this, 1051, "WxStaticTextESRIGRID", "(Surfer ASCII GRID)", 15, 350);
    WxOpenFileDialogInput = makeOpenFileDialog(this);
    WxOpenFileDialogResult = makeOpenFileDialog(this);
    WxBitmapButtonFileOpenResult = makeFolderButton(this, 1050, "WxBitmapButtonFileOpenResult",
                                                    VelmoraDlg_WxBitmapButtonFileOpenResult_XPM,
                                                    410, 330);
    WxBitmapButtonOpenInputFile = makeFolderButton(this, 1049, "WxBitmapButtonOpenInputFile",
                                                   VelmoraDlg_WxBitmapButtonOpenInputFile_XPM,
                                                   410, 12);
    WxEditResultFileName = makeField(this, 1048, "WxEditResultFileName", "c:\\*.*", 90, 330, 300);
    WxEditInputFileName = makeField(this, 1047, "WxEditInputFileName", "c:\\*.*", 90, 12, 300);

    WxGaugeCalculated = new wxGauge(this, 1046, 100, wxPoint(17, 416), wxSize(478, 28),
                                    wxGA_HORIZONTAL, wxDefaultValidator, tr("WxGaugeCalculated"));
    WxGaugeCalculated->SetRange(100);
    WxGaugeCalculated->SetValue(0);

    WxButtonRun = new wxButton(this, 1045, tr("Run"), wxPoint(183, 374), wxSize(104, 29), 0,
                               wxDefaultValidator, tr("WxButtonRun"));
    WxStaticTextResFile = makeLabel(this, 1042, "WxStaticTextResFile", "Result File:", 15, 330);

    // Raster width between the two x columns.
    WxEditRasWidth = makeField(this, 1040, "WxEditRasWidth", "", 250, 160, 60);
    WxStaticTextDistRas = makeLabel(this, 1039, "WxStaticTextDistRas", "Raster Width:", 170, 165);

    // Largest x on the right.
    WxEditXMaxRas = makeField(this, 1038, "WxEditXMaxRas", "", 350, 165, 125);
    WxStaticTextXMaxRas =
        makeLabel(this, 1037, "WxStaticTextXMaxRas", "Max. X Coord. Raster:", 350, 145);
    WxStaticTextXMax = makeLabel(this, 1036, "WxStaticTextXMax", "xxxxxxx", 350, 125);
    WxStaticTextXMaxLine =
        makeLabel(this, 1035, "WxStaticTextXMaxLine", "Max. X Coord. Lines:", 350, 110);

    // Largest y in the upper middle.
    WxEditYMaxRas = makeField(this, 1028, "WxEditYMaxRas", "", 180, 100, 125);
    WxStaticText4 = makeLabel(this, 1027, "WxStaticText4", "Max. Y Coord. Raster:", 180, 80);
    WxStaticTextYMax = makeLabel(this, 1026, "WxStaticTextYMax", "xxxxxxx", 180, 60);
    WxStaticTextYMaxLines =
        makeLabel(this, 1025, "WxStaticTextYMaxLines", "Max. Y Coord. Lines:", 180, 45);

    // Smallest y in the lower middle.
    WxEditYMinRas = makeField(this, 1018, "WxEditYMinRas", "", 180, 275, 125);
    WxStaticTextYMinRas =
        makeLabel(this, 1017, "WxStaticTextYMinRas", "Min. Y Coord. Raster:", 180, 255);
    WxStaticTextYMin = makeLabel(this, 1016, "WxStaticTextYMin", "xxxxxxx", 180, 230);
    WxStaticTextYMinLine =
        makeLabel(this, 1015, "WxStaticTextYMinLine", "Min. Y Coord. Lines:", 180, 215);

    // Smallest x on the left.
    WxStaticTextXMinRas =
        makeLabel(this, 1008, "WxStaticTextXMinRas", "Min. X Coord. Raster:", 15, 145);
    WxStaticTextXMin = makeLabel(this, 1007, "WxStaticTextXMin", "xxxxxxx", 15, 125);
    WxEditXMinRas = makeField(this, 1006, "WxEditXMinRas", "", 15, 165, 125);
    WxStaticTextXMinLine =
        makeLabel(this, 1004, "WxStaticTextXMinLine", "Min. X Coord. Lines:", 15, 110);

    WxStaticTextOpenFile = makeLabel(this, 1003, "WxStaticTextOpenFile", "Input File:", 18, 12);

    SetTitle(tr("Velmora"));
    SetIcon(wxNullIcon);
    // The position given here is overridden by centring on the screen.
    SetSize(8, 8, 529, 488, wxSIZE_AUTO);
    Center(wxBOTH);
}

void VelmoraDlg::OnClose(wxCloseEvent&)
{
    // Nothing to save or confirm: the window goes at once, and with it the
    // program, as it is the top window.
    Destroy();
}

void VelmoraDlg::WxBitmapButtonOpenInputFileClick(wxCommandEvent&)
{
}

void VelmoraDlg::WxBitmapButtonFileOpenResultClick(wxCommandEvent&)
{
}

void VelmoraDlg::WxButtonRunClick(wxCommandEvent&)
{
}

void VelmoraDlg::setInputValues()
{
}
