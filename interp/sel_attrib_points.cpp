#include "interp/sel_attrib_points.h"
#include <iostream>
// Placeholder until the interpolator lands.
sel_attrib_points::sel_attrib_points() : diagnostics(&std::cout) {}
