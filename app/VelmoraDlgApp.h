// VelmoraDlgApp: the application object. Puts the user's locale in force
// and opens the one dialog, which lives until the user closes it.
#ifndef VELMORA_APP_VELMORADLGAPP_H
#define VELMORA_APP_VELMORADLGAPP_H

#include <wx/app.h>

class VelmoraDlgApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
};

#endif
