// GridSinkPair: hands every block of rows to two sinks, the grid file and
// a second product of the same grid (the preview picture). The first one
// is committed first, so that a failing second one never keeps the grid
// from being written.
#ifndef VELMORA_SINKS_GRIDSINKPAIR_H
#define VELMORA_SINKS_GRIDSINKPAIR_H

#include <memory>
#include <utility>

#include "sinks/GridSink.h"

class GridSinkPair : public GridSink
{
public:
    GridSinkPair(std::unique_ptr<GridSink> first, std::unique_ptr<GridSink> second)
        : first(std::move(first)), second(std::move(second))
    {}

    bool open(const Shape& shape) override
    {
        return check(first->open(shape), *first) && check(second->open(shape), *second);
    }
    bool writeRows(int32_t firstRow, int32_t rowCount, const double* heights) override
    {
        return check(first->writeRows(firstRow, rowCount, heights), *first) &&
               check(second->writeRows(firstRow, rowCount, heights), *second);
    }
    bool commit() override
    {
        committedFirst = check(first->commit(), *first);
        return committedFirst && check(second->commit(), *second);
    }
    wxString error() const override { return failed ? failed->error() : wxString(); }
    void shareWork(Parallel parallel) override
    {
        first->shareWork(parallel);
        second->shareWork(std::move(parallel));
    }
    // Whether the first sink was committed: when commit() fails after
    // that, only the second one is missing.
    bool firstCommitted() const { return committedFirst; }

private:
    bool check(bool succeeded, const GridSink& sink)
    {
        if (!succeeded)
            failed = &sink;
        return succeeded;
    }

    std::unique_ptr<GridSink> first;
    std::unique_ptr<GridSink> second;
    const GridSink* failed = nullptr;
    bool committedFirst = false;
};

#endif
