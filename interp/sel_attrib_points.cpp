#include "interp/sel_attrib_points.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <locale>
#include <numeric>
#include <sstream>
#include <utility>

#include <wx/intl.h>

// The per-node steps below are kept deliberately plain: they define the
// results that any faster search has to reproduce bit for bit.

namespace {

constexpr int32_t maxCandidates = 250;
constexpr int32_t firstSearchRings = 200;
constexpr int32_t secondSearchRings = 300;

constexpr double noHeight = std::numeric_limits<double>::quiet_NaN();

// Surfer reads this value as "no data" in an ASCII grid.
constexpr const char* blankingValue = "1.70141e+38";

bool isInsideSegment(double t) { return 0.0 < t && t < 1.0; }

// Where the ring of radius r around P meets the line through a segment,
// as parameters t of X1 + t*dx. A ring that only touches the line, and a
// segment of length zero, do not meet it.
bool ringMeetsLine(double X1, double Y1, double X2, double Y2, double Px, double Py, double r,
                   double& tLow, double& tHigh)
{
    const double dx = X2 - X1;
    const double dy = Y2 - Y1;
    const double a = dx * dx + dy * dy;
    const double b = (Y1 - Py) * dy + dx * (X1 - Px);
    const double e = (X1 - Px) * (X1 - Px) + (Y1 - Py) * (Y1 - Py) - r * r;
    if (!(b * b > a * e))
        return false;
    const double disc = b * b - a * e;
    tHigh = (std::sqrt(disc) - b) / a;
    tLow = (-b - std::sqrt(disc)) / a;
    return true;
}

// First search: the ring cuts the segment strictly between its end points.
bool ringCutsSegment(double X1, double Y1, double X2, double Y2, double Px, double Py, double r)
{
    double tLow = 0.0;
    double tHigh = 0.0;
    if (!ringMeetsLine(X1, Y1, X2, Y2, Px, Py, r, tLow, tHigh))
        return false;
    return isInsideSegment(tHigh) || isInsideSegment(tLow);
}

// Second search: as ringCutsSegment, and gives the cut point nearer to the
// segment's start when the ring crosses the segment twice.
bool ringCutPoint(double X1, double Y1, double X2, double Y2, double Px, double Py, double r,
                  double& Ix, double& Iy)
{
    double tLow = 0.0;
    double tHigh = 0.0;
    if (!ringMeetsLine(X1, Y1, X2, Y2, Px, Py, r, tLow, tHigh))
        return false;
    double t = 0.0;
    if (isInsideSegment(tLow))
        t = tLow;
    else if (isInsideSegment(tHigh))
        t = tHigh;
    else
        return false;
    const double dx = X2 - X1;
    const double dy = Y2 - Y1;
    Ix = X1 + dx * t;
    Iy = Y1 + dy * t;
    return true;
}

// Whether the straight piece from P to I crosses the segment R strictly
// inside both. The position s on R comes from the y coordinates, or from
// the x coordinates when R is horizontal (where y says nothing). A
// segment parallel to P->I gives no finite u and never crosses.
bool pieceCrossesSegment(double Px, double Py, double Ix, double Iy, double X1r, double Y1r,
                         double X2r, double Y2r)
{
    const double dxr = X2r - X1r;
    const double dyr = Y2r - Y1r;
    const double u = ((X1r - Px) * dyr - (Y1r - Py) * dxr) / ((Ix - Px) * dyr - dxr * (Iy - Py));
    double s = 0.0;
    if (dyr == 0.0)
        s = (Ix * u - Px * u - (X1r - Px)) / dxr;
    else
        s = (Iy * u - Py * u - (Y1r - Py)) / dyr;
    return isInsideSegment(u) && isInsideSegment(s);
}

// Each height weighted with the other contour's ring number.
double weightedHeight(double firstHeight, int32_t firstRing, double secondHeight, int32_t secondRing)
{
    return (secondHeight * firstRing + secondRing * firstHeight) / (firstRing + secondRing);
}

std::string formatGeneral(double value, int precision)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                                      precision);
    return std::string(text, result.ptr);
}

