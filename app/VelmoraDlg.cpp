#include "VelmoraDlg.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <iostream>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/SystemPath.h"

#include "VelmoraDlg_WxBitmapButtonFileOpenResult_XPM.xpm"
#include "VelmoraDlg_WxBitmapButtonOpenInputFile_XPM.xpm"

wxBEGIN_EVENT_TABLE(VelmoraDlg, wxDialog) EVT_CLOSE(VelmoraDlg::OnClose)
    EVT_BUTTON(1050, VelmoraDlg::WxBitmapButtonFileOpenResultClick)
        EVT_BUTTON(1049, VelmoraDlg::WxBitmapButtonOpenInputFileClick)
            EVT_BUTTON(1045, VelmoraDlg::WxButtonRunClick) wxEND_EVENT_TABLE()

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
    wxStaticText* makeLabel(wxWindow * parent, wxWindowID id, const char* name, const char* text, int x,
                            int y)
    {
        return new wxStaticText(parent, id, tr(text), wxPoint(x, y), wxDefaultSize, 0, tr(name));
    }

    // A single-line, editable text field.
    wxTextCtrl* makeField(wxWindow * parent, wxWindowID id, const char* name, const char* text, int x, int y,
                          int width)
    {
        return new wxTextCtrl(parent, id, tr(text), wxPoint(x, y), wxSize(width, 22), 0, wxDefaultValidator,
                              tr(name));
    }

    // The picture brings its own button face and light frame. GTK's themed
    // button border and padding would leave only a strip about ten pixels wide
    // of it visible in a 30 x 25 button, so the button is drawn without one.
    wxBitmapButton* makeFolderButton(wxWindow * parent, wxWindowID id, const char* name,
                                     const char* const* picture, int x, int y)
    {
        return new wxBitmapButton(parent, id, wxBitmap(picture), wxPoint(x, y), wxSize(30, 25),
                                  wxBU_AUTODRAW | wxBORDER_NONE, wxDefaultValidator, tr(name));
    }

    std::unique_ptr<wxFileDialog> makeOpenFileDialog(wxWindow * parent)
    {
        return std::make_unique<wxFileDialog>(parent, tr("Choose a file"), tr(""), tr(""), tr("*.*"),
                                              wxFD_OPEN);
    }

    // The placeholder of the extent labels and the initial text of both path
    // fields.
    const char* const noExtent = "xxxxxxx";
    const char* const initialPath = "c:\\*.*";

    // Shows the file dialog; a cancelled one gives the last confirmed path
    // (empty if there was none), a confirmed one becomes the new last path.
    wxString choosePath(wxFileDialog & fileDialog, wxString & confirmedPath)
    {
        if (fileDialog.ShowModal() == wxID_OK)
            confirmedPath = fileDialog.GetPath();
        return confirmedPath;
    }

    // The user's messages: modal, with the dialog as parent.
    void showError(wxWindow * parent, const wxString& text)
    {
        wxMessageBox(text, tr("Velmora"), wxOK | wxICON_ERROR, parent);
    }

    void showWarning(wxWindow * parent, const wxString& text)
    {
        wxMessageBox(text, tr("Velmora"), wxOK | wxICON_WARNING, parent);
    }

    void showInformation(wxWindow * parent, const wxString& text)
    {
        wxMessageBox(text, tr("Velmora"), wxOK | wxICON_INFORMATION, parent);
    }

    // The box that asks the user to go on before each long step.
    void showWorking()
    {
        wxMessageBox("I'm working", wxMessageBoxCaptionStr, wxOK | wxCENTRE);
    }

    // A number formatted the way the user reads numbers: "%g" with the decimal
    // separator of the user's locale.
    wxString userNumber(double value)
    {
        wxString text;
        text << value;
        return text;
    }

    wxString fieldCaption(const wxStaticText& caption)
    {
        wxString text = caption.GetLabel();
        text.Trim();
        return text;
    }

    // The decimal separator that the C library, and so the conversion of the
    // fields, expects under the user's regional settings.
    wxString decimalSeparator()
    {
        return wxString(std::localeconv()->decimal_point);
    }

    // Converts a field with the C library, which follows the user's locale.
    // Only blanks may follow the number: "10,5" under a locale whose separator
    // is the point, or "1O" typed with a letter O, would otherwise run as 10 or
    // as 1, a raster other than the one asked for. Shows an error naming the
    // field when it holds no number, more than a number, or one out of range.
    bool readNumber(wxWindow * parent, const wxString& text, const wxStaticText& caption, double& value)
    {
        const wxWCharBuffer wide = text.wc_str();
        const wchar_t* const start = wide.data();
        wchar_t* end = nullptr;
        errno = 0;
        const double number = std::wcstod(start, &end);
        if (end == start) {
            showError(parent, wxString::Format(_("The field \"%s\" holds no number.\n\n"
                                                 "Please type a number there, for example %s."),
                                               fieldCaption(caption), userNumber(1234.5)));
            return false;
        }
        const wchar_t* rest = end;
        while (*rest != L'\0' && std::iswspace(*rest))
            ++rest;
        if (*rest != L'\0') {
            showError(parent,
                      wxString::Format(_("The field \"%s\" holds \"%s\", which is not a number.\n\n"
                                         "Please type a number there, with \"%s\" as the decimal "
                                         "separator as your regional settings expect, for example %s."),
                                       fieldCaption(caption), text, decimalSeparator(), userNumber(1234.5)));
            return false;
        }
        if (errno == ERANGE || !std::isfinite(number)) {
            showError(parent, wxString::Format(_("The number in the field \"%s\" is out of range.\n\n"
                                                 "Please type a finite number there, for example %s."),
                                               fieldCaption(caption), userNumber(1234.5)));
            return false;
        }
        value = number;
        return true;
    }

    // The advice after every refused result path.
    wxString askForResultFile()
    {
        return _("Please choose a result file with the folder button next to \"Result File:\" "
                 "or type its path into that field.");
    }
}

