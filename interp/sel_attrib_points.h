// sel_attrib_points: the ring interpolator. For every grid node it ranks the
// contour segments by the distance of their nearer end point, keeps the 250
// nearest, searches outwards in rings for the first contour and for the
// first contour of another height, and interpolates (or extrapolates) the
// node's height between the two by their ring numbers. Then it writes the
// grid as a Surfer ASCII grid ("DSAA").
//
// The contract every shortcut here keeps: the heights and the diagnostic
// lines are bit for bit those of the plain node-by-node procedure (rank all
// segments, keep the 250 nearest, test every ring against every candidate).
// The ring-cut, crossing and weighting formulas are evaluated in exactly
// their written form: no contraction into fused multiply-adds (the build
// passes -ffp-contract=off), no reassociation, no approximate reciprocals.
// State carried from one square of nodes to the next (gathered segments,
// the ring that decided the square before) may change the speed, never a
// result, whatever order the threads take the squares in.
//
// Calling order: setRaster, setLineSegments, setBuffer, select_and_set,
// setOutFileName, getRaster.
#ifndef VELMORA_INTERP_SEL_ATTRIB_POINTS_H
#define VELMORA_INTERP_SEL_ATTRIB_POINTS_H

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "interp/Method.h"
#include "interp/ring/Options.h"
#include "sinks/GridSink.h"

class SearchContext;
class WorkerPool;

class sel_attrib_points
{
public:
    sel_attrib_points();

    // Copies n node coordinates; the caller keeps its arrays.
    void setRaster(const double* x, const double* y, int32_t n);
    // Copies the segment table (n rows); the caller keeps its arrays.
    void setLineSegments(int32_t n, const int32_t* heightIndex, const double* height, const double* x1,
                         const double* y1, const double* x2, const double* y2, double altiDistance);
    // Which nodes to search, one value per node of setRaster (0: not
    // searched); copied. A node left out gets no height, the state
    // notSearchedState and no diagnostic line. Empty (the default): every
    // node. The nodes stay where they are, so the squares of neighbouring
    // nodes the search shares its work in stay squares.
    void setSearchedNodes(std::vector<uint8_t> searched);
    static constexpr int8_t notSearchedState = 6;
    // Keeps half the cell size as the ring step.
    // The ring step follows from the cell: SearchContext::ringStep. A
    // cellHeight of 0 is cellSize (square cells).
    void setBuffer(double cellSize, double cellHeight = 0.0);
    // A node whose first contour lies farther than `distance` (its ring
    // times the ring step) or whose second lies farther than 1.5 times it
    // gets no height; its diagnostic line keeps the rings. Infinity (the
    // default) or not a number: no limit.
    void setMaxDistance(double distance);
    // The most threads select_and_set runs at once; 0 (the default): one
    // per core of the machine. Small grids use fewer either way.
    void setThreads(int32_t threads);
    // The method that interpolates the nodes: the rings (the default) or
    // exact distances (interp/DistanceSearch.h), whose diagnostic lines
    // carry the two distances in place of the ring numbers.
    void setMethod(InterpolationMethod method);
    // What the ring search may leave out, for tests (default: nothing).
    // Changes the speed only.
    void setSearchOptions(const ring::Options& options);
    // The job's segment table, index and shared search parts, in place of
    // the ones select_and_set would build from this object's copy of the
    // table. Used only while it serves the ring step and largest distance
    // set here, with the default search options.
    void setSearchContext(std::shared_ptr<const SearchContext> context);
    // The job's threads, in place of ones started for each select_and_set;
    // not owned. nullptr: threads of its own.
    void setWorkerPool(WorkerPool* pool);
    // The threads select_and_set works on for this many nodes with at most
    // threadLimit of them (0: one per core): one for small grids, where
    // starting threads would cost more than it saves.
    static int32_t threadsFor(int32_t nodes, int32_t threadLimit);

    void sortHeight();
    // Sorts dist[lo..hi] ascending in place, moving index[] in step.
    void quicksort_distances(double* dist, int32_t* index, int32_t lo, int32_t hi);

    // Computes rasterZ: a height for every node that two contours bracket,
    // NaN for every other node. Writes one diagnostic line per node. A node
    // that its 250 nearest segments leave open is searched once more with
    // every segment as a candidate, with rings that go on past 200 and 300
    // as far as a segment lies (or the largest distance allows); its line
    // keeps state 0 or 1.
    void select_and_set();

