// PreviewSink: the rows of a grid kept until the grid is complete, then
// drawn as a preview picture (PreviewPicture). The picture needs the whole
// grid at once: eight bytes a node.
#ifndef VELMORA_GIS_PREVIEWSINK_H
#define VELMORA_GIS_PREVIEWSINK_H

#include <vector>

#include "sinks/GridSink.h"

class PreviewSink : public GridSink
{
public:
    explicit PreviewSink(wxString path);

    bool open(const Shape& shape) override;
    bool writeRows(int32_t firstRow, int32_t rowCount, const double* heights) override;
    bool commit() override;
    wxString error() const override { return reason; }

private:
    wxString path;
    Shape shape;
    std::vector<double> heights;
    wxString reason;
};

#endif
