// SPDX-License-Identifier: MIT
//
// velmora::Status: how a call of the library ended. Every call that can
// fail returns one with a message for the user that names the file, field
// or value at fault; nothing is printed and nothing throws for bad input.
#ifndef VELMORA_STATUS_H
#define VELMORA_STATUS_H

namespace velmora {

enum class Status
{
    ok,              // done; warnings, if any, came through the message callback
    noInput,         // no contour file was named and no contours were given
    inputUnreadable, // the contour file is missing, unreadable or too large for the memory
    noContours,      // the file was read, but it holds no contour point
    settingsRefused, // an unusable coordinate system, format, data type or creation option
    rasterRefused,   // no usable raster: empty, a bad cell size, a window outside, too large
    resultRefused,   // the result path cannot take a grid (checked before the work starts)
    notWritten,      // interpolated, but writing the grid or the preview failed
    cancelled        // the progress callback asked to stop; no file was replaced
};

} // namespace velmora

#endif
