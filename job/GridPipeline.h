// GridPipeline: one run of the interpolation over a raster. It lays the
// raster out once, then makes its nodes a block of rows at a time,
// interpolates each block and hands its heights to a sink, which writes
// the grid as it comes; the sink is committed after the last block. Every
// node is placed as in the whole raster, so the file and the diagnostic
// lines are those of a run over the whole raster at once, whatever the
// block size and whether a window is run.
//
// The segment table is read during the run only; the caller keeps it.
#ifndef VELMORA_JOB_GRIDPIPELINE_H
#define VELMORA_JOB_GRIDPIPELINE_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "interp/Method.h"
#include "interp/SegmentTable.h"
#include "raster/generateRaster.h"
#include "sinks/GridSink.h"
#include "sinks/HeightRange.h"
#include "velmora/Raster.h"

class NodeBoundary;
class SearchContext;
class sel_attrib_points;
class WorkerPool;

class GridPipeline
{
public:
    enum class RunStatus
    {
        written,    // every block went to the sink and the sink was committed
        notWritten, // the sink failed; see the message
        cancelled   // the progress hook asked to stop; the sink was not committed
    };

    struct RunReport
    {
        RunStatus status = RunStatus::notWritten;
        wxString message;
        // Set when the diagnostic stream failed: the lines stopped there,
        // and the run went on without them.
        wxString diagnosticsProblem;
    };

    // Called between the steps of a run; every one may be left empty.
    struct Hooks
    {
        std::function<void()> beforeInterpolation;
        // Called three times as the interpolation starts.
        std::function<void()> notify;
        // Nodes done so far, in node order; false stops the run.
        std::function<bool(int64_t nodesDone)> progress;
        std::function<void()> beforeWriting;
        // The node states of each block of rows, as the interpolator gives
        // them (sel_attrib_points::getRasterStates), rows * columns values.
        std::function<void(int32_t firstRow, int32_t rows, const int8_t* states)> states;
        // Receives one line per node; nullptr for none. Not owned.
        std::ostream* diagnostics = nullptr;
    };

    // What the nodes of the last run got.
    struct Summary
    {
        int64_t nodes = 0;
        int64_t completed = 0; // by the search over every segment
        int64_t outside = 0;   // outside the boundary, neither searched nor given a height
        HeightRange heights;
    };

    // How far and on how many threads the nodes are searched.
    struct Search
    {
        // A node whose first contour lies farther than this, or whose
        // second lies farther than 1.5 times it, stays blank; infinity:
        // the search reaches as far as the contours do.
        double maxDistance = std::numeric_limits<double>::infinity();
        // Threads at most; 0: one per core.
        int32_t threads = 0;
        InterpolationMethod method = InterpolationMethod::rings;
    };

    GridPipeline(const SegmentTable& segments, double altiDistance);
    ~GridPipeline();
    GridPipeline(const GridPipeline&) = delete;
    GridPipeline& operator=(const GridPipeline&) = delete;

    // Nodes made, interpolated and written at a time; 0 (the default)
    // makes the whole raster at once.
    void setNodesPerBlock(int64_t nodes) { nodesPerBlock = nodes; }
    // Refuses a largest distance that is not a positive number and a
    // negative thread count, with the reason in refusal.
    bool setSearch(const Search& limits, wxString& refusal);

    // Lays the raster (its window) out. Refuses what cannot be computed
    // and a block of nodes that does not fit the machine's memory, with
    // the reason in refusal.
    bool layOut(const velmora::RasterRequest& request, wxString& refusal);
    // Whether layOut refused the raster for its size: more nodes than a
    // count or the machine's memory holds.
    bool refusedForSize() const { return tooManyNodes; }
    // The nodes of the raster laid out last.
    const GridSink::Shape& getShape() const { return shape; }
    // The radius step of the rings for the raster laid out last: half its
    // cell's smaller side.
    double ringStep() const;
    // Where node (column, row) of the raster (its window) laid out last lies.
    void nodeAt(int32_t column, int32_t row, double& x, double& y) const
    {
        raster.getNode(column, row, x, y);
    }
    int64_t getNumberNodes() const { return int64_t(shape.columns) * shape.rows; }

    // The search context to use (segments, index and what the search works
    // out from them once), for a caller that keeps one for several runs;
    // used while it serves the run's cell size and largest distance, else a
    // context is made for the run. Without one, each run makes its own.
    void setSearchContext(std::shared_ptr<const SearchContext> shared) { context = std::move(shared); }

    // The polygons the nodes are cut to: the nodes outside are not
    // searched, get no height and no diagnostic line, and their state is
    // velmora::outsideBoundaryState. Empty (the default): no boundary.
    void setBoundary(const std::vector<velmora::Polygon>& polygons);

    // Interpolates the raster laid out last into the sink.
    RunReport run(GridSink& sink, const Hooks& hooks);
    const Summary& getSummary() const { return summary; }

    // Bytes a block needs for each of its nodes: the node arrays, the
    // interpolator's copies of them and its heights, and a margin.
    static constexpr double bytesPerNode = 6 * sizeof(double);
    // Whether a block of this many nodes fits the machine's memory; layOut
    // refuses one that does not. A block that cannot fit is refused before
    // anything is allocated: on Linux a large allocation may succeed and
    // the process be killed later, when the memory is touched. Physical
    // memory is the measure, so that the same job is refused or accepted
    // every time, however busy the machine.
    static bool blockFitsInMemory(int64_t nodes);

private:
    int32_t rowsPerBlock() const;
    void prepareSearch();
    bool interpolateBlock(int32_t firstRow, int32_t rows, GridSink& sink, const Hooks& hooks,
                          RunReport& report);
    void setUp(sel_attrib_points& interpolator, const Hooks& hooks);
    int32_t markInside(const std::vector<double>& x, const std::vector<double>& y,
                       std::vector<uint8_t>& inside) const;

    const SegmentTable& segments;
    double altiDistance;
    int64_t nodesPerBlock = 0;
    Search search;
    generateRaster raster;
    GridSink::Shape shape;
    Summary summary;
    bool stopped = false;
    bool tooManyNodes = false;
    std::ostream* diagnostics = nullptr;
    std::shared_ptr<const SearchContext> context;
    std::unique_ptr<WorkerPool> pool;
    int32_t threads = 1; // of the run
    std::unique_ptr<const NodeBoundary> boundary;
    bool notified = false;
};

#endif
