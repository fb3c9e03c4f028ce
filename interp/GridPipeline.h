// GridPipeline: the one job behind the dialog and the batch tool. It reads
// a contour file into an extent and a segment table (the input selection),
// and a run turns a raster request into grid nodes, checks them and the
// result path, interpolates and writes the grid. Callers only translate the
// outcomes: message boxes in the dialog, messages and exit codes in the
// batch tool. Hooks let a caller wait or report between the steps.
#ifndef VELMORA_INTERP_GRIDPIPELINE_H
#define VELMORA_INTERP_GRIDPIPELINE_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "interp/GridSink.h"
#include "interp/SegmentTable.h"
#include "lines/ContourPoints.h"

class getLines;
class sel_attrib_points;

class GridPipeline
{
public:
    enum class InputStatus
    {
        read,              // every line followed the layout
        readWithWarning,   // read, but lines departed or features were left out; see the message
        noFile,            // no path was given: no contours
        unreadable,        // the file could not be opened or read; nothing is kept
        noPoints           // read, but not a single contour point was found
    };

    struct InputReport
    {
        InputStatus status = InputStatus::noFile;
        // The reason (unreadable, noPoints) or the warning (readWithWarning).
        wxString message;
    };

    // Corners in either order, and the spacing of the nodes. A window
    // (windowColumns > 0) limits the run to those columns and rows of the
    // raster, row 0 the southern one; its nodes, heights and diagnostic
    // lines are those of the same nodes in the whole raster.
    struct RasterRequest
    {
        double xLL = 0.0;
        double yLL = 0.0;
        double xUR = 0.0;
        double yUR = 0.0;
        double width = 0.0;
        int32_t windowColumn = 0;
        int32_t windowRow = 0;
        int32_t windowColumns = 0;
        int32_t windowRows = 0;
    };

    enum class RunStatus
    {
        written,        // the grid file was written
        rasterRefused,  // no usable raster, or too large for the memory
        resultRefused,  // the result path cannot take a grid; checked before the run
        notWritten      // interpolated, but writing the grid failed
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
    struct RunHooks
    {
        std::function<void()> beforeInterpolation;
        // Called three times as the interpolation starts.
        std::function<void()> notify;
        std::function<void(int32_t nodesDone)> progress;
        std::function<void()> beforeWriting;
        // The writer of the grid file at path; empty: the Surfer ASCII grid.
        std::function<std::unique_ptr<GridSink>(const wxString& path)> makeSink;
        // Receives one line per node; nullptr for none.
        std::ostream* diagnostics = nullptr;
    };

    // What the last written grid holds.
    struct RunSummary
    {
        int64_t nodes = 0;
        int64_t withHeight = 0;
        int64_t completed = 0; // by the search over every segment
        bool anyHeight = false;
        double lowest = 0.0;
        double highest = 0.0;
    };

    GridPipeline();
    ~GridPipeline();

    // Nodes made, interpolated and written at a time: 0 (the default) makes
    // the whole raster at once and keeps its nodes and heights for the
    // getters below; a count bounds the memory a run needs, whatever the
    // raster's size, and keeps nothing.
    void setNodesPerBlock(int64_t nodes) { nodesPerBlock = nodes; }

    // Reads an Atlas BNA file and keeps its extent, contour interval and
    // segment table in place of the previous ones. An unreadable file
    // leaves no contours; every other outcome keeps what was read.
    InputReport readContours(const wxString& path);
    // Keeps contours read from another format, derived as BNA points are.
    void useContourPoints(ContourPoints points);
    void forgetContours();

    double getMinX() const { return minX; }
    double getMinY() const { return minY; }
    double getMaxX() const { return maxX; }
    double getMaxY() const { return maxY; }
    double getAltiDistance() const { return altiDistance; }
    const SegmentTable& getSegments() const { return segments; }

    // Makes the nodes of the raster, refuses what cannot be computed or
    // written before the long work, interpolates and writes the grid.
    RunReport run(const RasterRequest& request, const wxString& resultPath, const RunHooks& hooks);

    // The last run's grid: nodes row by row from the south-west, x fastest.
    int32_t getNumberRasterPoints() const { return nRasterPoints; }
    const RunSummary& getSummary() const { return summary; }
    int32_t getNumberColumns() const { return nColumns; }
    int32_t getNumberRows() const { return nRows; }
    double getCellSize() const { return cellSize; }
    const std::vector<double>& getRasterX() const { return rasterX; }
    const std::vector<double>& getRasterY() const { return rasterY; }
    // The interpolator of the last run that got as far as interpolating,
    // with its heights (NaN for blank nodes); nullptr before.
    const sel_attrib_points* getInterpolation() const { return interpolation.get(); }

    // Bytes a run needs for each grid node: the node arrays here, the
    // interpolator's copies of them and its heights, and a margin.
    static constexpr double bytesPerNode = 6 * sizeof(double);

private:
    void takeContours(getLines& lines);
    bool checkRaster(const RasterRequest& request, RunReport& report);
    void makeNodes(const RasterRequest& request);
    void interpolateAndWrite(const wxString& resultPath, const RunHooks& hooks, RunReport& report);
    void interpolateInBlocks(const RasterRequest& request, const wxString& resultPath,
                             const RunHooks& hooks, RunReport& report);
    std::unique_ptr<sel_attrib_points> makeInterpolator(const std::vector<double>& x,
                                                        const std::vector<double>& y) const;
    void addToSummary(const sel_attrib_points& interpolator);
    bool writeThroughSink(const wxString& resultPath, const RunHooks& hooks, wxString& error);
    int32_t rowsPerBlock() const;
    void forgetNodes();

    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    double altiDistance = 0.0;
    SegmentTable segments;

    int64_t nodesPerBlock = 0;
    RunSummary summary;
    double cellSize = 0.0;
    int32_t nRasterPoints = 0;
    int32_t nColumns = 0;
    int32_t nRows = 0;
    std::vector<double> rasterX;
    std::vector<double> rasterY;
    std::unique_ptr<sel_attrib_points> interpolation;
};

#endif