// "%g" in the C locale.
std::string formatHeight(double value)
{
    if (std::isnan(value))
        return blankingValue;
    return formatGeneral(value, 6);
}

// "%.15g" in the C locale: enough digits to place a grid in projected
// coordinates to well below a millimetre.
std::string formatCoordinate(double value) { return formatGeneral(value, 15); }

std::string formatCount(int32_t value)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Nodes along one axis between the first and the last node. The quotient is
// whole in theory but not in floating point, hence the rounding. Fails when
// the quotient is not a usable count.
bool nodesAlongAxis(double lo, double hi, double spacing, int64_t& count)
{
    if (hi == lo) {
        count = 1;
        return true;
    }
    const double quotient = (hi - lo) / spacing;
    if (!std::isfinite(quotient) || quotient < 0.0 || quotient >= std::numeric_limits<int32_t>::max())
        return false;
    count = std::llround(quotient) + 1;
    return true;
}

wxString systemReason(int error) { return wxString(std::strerror(error)); }

// A new file next to the result file that the grid is written into. It is
// removed again unless it was committed, i.e. renamed over the result file.
class TemporaryGridFile
{
public:
    ~TemporaryGridFile()
    {
        if (stream)
            std::fclose(stream);
        if (!name.empty())
            std::remove(name.c_str());
    }

    // Creates the file exclusively, so that no other file is overwritten;
    // a few names are tried in case an earlier run left one behind.
    bool create(const std::string& target)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = target + ".tmp" + std::to_string(attempt);
            errno = 0;
            stream = std::fopen(candidate.c_str(), "wx");
            if (stream) {
                name = candidate;
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        lastError = errno;
        return false;
    }

    bool write(const std::string& text)
    {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stream) == text.size())
            return true;
        lastError = errno;
        return false;
    }

    // Closes the file (which flushes it) and renames it over the target.
    bool commit(const std::string& target, bool& closeFailed)
    {
        errno = 0;
        const int closeResult = std::fclose(stream);
        stream = nullptr;
        if (closeResult != 0) {
            lastError = errno;
            closeFailed = true;
            return false;
        }
        closeFailed = false;
        errno = 0;
        if (std::rename(name.c_str(), target.c_str()) != 0) {
            lastError = errno;
            return false;
        }
        name.clear();
        return true;
    }

    int error() const { return lastError; }

private:
    std::FILE* stream = nullptr;
    std::string name;
    int lastError = 0;
};

} // namespace

struct sel_attrib_points::CandidateList
{
    explicit CandidateList(int32_t nSegments)
        : segDistance(nSegments), segOrder(nSegments),
          nCandidates(std::min(maxCandidates, nSegments)), candX1(nCandidates),
          candY1(nCandidates), candX2(nCandidates), candY2(nCandidates),
          candHeight(nCandidates), candHeightIndex(nCandidates), searchOrder(nCandidates)
    {
    }

    std::vector<double> segDistance;
    std::vector<int32_t> segOrder;
    int32_t nCandidates;
    std::vector<double> candX1;
    std::vector<double> candY1;
    std::vector<double> candX2;
    std::vector<double> candY2;
    std::vector<double> candHeight;
    std::vector<int32_t> candHeightIndex;
    // Ranks ordered by height index, then rank: the order in which both
    // searches look at the candidates within one ring.
    std::vector<int32_t> searchOrder;
};

struct sel_attrib_points::NodeResult
{
    int32_t nodeState = 0;
    int32_t firstRing = 0;
    double firstHeight = noHeight;
    int32_t secondRing = 0;
    double secondHeight = noHeight;
    double nodeHeight = noHeight;
};

struct sel_attrib_points::GridShape
{
    double xlo = 0.0;
    double xhi = 0.0;
    double ylo = 0.0;
    double yhi = 0.0;
    double zlo = 0.0;
    double zhi = 0.0;
    int32_t nx = 0;
    int32_t ny = 0;
};

sel_attrib_points::sel_attrib_points() : diagnostics(&std::cout) {}

