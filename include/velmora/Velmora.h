// SPDX-License-Identifier: MIT
//
// Velmora: elevation grids from contour lines. Every node of a raster is
// interpolated between the two nearest contours that rings of growing
// radius around it cut. This header brings in the whole public API:
//
//   velmora/Contours.h  reading contours, or building them from memory
//   velmora/Raster.h    laying out a raster, interpolating it into an array
//   velmora/Job.h       the whole job, from a contour file to a grid file
//   velmora/Status.h    how a call ended
//
// The heights and the diagnostic lines are bit for bit those of the plain
// node-by-node procedure, whatever the machine, the number of threads and
// the way a raster is split into blocks or windows.
#ifndef VELMORA_VELMORA_H
#define VELMORA_VELMORA_H

#include "velmora/Contours.h"
#include "velmora/GridWriter.h"
#include "velmora/Job.h"
#include "velmora/Raster.h"
#include "velmora/Status.h"

#endif