    // Replaces the node heights with n given ones (NaN = no height), for
    // writing heights computed elsewhere; nodes beyond n get none.
    void setRasterZ(const double* z, int32_t n);

    void setOutFileName(wxString path);
    // Writes the grid file through the Surfer grid sink, which replaces an
    // existing file only with a complete grid. The grid's columns and rows
    // are counted back from the first and the last node and the cell size.
    // Returns false and leaves the reason in getWriteError() on any failure.
    bool getRaster();
    const wxString& getWriteError() const { return writeError; }

    // Called three times at the start of select_and_set; the dialog shows a
    // message box from it. Nothing is called when no hook is set.
    void setNotifyHook(std::function<void()> hook);
    // Called after each node with the number of nodes done so far.
    void setProgressHook(std::function<void(int32_t nodesDone)> hook);
    // Asked after each round of nodes (some thousands), once their lines
    // and progress calls are out; true ends select_and_set there, leaving
    // every node after them blank (and in state 0), also those that other
    // threads had already worked out.
    void setStopCheck(std::function<bool()> check);
    // Where the diagnostic lines go: standard output by default, nowhere
    // for nullptr. The stream is not owned.
    void setDiagnosticStream(std::ostream* stream);
    // The system's error code of the first failed diagnostic line of the
    // last select_and_set, after which no more lines were written; 0 when
    // every line went out.
    int getDiagnosticsError() const { return diagnosticsError; }

    // Results of the last select_and_set, for summaries.
    int32_t getNumberRasterPoints() const { return nRasterPoints; }
    const std::vector<double>& getRasterZ() const { return rasterZ; }
    // How each node got its height: the state of its diagnostic line (0 to
    // 3), or 4 and 5 for a node in state 0 or 1 that the wider search over
    // every segment completed, notSearchedState for a node left out. A node beyond the largest distance keeps
    // the state of its line (never 4 or 5) and has no height.
    const std::vector<int8_t>& getRasterStates() const { return rasterState; }
    // Nodes that got a height (states 2 and 3, and the completed ones).
    int32_t countHeightNodes() const;
    // Nodes that the 250 nearest segments left open (state 0 or 1) and the
    // wider search over every segment gave a second contour and a height.
    int32_t countCompletedNodes() const { return completedNodes; }
    // How many nodes each source of the ring search decided in the last
    // select_and_set (see interp/ring/README.md), over all threads; after
    // a stop, nodes worked out beyond it count too.
    const ring::SourceCounts& getSourceCounts() const { return sourceCounts; }

private:
    class NodeTiles;
    struct BlockOutput;

    int32_t workerThreads() const;
    template <class Search>
    void searchNodes(const typename Search::Shared& shared, WorkerPool& pool, int32_t threads);
    template <class Search>
    void searchAllNodes(std::deque<Search>& searches, WorkerPool& pool, int32_t threads);
    template <class Search>
    void searchSquare(Search& search, std::vector<int32_t>& nodes, const NodeTiles& tiles, int32_t tile,
                      BlockOutput& output);

    bool findGridShape(GridSink::Shape& shape);
    void leaveOut(std::vector<int32_t>& nodes, const BlockOutput& output);
    void writeDiagnosticLine(const std::string& line);

    int32_t nSegments = 0;
    double altiDistance = 0.0;
    std::vector<double> segX1;
    std::vector<double> segY1;
    std::vector<double> segX2;
    std::vector<double> segY2;
    std::vector<double> segHeight;
    std::vector<int32_t> segHeightIndex;
    int32_t nRasterPoints = 0;
    std::vector<double> rasterX;
    std::vector<double> rasterY;
    std::vector<double> rasterZ;
    std::vector<int8_t> rasterState;
    std::vector<uint8_t> searchedNodes;
    int32_t completedNodes = 0;
    InterpolationMethod method = InterpolationMethod::rings;
    ring::Options searchOptions;
    ring::SourceCounts sourceCounts;
    double buffer = 0.0;
    double cellWidth = 0.0;  // the node spacing along x
    double cellHeight = 0.0; // along y
    double maxDistance;
    int32_t threadLimit = 0;
    std::shared_ptr<const SearchContext> searchContext;
    WorkerPool* workerPool = nullptr;
    wxString outFileName;

    wxString writeError;
    std::function<void()> notifyHook;
    std::function<void(int32_t)> progressHook;
    std::function<bool()> stopCheck;
    std::ostream* diagnostics;
    int diagnosticsError = 0;
};

#endif