void sel_attrib_points::setRaster(const double* x, const double* y, int32_t n)
{
    nRasterPoints = std::max(n, 0);
    rasterX.assign(x, x + nRasterPoints);
    rasterY.assign(y, y + nRasterPoints);
    rasterZ.assign(nRasterPoints, noHeight);
}

void sel_attrib_points::setLineSegments(int32_t n, const int32_t* heightIndex, const double* height,
                                        const double* x1, const double* y1, const double* x2,
                                        const double* y2, double altiDistanceIn)
{
    nSegments = std::max(n, 0);
    altiDistance = altiDistanceIn;
    segHeightIndex.assign(heightIndex, heightIndex + nSegments);
    segHeight.assign(height, height + nSegments);
    segX1.assign(x1, x1 + nSegments);
    segY1.assign(y1, y1 + nSegments);
    segX2.assign(x2, x2 + nSegments);
    segY2.assign(y2, y2 + nSegments);
}

void sel_attrib_points::setBuffer(double cellSize) { buffer = cellSize * 0.5; }

// Kept for the interface; the heights arrive sorted with the segment table.
void sel_attrib_points::sortHeight() {}

void sel_attrib_points::quicksort_distances(double* dist, int32_t* index, int32_t lo, int32_t hi)
{
    while (lo < hi) {
        const double pivot = dist[hi];
        int32_t i = lo;
        int32_t j = hi - 1;
        for (;;) {
            // The pivot itself stops the left cursor at hi at the latest.
            while (dist[i] < pivot)
                ++i;
            while (j > i && dist[j] > pivot)
                --j;
            if (i >= j)
                break;
            std::swap(dist[i], dist[j]);
            std::swap(index[i], index[j]);
            ++i;
            --j;
        }
        std::swap(dist[i], dist[hi]);
        std::swap(index[i], index[hi]);
        quicksort_distances(dist, index, lo, i - 1);
        lo = i + 1;
    }
}

void sel_attrib_points::setRasterZ(const double* z, int32_t n)
{
    rasterZ.assign(nRasterPoints, noHeight);
    std::copy_n(z, std::clamp(n, 0, nRasterPoints), rasterZ.begin());
}

void sel_attrib_points::setOutFileName(wxString path) { outFileName = std::move(path); }

void sel_attrib_points::setNotifyHook(std::function<void()> hook) { notifyHook = std::move(hook); }

void sel_attrib_points::setProgressHook(std::function<void(int32_t)> hook)
{
    progressHook = std::move(hook);
}

void sel_attrib_points::setDiagnosticStream(std::ostream* stream) { diagnostics = stream; }

int32_t sel_attrib_points::countHeightNodes() const
{
    return static_cast<int32_t>(
        std::count_if(rasterZ.begin(), rasterZ.end(), [](double z) { return !std::isnan(z); }));
}

// Ranks all segments by the distance of their nearer end point to P with a
// stable insertion sort (equal distances keep the table order) and copies
// the nearest ones into the candidate list.
void sel_attrib_points::rankCandidates(double px, double py, CandidateList& work) const
{
    for (int32_t s = 0; s < nSegments; ++s) {
        const double d1 = std::sqrt((segX1[s] - px) * (segX1[s] - px) + (segY1[s] - py) * (segY1[s] - py));
        const double d2 = std::sqrt((segX2[s] - px) * (segX2[s] - px) + (segY2[s] - py) * (segY2[s] - py));
        work.segDistance[s] = d1 > d2 ? d2 : d1;
        work.segOrder[s] = s;
    }
    for (int32_t s = 1; s < nSegments; ++s) {
        const double distance = work.segDistance[s];
        const int32_t order = work.segOrder[s];
        int32_t pos = s;
        while (pos > 0 && work.segDistance[pos - 1] > distance) {
            work.segDistance[pos] = work.segDistance[pos - 1];
            work.segOrder[pos] = work.segOrder[pos - 1];
            --pos;
        }
        work.segDistance[pos] = distance;
        work.segOrder[pos] = order;
    }
    for (int32_t c = 0; c < work.nCandidates; ++c) {
        const int32_t s = work.segOrder[c];
        work.candX1[c] = segX1[s];
        work.candY1[c] = segY1[s];
        work.candX2[c] = segX2[s];
        work.candY2[c] = segY2[s];
        work.candHeight[c] = segHeight[s];
        work.candHeightIndex[c] = segHeightIndex[s];
    }
    std::iota(work.searchOrder.begin(), work.searchOrder.end(), 0);
    std::stable_sort(work.searchOrder.begin(), work.searchOrder.end(), [&work](int32_t lhs, int32_t rhs) {
        return work.candHeightIndex[lhs] < work.candHeightIndex[rhs];
    });
}

