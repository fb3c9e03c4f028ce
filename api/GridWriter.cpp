/*
 * Writes a grid to a file from blocks of nodes that may come in pieces and out of order. A call to
 * open() checks the layout and options and opens a sink, write() takes blocks, and commit() fills
 * what is missing and finishes the file, while abandon() drops it. Blocks of whole rows go
 * straight to the sink when it can take them; others are gathered per row in File until complete.
 * Each row reaches the sink at most once, and so a block touching a delivered row is refused.
 * Refusals come back as a Status, with the reason kept in problem.
 */
#include "velmora/GridWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <wx/intl.h>

#include "api/Leftovers.h"
#include "api/Outcomes.h"
#include "api/ResultFormat.h"
#include "common/SystemPath.h"
#include "gis/CoordinateSystem.h"
#include "gis/GdalSupport.h"

namespace velmora {

// The open file: its sink, and the rows that are not in it yet. A GDAL
// raster takes rows in any order, so a row goes to it once complete; a
// Surfer grid takes them from the south up, so complete rows wait for the
// ones below them.
struct GridWriter::File
{
    struct Row
    {
        std::vector<double> values;
        // Kept apart from the values because NaN is also a value a caller may write, so a NaN in
        // the row does not show that its node is still free.
        std::vector<bool> written;
        // Nodes written so far, blank ones included; the row is complete when this reaches
        // shape.columns.
        int32_t filled = 0;
    };

    detail::ResultFormat format;
    std::unique_ptr<GridSink> sink;
    GridSink::Shape shape;
    bool anyOrder = false;
    std::map<int32_t, Row> pending;
    std::vector<bool> delivered; // rows handed to the sink
    int32_t nextRow = 0;         // for a sink that takes rows in order

    Row& rowAt(int32_t row)
    {
        // Indexing creates the row on first use. A grid has at least one column, so empty values
        // mark a row just created, which starts out all NaN.
        Row& entry = pending[row];
        if (entry.values.empty()) {
            entry.values.assign(size_t(shape.columns), std::nan(""));
            entry.written.assign(size_t(shape.columns), false);
        }
        return entry;
    }

    bool deliver(int32_t row, int32_t rows, const double* values)
    {
        if (!sink->writeRows(row, rows, values))
            return false;
        // Marked only once the sink has accepted the rows.
        std::fill(delivered.begin() + row, delivered.begin() + row + rows, true);
        return true;
    }

    // Whether a block of whole rows, none of them begun, can go to the sink
    // as it is, without waiting.
    bool takesWholeRows(int32_t row, int32_t rows, int32_t column, int32_t columns) const
    {
        if (column != 0 || columns != shape.columns || (!anyOrder && row != nextRow))
            return false;
        // The first begun row at or above the block's first one decides. For row 4 and 3 rows, a
        // pending row 7 is no obstacle, but a pending row 6 is: its nodes must be merged and
        // checked for duplicates.
        const auto begun = pending.lower_bound(row);
        return begun == pending.end() || begun->first >= row + rows;
    }

    // Hands over the complete rows the sink can take now.
    bool flush()
    {
        if (anyOrder) {
            // Incomplete rows are stepped over and stay pending; erase() returns the next entry,
            // which keeps the loop valid.
            for (auto entry = pending.begin(); entry != pending.end();) {
                if (entry->second.filled < shape.columns)
                    ++entry;
                else if (!deliver(entry->first, 1, entry->second.values.data()))
                    return false;
                else
                    entry = pending.erase(entry);
            }
            return true;
        }
        // Stops at the first gap: with nextRow 2 and rows 2, 3 and 5 complete, rows 2 and 3 go out
        // and 5 waits for 4. The row is looked up anew each time because its entry is erased.
        for (auto entry = pending.find(nextRow);
             entry != pending.end() && entry->second.filled == shape.columns; entry = pending.find(nextRow)) {
            if (!deliver(nextRow, 1, entry->second.values.data()))
                return false;
            pending.erase(entry);
            ++nextRow;
        }
        return true;
    }

