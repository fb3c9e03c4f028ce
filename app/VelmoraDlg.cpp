#include "VelmoraDlg.h"

#include <cerrno>
#include <cmath>
#include <cwchar>
#include <new>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "interp/sel_attrib_points.h"
#include "lines/getLines.h"
#include "raster/generateRaster.h"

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

// The placeholder of the extent labels and the initial text of both path
// fields.
const char* const noExtent = "xxxxxxx";
const char* const initialPath = "c:\\*.*";

// Bytes a run holds per grid node: the dialog's two node arrays, the
// interpolator's copies of them and its height array, and a margin for the
// interpolator's working memory.
constexpr double bytesPerNode = 6 * sizeof(double);

// Shows the file dialog; a cancelled one gives the last confirmed path
// (empty if there was none), a confirmed one becomes the new last path.
wxString choosePath(wxFileDialog& fileDialog, wxString& confirmedPath)
{
    if (fileDialog.ShowModal() == wxID_OK)
        confirmedPath = fileDialog.GetPath();
    return confirmedPath;
}

// The user's messages: modal, with the dialog as parent.
void showError(wxWindow* parent, const wxString& text)
{
    wxMessageBox(text, tr("Velmora"), wxOK | wxICON_ERROR, parent);
}

void showWarning(wxWindow* parent, const wxString& text)
{
    wxMessageBox(text, tr("Velmora"), wxOK | wxICON_WARNING, parent);
}

void showInformation(wxWindow* parent, const wxString& text)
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

// Converts the leading number of a field with the C library, which follows
// the user's locale; characters after the number are ignored. Shows an
// error naming the field when there is no number or it is out of range.
bool readNumber(wxWindow* parent, const wxString& text, const wxStaticText& caption,
                double& value)
{
    const wxWCharBuffer wide = text.wc_str();
    const wchar_t* const start = wide.data();
    wchar_t* end = nullptr;
    errno = 0;
    const double number = std::wcstod(start, &end);
    if (end == start)
    {
        showError(parent, wxString::Format(_("The field \"%s\" holds no number.\n\n"
                                             "Please type a number there, for example %s."),
                                           fieldCaption(caption), userNumber(1234.5)));
        return false;
    }
    if (errno == ERANGE || !std::isfinite(number))
    {
        showError(parent, wxString::Format(_("The number in the field \"%s\" is out of range.\n\n"
                                             "Please type a finite number there, for example %s."),
                                           fieldCaption(caption), userNumber(1234.5)));
        return false;
    }
    value = number;
    return true;
}

// Why the result path cannot take the grid, or an empty text. Checked
// before the long computation, so that the user does not wait for nothing.
wxString resultPathProblem(const wxString& path)
{
    const wxString askForFile =
        _("Please choose a result file with the folder button next to \"Result File:\" "
          "or type its path into that field.");
    if (path.empty() || path == tr(initialPath))
        return _("No result file has been chosen.") + "\n\n" + askForFile;
    if (wxFileName::DirExists(path))
        return wxString::Format(_("\"%s\" is a folder, not a file."), path) + "\n\n" + askForFile;

    const wxFileName file(path);
    const wxString folder = file.GetPath().empty() ? wxString(".") : file.GetPath();
    if (!wxFileName::DirExists(folder))
        return wxString::Format(_("The folder of \"%s\" does not exist."), path) + "\n\n"
               + askForFile;
    if (!wxFileName::IsDirWritable(folder))
        return wxString::Format(_("The folder of \"%s\" cannot be written to."), path) + "\n\n"
               + askForFile;
    if (file.FileExists() && !file.IsFileWritable())
        return wxString::Format(_("\"%s\" cannot be overwritten."), path) + "\n\n" + askForFile;
    return wxString();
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
    double xLL = 0.0;
    double yLL = 0.0;
    double xUR = 0.0;
    double yUR = 0.0;
    double width = 0.0;
    resultFileName = WxEditResultFileName->GetValue();
    if (!readRasterFields(xLL, yLL, xUR, yUR, width))
        return;

    generateRaster raster;
    raster.setXLL(xLL);
    raster.setYLL(yLL);
    raster.setXUR(xUR);
    raster.setYUR(yUR);
    raster.setDist(width);
    const int32_t nodes = raster.setDimensions(cellSize);
    if (!raster.isUsable())
    {
        showError(this, _("The raster cannot be computed.") + "\n\n" + raster.getRefusal());
        return;
    }
    if (!checkResultFileName())
        return;

    const wxMemorySize freeMemory = wxGetFreeMemory();
    const double neededBytes = double(nodes) * bytesPerNode;
    const wxString tooLarge = wxString::Format(
        _("There is not enough memory for a raster of %d grid nodes.\n\n"
          "Please make the raster smaller or the raster width larger."),
        int(nodes));
    if (freeMemory > 0 && neededBytes > freeMemory.ToDouble())
    {
        showError(this, tooLarge);
        return;
    }

    try
    {
        // The arrays of the previous run are released first, so that they
        // do not count against the new ones.
        nRasterPoints = 0;
        rasterX = {};
        rasterY = {};
        rasterX.resize(nodes);
        rasterY.resize(nodes);
        nRasterPoints = nodes;
        raster.getRasterPoints(rasterX.data(), rasterY.data(), nRasterPoints);
        interpolateAndWrite();
    }
    catch (const std::bad_alloc&)
    {
        nRasterPoints = 0;
        rasterX = {};
        rasterY = {};
        showError(this, tooLarge);
    }
}

