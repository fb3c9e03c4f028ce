// VelmoraDlg: the program's one window. Holds the controls at fixed pixel
// positions and everything that passes from the input selection to a run:
// the two paths and the contours of the chosen file.
#ifndef VELMORA_APP_VELMORADLG_H
#define VELMORA_APP_VELMORADLG_H

#include <memory>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/string.h>

#include "velmora/Velmora.h"

class wxBitmapButton;
class wxButton;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

class VelmoraDlg : public wxDialog
{
public:
    VelmoraDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
               const wxSize& size, long style);
    ~VelmoraDlg() override;

private:
    void CreateGUIControls();

    void OnClose(wxCloseEvent& event);
    void WxBitmapButtonOpenInputFileClick(wxCommandEvent& event);
    void WxBitmapButtonFileOpenResultClick(wxCommandEvent& event);
    void WxButtonRunClick(wxCommandEvent& event);

    // Reads the file named by inputFileName and keeps its extent, contour
    // interval and segment table.
    void setInputValues();

    // Controls and file dialogs, in creation order (which is also the
    // keyboard navigation order). The controls are the window's children
    // and go with it. wxGTK does not make a file dialog a child of its
    // parent, so the dialog owns those two itself.
    wxStaticText* WxStaticTextAtlasBNA = nullptr;
    wxStaticText* WxStaticTextESRIGRID = nullptr;
    std::unique_ptr<wxFileDialog> WxOpenFileDialogInput;
    std::unique_ptr<wxFileDialog> WxOpenFileDialogResult;
    wxBitmapButton* WxBitmapButtonFileOpenResult = nullptr;
    wxBitmapButton* WxBitmapButtonOpenInputFile = nullptr;
    wxTextCtrl* WxEditResultFileName = nullptr;
    wxTextCtrl* WxEditInputFileName = nullptr;
    wxGauge* WxGaugeCalculated = nullptr;
    wxButton* WxButtonRun = nullptr;
    wxStaticText* WxStaticTextResFile = nullptr;
    wxTextCtrl* WxEditRasWidth = nullptr;
    wxStaticText* WxStaticTextDistRas = nullptr;
    wxTextCtrl* WxEditXMaxRas = nullptr;
    wxStaticText* WxStaticTextXMaxRas = nullptr;
    wxStaticText* WxStaticTextXMax = nullptr;
    wxStaticText* WxStaticTextXMaxLine = nullptr;
    wxTextCtrl* WxEditYMaxRas = nullptr;
    wxStaticText* WxStaticText4 = nullptr;
    wxStaticText* WxStaticTextYMax = nullptr;
    wxStaticText* WxStaticTextYMaxLines = nullptr;
    wxTextCtrl* WxEditYMinRas = nullptr;
    wxStaticText* WxStaticTextYMinRas = nullptr;
    wxStaticText* WxStaticTextYMin = nullptr;
    wxStaticText* WxStaticTextYMinLine = nullptr;
    wxStaticText* WxStaticTextXMinRas = nullptr;
    wxStaticText* WxStaticTextXMin = nullptr;
    wxTextCtrl* WxEditXMinRas = nullptr;
    wxStaticText* WxStaticTextXMinLine = nullptr;
    wxStaticText* WxStaticTextOpenFile = nullptr;

    wxString inputFileName;
    wxString resultFileName;
    // The contours of the chosen file: their extent and segment table.
    velmora::Contours contours;

    // The last path confirmed in each file dialog. A cancelled dialog
    // re-uses it, whatever the user had clicked on before cancelling.
    wxString confirmedInputPath;
    wxString confirmedResultPath;

    // Shows the extent of the contours, or the placeholders when the file
    // could not be read.
    void showExtent();
    void showNoExtent();
    // Reads the five raster fields; false after an error message.
    bool readRasterFields(velmora::RasterRequest& request);
    // Tells the user how the run ended, when there is anything to tell.
    void reportRun(const velmora::GridOutcome& outcome);

    wxDECLARE_EVENT_TABLE();
};

#endif
