// Program entry: the toolkit creates the application object, runs its
// OnInit, the main loop and OnExit.
#include "VelmoraDlgApp.h"

wxIMPLEMENT_APP(VelmoraDlgApp);