bool VelmoraDlg::readRasterFields(double& xLL, double& yLL, double& xUR, double& yUR,
                                  double& width)
{
    const wxString xMinText = WxEditXMinRas->GetValue();
    const wxString xMaxText = WxEditXMaxRas->GetValue();
    const wxString yMinText = WxEditYMinRas->GetValue();
    const wxString yMaxText = WxEditYMaxRas->GetValue();
    const wxString widthText = WxEditRasWidth->GetValue();

    if (!readNumber(this, xMinText, *WxStaticTextXMinRas, xLL)
        || !readNumber(this, yMinText, *WxStaticTextYMinRas, yLL)
        || !readNumber(this, xMaxText, *WxStaticTextXMaxRas, xUR)
        || !readNumber(this, yMaxText, *WxStaticText4, yUR)
        || !readNumber(this, widthText, *WxStaticTextDistRas, width))
        return false;
    if (width <= 0.0)
    {
        showError(this, wxString::Format(_("The field \"%s\" must hold a number greater than "
                                           "zero: the distance between two grid nodes."),
                                         fieldCaption(*WxStaticTextDistRas)));
        return false;
    }
    return true;
}

bool VelmoraDlg::checkResultFileName()
{
    const wxString problem = resultPathProblem(resultFileName);
    if (problem.empty())
        return true;
    showError(this, problem);
    return false;
}

void VelmoraDlg::interpolateAndWrite()
{
    sel_attrib_points interpolator;
    interpolator.setRaster(rasterX.data(), rasterY.data(), nRasterPoints);
    interpolator.setLineSegments(nSegments, segHeightIndex.data(), segHeight.data(), segX1.data(),
                                 segY1.data(), segX2.data(), segY2.data(), altiDistance);
    interpolator.setBuffer(cellSize);
    interpolator.setNotifyHook([] { wxMessageBox("", wxMessageBoxCaptionStr, wxOK | wxCENTRE); });

    showWorking();
    interpolator.select_and_set();
    showWorking();

    interpolator.setOutFileName(resultFileName);
    if (!interpolator.getRaster())
    {
        showError(this, interpolator.getWriteError());
        return;
    }
    // A grid of blank nodes looks like a result; say that it is none.
    if (interpolator.countHeightNodes() == 0)
        showInformation(
            this, wxString::Format(_("The grid was written to \"%s\", but none of its %d nodes "
                                     "got a height: all of them are blank.\n\n"
                                     "Please choose a contour file, and make the raster cover "
                                     "the contour lines."),
                                   resultFileName, int(nRasterPoints)));
}

void VelmoraDlg::setInputValues()
{
    getLines lines;
    lines.setFile(inputFileName);
    lines.getLinesFromFile();
    if (lines.getReadStatus() == getLines::ReadStatus::unreadable)
    {
        // The path field already names the new file, so nothing of the
        // previous one may stay in use.
        forgetInput();
        showError(this, lines.getReadError() + "\n\n"
                            + _("Please choose a readable Atlas BNA contour file."));
        return;
    }
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    lines.findBoundaries();
    maxX = lines.getMaxX();
    maxY = lines.getMaxY();
    minX = lines.getMinX();
    minY = lines.getMinY();
    showExtent();
    lines.getNumberLines();
    altiDistance = lines.getAltiDistance();
    nSegments = lines.getNumberParts();

    // Fresh arrays: nothing of the previous table remains.
    lines.set_short_Lines(segHeightIndex, segHeight, segX1, segY1, segX2, segY2);

    if (!lines.isLayoutValid())
        showWarning(this, wxString::Format(_("\"%s\", line %d, does not follow the Atlas BNA "
                                             "layout: %s\n\n"
                                             "Only the contour points before that line are "
                                             "used. Please check the file."),
                                           inputFileName, int(lines.getLayoutErrorLine()),
                                           lines.getLayoutError()));
}

void VelmoraDlg::forgetInput()
{
    maxX = maxY = minX = minY = 0.0;
    altiDistance = 0.0;
    nSegments = 0;
    segHeightIndex.clear();
    segHeight.clear();
    segX1.clear();
    segY1.clear();
    segX2.clear();
    segY2.clear();
    for (wxStaticText* label : {WxStaticTextXMin, WxStaticTextYMin, WxStaticTextXMax, WxStaticTextYMax})
        label->SetLabel(tr(noExtent));
}

void VelmoraDlg::showExtent()
{
    WxStaticTextXMin->SetLabel(userNumber(minX));
    WxStaticTextYMin->SetLabel(userNumber(minY));
    WxStaticTextXMax->SetLabel(userNumber(maxX));
    WxStaticTextYMax->SetLabel(userNumber(maxY));
}