// The first contour: the first cut in the order ring, height index, rank.
sel_attrib_points::NodeResult sel_attrib_points::firstSearch(double px, double py,
                                                             const CandidateList& work) const
{
    NodeResult node;
    for (int32_t l = 1; l <= firstSearchRings; ++l) {
        const double r = l * buffer;
        for (const int32_t c : work.searchOrder) {
            if (ringCutsSegment(work.candX1[c], work.candY1[c], work.candX2[c], work.candY2[c], px, py, r)) {
                node.firstRing = l;
                node.firstHeight = work.candHeight[c];
                node.nodeState = 1;
                return node;
            }
        }
    }
    return node;
}

// The first cut contour of another height, again from the smallest ring.
// When the straight piece from the node to that cut crosses any candidate
// of the first height, the second contour lies beyond the first one and the
// height is extrapolated by mirroring it about the first height.
void sel_attrib_points::secondSearch(double px, double py, const CandidateList& work,
                                     NodeResult& node) const
{
    for (int32_t L = 1; L <= secondSearchRings; ++L) {
        const double r = L * buffer;
        for (const int32_t c : work.searchOrder) {
            if (work.candHeight[c] == node.firstHeight)
                continue;
            double Ix = 0.0;
            double Iy = 0.0;
            if (!ringCutPoint(work.candX1[c], work.candY1[c], work.candX2[c], work.candY2[c], px, py, r, Ix, Iy))
                continue;
            const double H = work.candHeight[c];
            for (int32_t R = 0; R < work.nCandidates; ++R) {
                if (work.candHeight[R] != node.firstHeight)
                    continue;
                if (pieceCrossesSegment(px, py, Ix, Iy, work.candX1[R], work.candY1[R], work.candX2[R],
                                        work.candY2[R])) {
                    node.nodeState = 3;
                    node.secondHeight = node.firstHeight + (node.firstHeight - H);
                    node.secondRing = L;
                    node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, node.secondHeight, L);
                } else if (node.nodeState != 3) {
                    node.secondHeight = H;
                    node.secondRing = L;
                    node.nodeHeight = weightedHeight(node.firstHeight, node.firstRing, H, L);
                    node.nodeState = 2;
                }
            }
            // Only a first height that matches no candidate (not a number)
            // leaves the node in state 1; the search then goes on.
            if (node.nodeState != 1)
                return;
        }
    }
}

// One line per node: Px,Py,firstRing,firstHeight,nodeState,secondRing,
// secondHeight,nodeHeight. Formatted in the classic locale whatever the
// target stream's locale, and flushed so that a follower sees every node.
void sel_attrib_points::writeDiagnosticLine(double px, double py, const NodeResult& node) const
{
    if (!diagnostics)
        return;
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << px << ',' << py << ',' << node.firstRing << ',' << node.firstHeight << ',' << node.nodeState
         << ',' << node.secondRing << ',' << node.secondHeight << ',' << node.nodeHeight << '\n';
    const std::string text = line.str();
    diagnostics->write(text.data(), static_cast<std::streamsize>(text.size()));
    diagnostics->flush();
}

void sel_attrib_points::select_and_set()
{
    for (int shown = 0; shown < 3; ++shown) {
        if (notifyHook)
            notifyHook();
    }
    rasterZ.assign(nRasterPoints, noHeight);
    CandidateList work(nSegments);
    for (int32_t k = 0; k < nRasterPoints; ++k) {
        const double px = rasterX[k];
        const double py = rasterY[k];
        rankCandidates(px, py, work);
        NodeResult node = firstSearch(px, py, work);
        if (node.nodeState == 1)
            secondSearch(px, py, work, node);
        writeDiagnosticLine(px, py, node);
        rasterZ[k] = node.nodeHeight;
        if (progressHook)
            progressHook(k + 1);
    }
}

