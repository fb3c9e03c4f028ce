// generateRaster: turns two corners and a cell size (one along x and one
// along y for cells that are not square) into the grid's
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
    // Cells that need not be square: `width` apart along x, `height` along y.
    void setDist(double width, double height);

    // Limits the nodes to a window of the raster: columns column ..
    // column + columns - 1 and rows row .. row + rows - 1, row 0 the
    // southern one. The nodes keep the coordinates they have in the whole
    // raster. Set before setDimensions, which refuses a window that does
    // not lie inside the raster and returns the window's node count.
    void setWindow(int32_t column, int32_t row, int32_t columns, int32_t rows);

    // Orders the corners, computes nx and ny and writes the cell size into
    // cellSizeOut. Returns the number of nodes, or 0 when the raster is
    // refused (see isUsable/getRefusal): no nodes, a cell size that is not a
    // positive finite number, non-finite corners or an extent between them
    // beyond the range of double, more nodes than a 32-bit count holds, or
    // a cell size too fine for doubles of the corners' size to place the
    // nodes to a millionth of it (or for the grid writer to count them
    // back from the first and last node).
    int32_t setDimensions(double& cellSizeOut);
    // The spacing along y (the cell size unless setDist was given two).
    double getCellHeight() const { return cellHeight; }

    // Fills x and y, arrays of n doubles the caller allocated, with the
    // first n nodes (all of them when n is the count setDimensions
    // returned). Writes nothing for a refused raster.
    void getRasterPoints(double* x, double* y, int32_t n);

    // Fills x and y, arrays of rowCount * getNumberColumns() doubles the
    // caller allocated, with the nodes of rows firstRow .. firstRow +
    // rowCount - 1 of the window (row 0 its southern one), each placed as
    // in the whole raster. Rows outside the window are left out.
    void getRasterRows(int32_t firstRow, int32_t rowCount, double* x, double* y) const;
    // The node at column, row of the window, placed as in the whole raster.
    void getNode(int32_t column, int32_t row, double& x, double& y) const;

    // Nodes along x and along y of the last setDimensions, of the window
    // when one is set; 0 when refused.
    int32_t getNumberColumns() const { return nx > 0 ? windowColumns : 0; }
    int32_t getNumberRows() const { return ny > 0 ? windowRows : 0; }
    // Of the whole raster.
    int32_t getRasterColumns() const { return nx; }
    int32_t getRasterRows() const { return ny; }

    bool isUsable() const { return refusal.empty(); }
    // Why setDimensions refused the raster, in words for the user; empty
    // when it was accepted.
    const wxString& getRefusal() const { return refusal; }
    // Whether the refusal is for the size: more nodes than a count holds.
    bool refusedForSize() const { return tooManyNodes; }

private:
    double xMin;
    double yMin;
    double xMax;
    double yMax;
    double cellSize;
    double cellHeight;
    int32_t nx = 0;
    int32_t ny = 0;
    bool windowed = false;
    int32_t windowColumn = 0;
    int32_t windowRow = 0;
    int32_t windowColumns = 0;
    int32_t windowRows = 0;
    double xLL;
    double yLL;
    double xUR;
    double yUR;

    wxString refusal;
    bool tooManyNodes = false;
};

#endif