    // Every row not handed over yet, blank where nothing was written.
    bool completeRows()
    {
        const std::vector<double> blank(size_t(shape.columns), std::nan(""));
        // With a sink that takes rows in order, everything below nextRow has been delivered, so
        // the rest starts there.
        for (int32_t row = anyOrder ? 0 : nextRow; row < shape.rows; ++row) {
            if (delivered[size_t(row)])
                continue;
            const auto entry = pending.find(row);
            if (entry == pending.end() && anyOrder)
                continue; // a GDAL raster's nodes are blank until written
            // A row begun but not completed goes out as it is, since rowAt() had set its unwritten
            // nodes to NaN.
            if (!deliver(row, 1, entry == pending.end() ? blank.data() : entry->second.values.data()))
                return false;
        }
        pending.clear();
        return true;
    }
};

// These are defaulted here, after File is defined, because destroying a unique_ptr needs the
// complete type.
GridWriter::GridWriter() = default;
GridWriter::~GridWriter() = default;
GridWriter::GridWriter(GridWriter&&) noexcept = default;
GridWriter& GridWriter::operator=(GridWriter&&) noexcept = default;

bool GridWriter::isOpen() const
{
    return file != nullptr;
}

Status GridWriter::fail(Status status, const std::string& reason)
{
    problem = reason;
    return status;
}

Status GridWriter::open(const std::string& path, const RasterLayout& layout, const GridFileOptions& options)
{
    // Whatever was open is dropped first, uncommitted, so a refused open() leaves no file open,
    // not even the previous one.
    abandon();
    problem.clear();
    notes.clear();
    written = GridCounts();
    if (path.empty())
        return fail(Status::resultRefused, "no grid file was named");
    if (layout.status != Status::ok || layout.columns <= 0 || layout.rows <= 0)
        return fail(Status::rasterRefused,
                    layout.message.empty() ? std::string("the raster has no nodes") : layout.message);
    gis::registerGdalDrivers();
    wxString system;
    wxString reason;
    if (!options.coordinateSystem.empty() &&
        !CoordinateSystem::toWkt(fromSystemPath(options.coordinateSystem.c_str()), system, reason))
        return fail(Status::settingsRefused, systemText(reason));
    auto opened = std::make_unique<File>();
    if (!opened->format.choose(fromSystemPath(path.c_str()), options, system, {}, reason))
        return fail(Status::settingsRefused, systemText(reason));
    opened->shape = detail::shapeOf(layout);
    opened->sink = opened->format.makeSink();
    opened->anyOrder = !opened->format.surferGrid();
    opened->delivered.assign(size_t(layout.rows), false);
    if (!opened->sink->open(opened->shape))
        return fail(Status::resultRefused, systemText(opened->sink->error()));
    // Taken over only after the sink has opened; on the earlier returns the local pointer destroys
    // the half-prepared File.
    file = std::move(opened);
    written.nodes = layout.nodes();
    // Its own temporary file or folder exists now, so it is known for no
    // leftover.
    if (std::string removed = detail::removeLeftoversBeside({&path}); !removed.empty())
        notes.push_back(std::move(removed));
    return Status::ok;
}

Status GridWriter::write(int32_t column, int32_t row, int32_t columns, int32_t rows,
                         std::span<const double> values)
{
    if (!file)
        return fail(Status::notWritten, "no grid file is open for writing");
    const GridSink::Shape& shape = file->shape;
    // Comparing with the space left avoids the sum column + columns, which could overflow int32_t.
    // In a grid 10 columns wide, a block at column 8 may have at most 2 columns.
    if (column < 0 || row < 0 || columns < 0 || rows < 0 || columns > shape.columns - column ||
        rows > shape.rows - row)
        return fail(
            Status::rasterRefused,
            systemText(wxString::Format(_("the block of %d x %d nodes at column %d, row %d does not lie "
                                          "inside the grid of %d x %d nodes"),
                                        columns, rows, column, row, shape.columns, shape.rows)));
    // The factors are widened before multiplying: 50000 x 50000 nodes would not fit in int32_t.
    if (values.size() != size_t(columns) * size_t(rows))
        return fail(Status::rasterRefused,
                    systemText(wxString::Format(_("the block of %d x %d nodes came with %zu values"), columns,
                                                rows, values.size())));
    // Delivered rows are no longer in pending, so rowAt() would begin them afresh and the per-node
    // check below could not notice the repeat.
    for (int32_t r = 0; r < rows; ++r)
        if (file->delivered[size_t(row + r)])
            return fail(Status::rasterRefused,
                        systemText(wxString::Format(_("row %d of the grid was written already"), row + r)));
    count(values);
    if (file->takesWholeRows(row, rows, column, columns)) {
        if (!file->deliver(row, rows, values.data()))
            return fail(Status::notWritten, systemText(file->sink->error()));
        // Advanced before flush(), so that rows waiting right above the block can follow: once
        // rows 0 to 2 are in, a complete row 3 goes out in the same call.
        if (!file->anyOrder)
            file->nextRow += rows;
        return file->flush() ? Status::ok : fail(Status::notWritten, systemText(file->sink->error()));
    }
    for (int32_t r = 0; r < rows; ++r) {
        File::Row& target = file->rowAt(row + r);
        // The block is stored row after row: with 3 columns, its row 2 starts at value 6. Values
        // are copied into the pending row, so the caller's buffer is not needed after the call.
        const double* source = values.data() + size_t(r) * size_t(columns);
        for (int32_t c = 0; c < columns; ++c) {
            if (target.written[size_t(column + c)])
                return fail(Status::rasterRefused,
                            systemText(wxString::Format(_("node (%d, %d) of the grid was written already"),
                                                        column + c, row + r)));
            target.written[size_t(column + c)] = true;
            target.values[size_t(column + c)] = source[c];
        }
        target.filled += columns;
    }
    if (!file->flush())
        return fail(Status::notWritten, systemText(file->sink->error()));
    return Status::ok;
}

void GridWriter::count(std::span<const double> values)
{
    for (const double value : values)
        if (!std::isnan(value)) {
            // The first height replaces both limits, whatever they held before. The values 5, NaN,
            // 3 give lowest 3, highest 5 and withHeight 2.
            written.lowest = written.withHeight == 0 ? value : std::min(written.lowest, value);
            written.highest = written.withHeight == 0 ? value : std::max(written.highest, value);
            ++written.withHeight;
        }
}

Status GridWriter::commit()
{
    if (!file)
        return fail(Status::notWritten, "no grid file is open for writing");
    // Moving the file out closes the writer whether or not the commit succeeds, so a second
    // commit() or a later write() returns notWritten until open() is called again.
    const std::unique_ptr<File> closing = std::move(file);
    if (!closing->completeRows() || !closing->sink->commit())
        return fail(Status::notWritten, systemText(closing->sink->error()));
    problem.clear();
    return Status::ok;
}

void GridWriter::abandon()
{
    // Destroys the sink without committing it, along with the rows still pending; does nothing
    // when no file is open.
    file.reset();
}

} // namespace velmora
