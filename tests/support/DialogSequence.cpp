/*
 * Runs one contour interpolation from input file to result grid on the core classes, one call at a
 * time. getLines loads, counts and analyzes the contours and yields segments and height spacing;
 * generateRaster yields nodes and cell size; sel_attrib_points takes pointers to both sets and
 * writes the grid. The order counts: setDimensions gives the length of the node arrays, and the
 * interpolator gets its data before select_and_set.
 */
#include "DialogSequence.h"

#include <cstdint>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "interp/sel_attrib_points.h"
#include "lines/getLines.h"
#include "raster/generateRaster.h"

namespace velmora_test
{

std::string runDialogSequence(const std::filesystem::path& contours, const Raster& entered,
                              const std::filesystem::path& result)
{
    getLines lines;
    lines.setFile(wxString(contours.string()));
    lines.getLinesFromFile();
    lines.getNumberPoints_bna();
    lines.analyze_file_content_bna();
    lines.findBoundaries();
    // The values of these getters are not used here; the calls stand for steps of the sequence
    // being reproduced.
    lines.getMaxX();
    lines.getMaxY();
    lines.getMinX();
    lines.getMinY();
    lines.getNumberLines();
    const double altiDistance = lines.getAltiDistance();
    const int32_t nSegments = lines.getNumberParts();
    std::vector<int32_t> segHeightIndex;
    std::vector<double> segHeight, segX1, segY1, segX2, segY2;
    lines.set_short_Lines(segHeightIndex, segHeight, segX1, segY1, segX2, segY2);

    generateRaster raster;
    raster.setXLL(entered.xLL);
    raster.setYLL(entered.yLL);
    raster.setXUR(entered.xUR);
    raster.setYUR(entered.yUR);
    raster.setDist(entered.width);
    double cellSize = 0.0;
    const int32_t nRasterPoints = raster.setDimensions(cellSize);
    std::vector<double> rasterX(nRasterPoints), rasterY(nRasterPoints);
    raster.getRasterPoints(rasterX.data(), rasterY.data(), nRasterPoints);

    // Declared before the interpolator, as the arrays are, so it outlives the object that is
    // handed its address.
    std::ostringstream diagnostics;
    sel_attrib_points interpolator;
    interpolator.setRaster(rasterX.data(), rasterY.data(), nRasterPoints);
    interpolator.setLineSegments(nSegments, segHeightIndex.data(), segHeight.data(),
                                 segX1.data(), segY1.data(), segX2.data(), segY2.data(),
                                 altiDistance);
    interpolator.setBuffer(cellSize);
    interpolator.setDiagnosticStream(&diagnostics);
    interpolator.select_and_set();
    interpolator.setOutFileName(wxString(result.string()));
    // An EXPECT, since ASSERT macros need a function returning void; after a failed write the
    // diagnostics are still returned.
    EXPECT_TRUE(interpolator.getRaster()) << interpolator.getWriteError();
    return diagnostics.str();
}

} // namespace velmora_test
