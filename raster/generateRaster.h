// generateRaster: turns two corners and a spacing into the grid's
// dimensions and the coordinates of its nodes, row by row from the
// lower-left node, x fastest. The upper and right edges are never reached.
//
// Calling order: setXLL, setYLL, setXUR, setYUR, setDist, setDimensions,
// getRasterPoints.
#ifndef VELMORA_RASTER_GENERATERASTER_H
#define VELMORA_RASTER_GENERATERASTER_H

#include <cstdint>

#include <wx/string.h>

class generateRaster
{
public:
    void setXLL(double value);
    void setYLL(double value);
    void setXUR(double value);
    void setYUR(double value);
    void setDist(double value);

    // Orders the corners, computes nx and ny and writes the spacing into
    // cellSizeOut. Returns the number of nodes, or 0 when the raster is
    // refused (see isUsable/getRefusal): no nodes, a spacing that is not a
    // positive finite number, non-finite corners or an extent between them
    // beyond the range of double, more nodes than a 32-bit count holds, or
    // a spacing too fine for doubles of the corners' size to place the
    // nodes to a millionth of it (or for the grid writer to count them
    // back from the first and last node).
    int32_t setDimensions(double& cellSizeOut);

    // Fills x and y, arrays of n doubles the caller allocated, with the
    // first n nodes (all of them when n is the count setDimensions
    // returned). Writes nothing for a refused raster.
    void getRasterPoints(double* x, double* y, int32_t n);

    // Nodes along x and along y of the last setDimensions; 0 when refused.
    int32_t getNumberColumns() const { return nx; }
    int32_t getNumberRows() const { return ny; }

    bool isUsable() const { return refusal.empty(); }
    // Why setDimensions refused the raster, in words for the user; empty
    // when it was accepted.
    const wxString& getRefusal() const { return refusal; }

private:
    double xMin;
    double yMin;
    double xMax;
    double yMax;
    double cellSize;
    int32_t nx = 0;
    int32_t ny = 0;
    double xLL;
    double yLL;
    double xUR;
    double yUR;

    wxString refusal;
};

#endif