VelmoraDlg::VelmoraDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style)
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
    WxStaticTextESRIGRID = makeLabel(this, 1051, "WxStaticTextESRIGRID", "(Surfer ASCII GRID)", 15, 350);
    WxOpenFileDialogInput = makeOpenFileDialog(this);
    WxOpenFileDialogResult = makeOpenFileDialog(this);
    WxBitmapButtonFileOpenResult = makeFolderButton(this, 1050, "WxBitmapButtonFileOpenResult",
                                                    VelmoraDlg_WxBitmapButtonFileOpenResult_XPM, 410, 330);
    WxBitmapButtonOpenInputFile = makeFolderButton(this, 1049, "WxBitmapButtonOpenInputFile",
                                                   VelmoraDlg_WxBitmapButtonOpenInputFile_XPM, 410, 12);
    WxEditResultFileName = makeField(this, 1048, "WxEditResultFileName", "c:\\*.*", 90, 330, 300);
    WxEditInputFileName = makeField(this, 1047, "WxEditInputFileName", "c:\\*.*", 90, 12, 300);

    WxGaugeCalculated = new wxGauge(this, 1046, 100, wxPoint(17, 416), wxSize(478, 28), wxGA_HORIZONTAL,
                                    wxDefaultValidator, tr("WxGaugeCalculated"));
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
    WxStaticTextXMaxRas = makeLabel(this, 1037, "WxStaticTextXMaxRas", "Max. X Coord. Raster:", 350, 145);
    WxStaticTextXMax = makeLabel(this, 1036, "WxStaticTextXMax", "xxxxxxx", 350, 125);
    WxStaticTextXMaxLine = makeLabel(this, 1035, "WxStaticTextXMaxLine", "Max. X Coord. Lines:", 350, 110);

    // Largest y in the upper middle.
    WxEditYMaxRas = makeField(this, 1028, "WxEditYMaxRas", "", 180, 100, 125);
    WxStaticText4 = makeLabel(this, 1027, "WxStaticText4", "Max. Y Coord. Raster:", 180, 80);
    WxStaticTextYMax = makeLabel(this, 1026, "WxStaticTextYMax", "xxxxxxx", 180, 60);
    WxStaticTextYMaxLines = makeLabel(this, 1025, "WxStaticTextYMaxLines", "Max. Y Coord. Lines:", 180, 45);

    // Smallest y in the lower middle.
    WxEditYMinRas = makeField(this, 1018, "WxEditYMinRas", "", 180, 275, 125);
    WxStaticTextYMinRas = makeLabel(this, 1017, "WxStaticTextYMinRas", "Min. Y Coord. Raster:", 180, 255);
    WxStaticTextYMin = makeLabel(this, 1016, "WxStaticTextYMin", "xxxxxxx", 180, 230);
    WxStaticTextYMinLine = makeLabel(this, 1015, "WxStaticTextYMinLine", "Min. Y Coord. Lines:", 180, 215);

    // Smallest x on the left.
    WxStaticTextXMinRas = makeLabel(this, 1008, "WxStaticTextXMinRas", "Min. X Coord. Raster:", 15, 145);
    WxStaticTextXMin = makeLabel(this, 1007, "WxStaticTextXMin", "xxxxxxx", 15, 125);
    WxEditXMinRas = makeField(this, 1006, "WxEditXMinRas", "", 15, 165, 125);
    WxStaticTextXMinLine = makeLabel(this, 1004, "WxStaticTextXMinLine", "Min. X Coord. Lines:", 15, 110);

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
    inputFileName = choosePath(*WxOpenFileDialogInput, confirmedInputPath);
    WxEditInputFileName->SetValue(inputFileName);
    setInputValues();
}

void VelmoraDlg::WxBitmapButtonFileOpenResultClick(wxCommandEvent&)
{
    WxEditResultFileName->SetValue(choosePath(*WxOpenFileDialogResult, confirmedResultPath));
}

