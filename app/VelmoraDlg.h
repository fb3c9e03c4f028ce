// VelmoraDlg: the program's one window. Holds the controls at fixed pixel
// positions and everything that passes from the input selection to a run:
// the two paths, the extent of the lines, the contour interval, the segment
// table and the grid nodes of the last run.
#ifndef VELMORA_APP_VELMORADLG_H
#define VELMORA_APP_VELMORADLG_H

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/string.h>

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
    int32_t nSegments = 0;
    int32_t nRasterPoints = 0;
    // Extent of the contour points of the chosen file.
    double maxX = 0.0;
    double maxY = 0.0;
    double minX = 0.0;
    double minY = 0.0;
    double altiDistance = 0.0;
    // Grid spacing of the last run.
    double cellSize = 0.0;

    // Segment table of the chosen file, nSegments rows; empty until a file
    // has been chosen.
    std::vector<int32_t> segHeightIndex;
    std::vector<double> segHeight;
    std::vector<double> segX1;
    std::vector<double> segY1;
    std::vector<double> segX2;
    std::vector<double> segY2;

    // Grid nodes of the last run, nRasterPoints each.
    std::vector<double> rasterX;
    std::vector<double> rasterY;

    // The last path confirmed in each file dialog. A cancelled dialog
    // re-uses it, whatever the user had clicked on before cancelling.
    wxString confirmedInputPath;
    wxString confirmedResultPath;

    // Forgets the file read before: empty segment table, zero extent and
    // contour interval, placeholder labels.
    void forgetInput();
    void showExtent();
    // Reads the five raster fields; false after an error message.
    bool readRasterFields(double& xLL, double& yLL, double& xUR, double& yUR, double& width);
    // Checks the result path before the long computation; false after an
    // error message.
    bool checkResultFileName();
    // Interpolates the grid nodes and writes the grid file.
    void interpolateAndWrite();

    wxDECLARE_EVENT_TABLE();
};

#endif
