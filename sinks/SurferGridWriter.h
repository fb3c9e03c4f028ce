// SurferGridWriter: writes a Surfer ASCII grid ("DSAA") row block by row
// block, south first, as the rows are computed. The header needs the range
// of the heights, which is known only after the last row, so the rows
// wait in an unnamed file beside the result; commit() then writes the
// header and the rows into the result, which replaces an existing file
// only when complete. Every Surfer grid is written here, also the one the
// interpolator writes of its own heights.
#ifndef VELMORA_SINKS_SURFERGRIDWRITER_H
#define VELMORA_SINKS_SURFERGRIDWRITER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include <wx/string.h>

#include "sinks/GridSink.h"
#include "sinks/HeightRange.h"

class SurferGridWriter : public GridSink
{
public:
    explicit SurferGridWriter(wxString path);
    ~SurferGridWriter() override;
    SurferGridWriter(const SurferGridWriter&) = delete;
    SurferGridWriter& operator=(const SurferGridWriter&) = delete;

    bool open(const Shape& shape) override;
    // The rows must come in order, each block after the one before.
    bool writeRows(int32_t firstRow, int32_t rowCount, const double* heights) override;
    bool commit() override;
    wxString error() const override { return reason; }
    // The text of a block's rows is formatted in pieces of rows side by
    // side, and written in order.
    void shareWork(Parallel shared) override { parallel = std::move(shared); }

    // The text of the grid file: heights as "%g" (blank nodes as Surfer's blanking value), corners as
    // "%.15g", all in the C locale.
    static std::string header(int32_t columns, int32_t rows, double xFirst, double xLast, double yFirst,
                              double yLast, double zLow, double zHigh);
    static void appendRow(std::string& text, const double* heights, int32_t columns);

private:
    bool fail(int error);
    bool writeText(const std::string& text);

    Parallel parallel;

    wxString path;
    std::FILE* rows = nullptr; // the rows written so far, in an unnamed file
    Shape shape;
    int32_t writtenRows = 0;
    HeightRange range;
    wxString reason;
};

#endif