void VelmoraDlg::WxButtonRunClick(wxCommandEvent&)
{
    resultFileName = WxEditResultFileName->GetValue();
    velmora::RasterRequest request;
    if (!readRasterFields(request))
        return;
    // The path field's initial text stands for "nothing chosen yet".
    if (resultFileName == tr(initialPath)) {
        showError(this, _("No result file has been chosen.") + "\n\n" + askForResultFile());
        return;
    }

    velmora::GridSettings settings;
    settings.contours = contours;
    settings.xMin = request.xMin;
    settings.yMin = request.yMin;
    settings.xMax = request.xMax;
    settings.yMax = request.yMax;
    settings.cellSize = request.cellSize;
    settings.output = systemPath(resultFileName);
    // GeoTIFF only for .tif and .tiff; every other result is a Surfer
    // ASCII grid, as it always was. The nodes are made all at once.
    settings.rasterFormatByExtension = false;
    settings.nodesPerBlock = 0;
    settings.diagnostics = &std::cout;

    velmora::JobCallbacks callbacks;
    callbacks.message = [this](const std::string& warning) {
        showWarning(this, fromSystemPath(warning.c_str()));
    };
    callbacks.step = [](velmora::JobStep step) {
        if (step == velmora::JobStep::searchNotice)
            wxMessageBox("", wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        else
            showWorking();
    };
    reportRun(velmora::runGridJob(settings, callbacks));
}

void VelmoraDlg::reportRun(const velmora::GridOutcome& outcome)
{
    const wxString message = fromSystemPath(outcome.message.c_str());
    switch (outcome.status) {
    case velmora::Status::rasterRefused:
        showError(this, _("The raster cannot be computed.") + "\n\n" + message);
        return;
    case velmora::Status::settingsRefused:
    case velmora::Status::resultRefused:
        showError(this, message + "\n\n" + askForResultFile());
        return;
    case velmora::Status::ok:
        break;
    default:
        showError(this, message);
        return;
    }
    // A grid of blank nodes looks like a result; say that it is none.
    if (outcome.counts.withHeight == 0)
        showInformation(this, wxString::Format(_("The grid was written to \"%s\", but none of its %lld nodes "
                                                 "got a height: all of them are blank.\n\n"
                                                 "Please choose a contour file, and make the raster cover "
                                                 "the contour lines."),
                                               resultFileName, static_cast<long long>(outcome.counts.nodes)));
}

bool VelmoraDlg::readRasterFields(velmora::RasterRequest& request)
{
    const wxString xMinText = WxEditXMinRas->GetValue();
    const wxString xMaxText = WxEditXMaxRas->GetValue();
    const wxString yMinText = WxEditYMinRas->GetValue();
    const wxString yMaxText = WxEditYMaxRas->GetValue();
    const wxString widthText = WxEditRasWidth->GetValue();

    if (!readNumber(this, xMinText, *WxStaticTextXMinRas, request.xMin) ||
        !readNumber(this, yMinText, *WxStaticTextYMinRas, request.yMin) ||
        !readNumber(this, xMaxText, *WxStaticTextXMaxRas, request.xMax) ||
        !readNumber(this, yMaxText, *WxStaticText4, request.yMax) ||
        !readNumber(this, widthText, *WxStaticTextDistRas, request.cellSize))
        return false;
    if (request.cellSize <= 0.0) {
        showError(this, wxString::Format(_("The field \"%s\" must hold a number greater than "
                                           "zero: the distance between two grid nodes."),
                                         fieldCaption(*WxStaticTextDistRas)));
        return false;
    }
    return true;
}

void VelmoraDlg::setInputValues()
{
    velmora::ContoursRead read = velmora::readContours(systemPath(inputFileName));
    // The path field already names the new file, so nothing of the
    // previous one may stay in use.
    contours = std::move(read.contours);
    const wxString message = fromSystemPath(read.message.c_str());
    switch (read.status) {
    case velmora::Status::ok:
    case velmora::Status::noInput:
        showExtent();
        for (const std::string& warning : read.warnings)
            showWarning(this, fromSystemPath(warning.c_str()) + "\n\n" + _("Please check the file."));
        return;
    case velmora::Status::noContours:
        showExtent();
        showWarning(this, message + "\n\n" + _("Please choose an Atlas BNA contour file."));
        return;
    default:
        showNoExtent();
        showError(this, message + "\n\n" +
                            _("Please choose a readable contour file: Atlas BNA, or lines in a vector format "
                              "such as GeoPackage or Shapefile."));
        return;
    }
}

void VelmoraDlg::showNoExtent()
{
    for (wxStaticText* label : {WxStaticTextXMin, WxStaticTextYMin, WxStaticTextXMax, WxStaticTextYMax})
        label->SetLabel(tr(noExtent));
}

// A BNA file's extent is shown by the line store's rule (minima above 0.1,
// maxima from 0), other formats' as their points reach.
void VelmoraDlg::showExtent()
{
    const velmora::Extent extent = wxFileName(inputFileName).GetExt().IsSameAs("bna", false)
                                       ? contours.lineStoreExtent()
                                       : contours.extent();
    WxStaticTextXMin->SetLabel(userNumber(extent.xMin));
    WxStaticTextYMin->SetLabel(userNumber(extent.yMin));
    WxStaticTextXMax->SetLabel(userNumber(extent.xMax));
    WxStaticTextYMax->SetLabel(userNumber(extent.yMax));
}
