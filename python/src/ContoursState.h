// SPDX-License-Identifier: MIT
//
// The pickled form of a velmora::Contours value: everything the grid of
// it depends on (extent, contour interval, segment table, coordinate
// system), so that a value rebuilt from it in another process gives the
// very same heights, whatever file or lines it came from.
#ifndef VELMORA_PYTHON_CONTOURSSTATE_H
#define VELMORA_PYTHON_CONTOURSSTATE_H

#include <pybind11/pybind11.h>

#include "velmora/Contours.h"

namespace velmora::python
{

// A tuple of plain Python values and NumPy arrays; the arrays are copies.
pybind11::tuple contoursState(const Contours& contours);

// The value back from contoursState's tuple; ValueError for anything else.
Contours contoursFromState(const pybind11::tuple& state);

} // namespace velmora::python

#endif