// Header values and grid dimensions, taken from the first and the last node
// and the spacing. Refuses node arrays that do not form one full grid, so
// that no row is shifted and no node beyond the arrays is read.
bool sel_attrib_points::findGridShape(GridShape& shape)
{
    if (nRasterPoints == 0) {
        writeError = wxString::Format(_("The grid has no nodes, so \"%s\" was not written."), outFileName);
        return false;
    }
    shape.xlo = rasterX[0];
    shape.ylo = rasterY[0];
    shape.xhi = rasterX[nRasterPoints - 1];
    shape.yhi = rasterY[nRasterPoints - 1];

    const double spacing = buffer * 2;
    int64_t columns = 0;
    int64_t rows = 0;
    if (!nodesAlongAxis(shape.xlo, shape.xhi, spacing, columns) ||
        !nodesAlongAxis(shape.ylo, shape.yhi, spacing, rows) || columns * rows != nRasterPoints) {
        writeError = wxString::Format(
            _("The grid nodes do not form a full grid with the spacing %g, so \"%s\" was not written."),
            spacing, outFileName);
        return false;
    }
    shape.nx = static_cast<int32_t>(columns);
    shape.ny = static_cast<int32_t>(rows);

    // The range of the nodes that have a height; 0 to 0 when none has.
    bool anyHeight = false;
    for (const double z : rasterZ) {
        if (std::isnan(z))
            continue;
        if (!anyHeight || z < shape.zlo)
            shape.zlo = z;
        if (!anyHeight || z > shape.zhi)
            shape.zhi = z;
        anyHeight = true;
    }
    return true;
}

bool sel_attrib_points::writeGridFile(const GridShape& shape, const std::string& path)
{
    TemporaryGridFile file;
    const auto failure = [this, &file](const wxString& what) {
        writeError = wxString::Format(what, outFileName) + ": " + systemReason(file.error());
        return false;
    };
    if (!file.create(path))
        return failure(_("Cannot write the grid file \"%s\""));

    const std::string header = "DSAA\n" + formatCount(shape.nx) + " " + formatCount(shape.ny) + "\n" +
                               formatCoordinate(shape.xlo) + " " + formatCoordinate(shape.xhi) + "\n" +
                               formatCoordinate(shape.ylo) + " " + formatCoordinate(shape.yhi) + "\n" +
                               formatHeight(shape.zlo) + " " + formatHeight(shape.zhi) + "\n";
    if (!file.write(header))
        return failure(_("Cannot write the grid file \"%s\""));

    std::string row;
    for (int32_t r = 0; r < shape.ny; ++r) {
        row.clear();
        for (int32_t c = 0; c < shape.nx; ++c) {
            row += formatHeight(rasterZ[static_cast<size_t>(r) * shape.nx + c]);
            row += ' ';
        }
        row += '\n';
        if (!file.write(row))
            return failure(_("Cannot write the grid file \"%s\""));
    }

    bool closeFailed = false;
    if (!file.commit(path, closeFailed)) {
        return failure(closeFailed ? _("Cannot write the grid file \"%s\"")
                                   : _("Cannot replace the grid file \"%s\""));
    }
    return true;
}

bool sel_attrib_points::getRaster()
{
    writeError.clear();
    if (outFileName.empty()) {
        writeError = _("No grid file name was given.");
        return false;
    }
    GridShape shape;
    if (!findGridShape(shape))
        return false;
    const wxCharBuffer path = outFileName.mb_str(wxConvLibc);
    if (path.length() == 0) {
        writeError = wxString::Format(
            _("The grid file name \"%s\" cannot be written in the system's character encoding."),
            outFileName);
        return false;
    }
    return writeGridFile(shape, std::string(path.data(), path.length()));
}
