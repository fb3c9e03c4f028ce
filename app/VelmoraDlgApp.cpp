#include <wx/wx.h>
// Placeholder until the dialog lands.
class VelmoraDlgApp : public wxApp { public: bool OnInit() override { return false; } };
wxIMPLEMENT_APP(VelmoraDlgApp);
