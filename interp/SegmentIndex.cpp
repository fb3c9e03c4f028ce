#include "interp/SegmentIndex.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {
// About eight segments per cell: on contour data smaller cells cost more in
// cells visited than they save in distances worked out, larger ones the
// other way round.
constexpr int32_t segmentsPerCell = 8;

// Segments longer than this many cells, up to the longest maxLongSegments
// of them, are kept apart from the cells (see setAsideLongSegments).
constexpr double longCells = 4.0;
constexpr int32_t maxLongSegments = 64;

// The grid leaves out up to this many of the outermost end point
// coordinates on each side (a vertex inside a line is the end of two
// segments), when they lie farther than strayGap times the width of the
// rest beyond it. Contour data hold hundreds of end points near every edge
// of their extent, so only vertices well apart from the rest are left out;
// they go to the border cells, where they cost a few distances to the
// queries that reach those cells.
constexpr size_t strayEnds = 32;
constexpr double strayGap = 0.125;

// Cell coordinates of far-away query points are clamped here; the stop test
// then never fires early and the query simply visits every cell.
constexpr double farCell = 4503599627370496.0; // 2^52

// Relative slack of the stop test. The ranking distances and the cell
// borders are both rounded; their errors are a few units in the last place
// of the coordinates, far below this.
constexpr double roundingSlack = 1e-10;

bool isFiniteSegment(double x1, double y1, double x2, double y2)
{
    return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

// CellEntry::endsHere
constexpr uint8_t firstEnd = 1;
constexpr uint8_t secondEnd = 2;
constexpr uint8_t bothEnds = firstEnd | secondEnd;

bool lessRanked(double d1, int32_t s1, double d2, int32_t s2)
{
    return d1 < d2 || (d1 == d2 && s1 < s2);
}
} // namespace

SegmentIndex::SegmentIndex(const double* x1, const double* y1, const double* x2, const double* y2, int32_t n)
    : x1(x1), y1(y1), x2(x2), y2(y2), n(std::max<int32_t>(n, 0))
{
    buildGrid();
}

double SegmentIndex::endPointDistance(int32_t s, double px, double py) const
{
    const double d1 = std::sqrt((x1[s] - px) * (x1[s] - px) + (y1[s] - py) * (y1[s] - py));
    const double d2 = std::sqrt((x2[s] - px) * (x2[s] - px) + (y2[s] - py) * (y2[s] - py));
    return d1 > d2 ? d2 : d1;
}

// endPointDistance with one square root: the root is monotonic, so the
// root of the smaller sum is the smaller root (for sums that are numbers).
double SegmentIndex::nearerEndDistance(const EndPoints& e, double px, double py)
{
    return std::sqrt(nearerEndSquared(e, px, py));
}

double SegmentIndex::nearerEndSquared(const EndPoints& e, double px, double py)
{
    const double q1 = (e.x1 - px) * (e.x1 - px) + (e.y1 - py) * (e.y1 - py);
    const double q2 = (e.x2 - px) * (e.x2 - px) + (e.y2 - py) * (e.y2 - py);
    return q1 > q2 ? q2 : q1;
}

// A squared distance above this has a rounded root above `reach`: the
// factor leaves room far beyond the rounding of the square and the root.
// Infinite (no shortcut) where the square of `reach` would lose precision.
double SegmentIndex::squaredBeyond(double reach)
{
    if (!(reach >= 1e-100 && reach <= 1e100))
        return std::numeric_limits<double>::infinity();
    return reach * reach * (1.0 + 1e-12);
}

void SegmentIndex::buildGrid()
{
    if (n == 0)
        return;
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = maxX;
    minX = std::numeric_limits<double>::infinity();
    minY = minX;
    std::vector<double> lengths(n);
    for (int32_t s = 0; s < n; ++s) {
        if (!isFiniteSegment(x1[s], y1[s], x2[s], y2[s])) {
            cellLongest = std::numeric_limits<double>::infinity();
            return;
        }
        lengths[s] = segmentLength(x1[s], y1[s], x2[s], y2[s]);
        minX = std::min({minX, x1[s], x2[s]});
        minY = std::min({minY, y1[s], y2[s]});
        maxX = std::max({maxX, x1[s], x2[s]});
        maxY = std::max({maxY, y1[s], y2[s]});
    }
    chooseGridExtent(maxX, maxY);
    const double width = maxX - minX;
    const double height = maxY - minY;
    if (!std::isfinite(width) || !std::isfinite(height))
        return;

    const double cellsWanted = std::max(1, n / segmentsPerCell);
    cellSize = std::sqrt(width * height / cellsWanted);
    // A long thin extent (or a line, or a point) would otherwise get far
    // too many cells along its long side.
    cellSize = std::max(cellSize, std::max(width, height) / cellsWanted);
    if (!(cellSize > 0.0) || !std::isfinite(cellSize))
        cellSize = std::max(width, height) > 0.0 ? std::max(width, height) : 1.0;
    columns = static_cast<int64_t>(std::min(width / cellSize, cellsWanted)) + 1;
    rows = static_cast<int64_t>(std::min(height / cellSize, cellsWanted)) + 1;
    coordinateScale = std::fabs(minX) + std::fabs(minY) + width + height + cellSize;
    setAsideLongSegments(lengths);

    // Counting sort of the end points into their cells; a segment whose two
    // ends share a cell is listed there once.
    const auto cellOf = [this](double x, double y) {
        return std::clamp<int64_t>(cellRow(y), 0, rows - 1) * columns +
               std::clamp<int64_t>(cellColumn(x), 0, columns - 1);
    };
    cellStart.assign(static_cast<size_t>(columns * rows) + 1, 0);
    for (int32_t s = 0; s < n; ++s) {
        if (isLong[s])
            continue;
        const int64_t a = cellOf(x1[s], y1[s]);
        const int64_t b = cellOf(x2[s], y2[s]);
        ++cellStart[a + 1];
        if (b != a)
            ++cellStart[b + 1];
    }
    for (size_t c = 1; c < cellStart.size(); ++c)
        cellStart[c] += cellStart[c - 1];
    cellEntries.resize(cellStart.back());
    std::vector<int32_t> fill(cellStart.begin(), cellStart.end() - 1);
    for (int32_t s = 0; s < n; ++s) {
        if (isLong[s])
            continue;
        const int64_t a = cellOf(x1[s], y1[s]);
        const int64_t b = cellOf(x2[s], y2[s]);
        const CellEntry entry{{x1[s], y1[s], x2[s], y2[s]}, lengths[s], 1.0 / lengths[s], s, bothEnds};
        cellEntries[fill[a]++] = entry;
        if (b != a) {
            cellEntries[fill[a] - 1].endsHere = firstEnd;
            cellEntries[fill[b]++] = entry;
            cellEntries[fill[b] - 1].endsHere = secondEnd;
        }
    }
    for (int32_t s = 0; s < n; ++s)
        if (isLong[s])
            cellEntries.push_back({{x1[s], y1[s], x2[s], y2[s]}, lengths[s], 1.0 / lengths[s], s, bothEnds});
    gridUsable = true;
}

// Narrows the extent of all end points, in minX..maxX and minY..maxY, to
// the grid's: on each side the outermost few coordinates are left out when
// they lie far beyond the others. The cells are sized from what is left, so
// that they hold about segmentsPerCell segments where the lines are.
void SegmentIndex::chooseGridExtent(double& maxX, double& maxY)
{
    const size_t ends = 2 * static_cast<size_t>(n);
    const size_t outermost = std::min(strayEnds, ends / 16);
    if (outermost == 0)
        return;
    std::vector<double> values(ends);
    const auto narrow = [&](const double* first, const double* second, double& lo, double& hi, bool& openLo,
                            bool& openHi) {
        std::copy(first, first + n, values.begin());
        std::copy(second, second + n, values.begin() + n);
        std::nth_element(values.begin(), values.begin() + outermost, values.end());
        const double innerLo = values[outermost];
        std::nth_element(values.begin(), values.end() - 1 - outermost, values.end());
        const double innerHi = values[ends - 1 - outermost];
        const double gap = (innerHi - innerLo) * strayGap;
        if (innerLo - lo > gap) {
            lo = innerLo;
            openLo = true;
        }
        if (hi - innerHi > gap) {
            hi = innerHi;
            openHi = true;
        }
    };
    narrow(x1, x2, minX, maxX, openLeft, openRight);
    narrow(y1, y2, minY, maxY, openBottom, openTop);
}

// A single long segment would weaken the bound on how near a segment can
// pass by a point for the whole table, so the longest few (longer than a
// few cells) are kept apart and looked at by every query.
void SegmentIndex::setAsideLongSegments(std::vector<double>& lengths)
{
    isLong.assign(n, false);
    double threshold = longCells * cellSize;
    if (n > maxLongSegments) {
        std::vector<double> sorted(lengths);
        std::nth_element(sorted.begin(), sorted.begin() + maxLongSegments, sorted.end(), std::greater<>());
        threshold = std::max(threshold, sorted[maxLongSegments]);
    }
    cellLongest = 0.0;
    for (int32_t s = 0; s < n; ++s) {
        if (lengths[s] > threshold)
            isLong[s] = true;
        else
            cellLongest = std::max(cellLongest, lengths[s]);
    }
}

void SegmentIndex::collectLong(double px, double py, double reach, Search& search) const
{
    for (size_t e = cellStart.back(); e < cellEntries.size(); ++e) {
        const double distance = nearerEndDistance(cellEntries[e].ends, px, py);
        if (distance <= reach)
            search.found.push_back({distance, cellEntries[e].segment, static_cast<int32_t>(e)});
    }
}

int64_t SegmentIndex::cellColumn(double x) const
{
    return static_cast<int64_t>(std::floor(std::clamp((x - minX) / cellSize, -farCell, farCell)));
}

int64_t SegmentIndex::cellRow(double y) const
{
    return static_cast<int64_t>(std::floor(std::clamp((y - minY) / cellSize, -farCell, farCell)));
}

// An end point is binned into the cell of its coordinates, clamped to the
// grid. Both steps never decrease with the coordinate, so the end points
// between lo and hi lie in the cells between those of lo and hi; beyond a
// closed side there is no end point at all.
void SegmentIndex::columnsBetween(double lo, double hi, int64_t& first, int64_t& last) const
{
    first = cellColumn(lo);
    last = cellColumn(hi);
    if (openLeft)
        last = std::max<int64_t>(last, 0);
    if (openRight)
        first = std::min(first, columns - 1);
    first = std::max<int64_t>(first, 0);
    last = std::min(last, columns - 1);
}

void SegmentIndex::rowsBetween(double lo, double hi, int64_t& first, int64_t& last) const
{
    first = cellRow(lo);
    last = cellRow(hi);
    if (openBottom)
        last = std::max<int64_t>(last, 0);
    if (openTop)
        first = std::min(first, rows - 1);
    first = std::max<int64_t>(first, 0);
    last = std::min(last, rows - 1);
}

double SegmentIndex::cellLeft(int64_t column) const
{
    if (column == 0 && openLeft)
        return -std::numeric_limits<double>::infinity();
    return minX + static_cast<double>(column) * cellSize;
}

double SegmentIndex::cellRight(int64_t column) const
{
    if (column == columns - 1 && openRight)
        return std::numeric_limits<double>::infinity();
    return minX + static_cast<double>(column) * cellSize + cellSize;
}

double SegmentIndex::cellBottom(int64_t row) const
{
    if (row == 0 && openBottom)
        return -std::numeric_limits<double>::infinity();
    return minY + static_cast<double>(row) * cellSize;
}

double SegmentIndex::cellTop(int64_t row) const
{
    if (row == rows - 1 && openTop)
        return std::numeric_limits<double>::infinity();
    return minY + static_cast<double>(row) * cellSize + cellSize;
}

void SegmentIndex::findNearest(double px, double py, int32_t count, Search& search,
                               std::vector<int32_t>& nearest) const
{
    std::vector<Neighbour>& found = search.nearest;
    if (!findNearestUnordered(px, py, count, search, found))
        std::sort(found.begin(), found.end(), [](const Neighbour& a, const Neighbour& b) {
            return lessRanked(a.distance, a.segment, b.distance, b.segment);
        });
    nearest.clear();
    for (const Neighbour& f : found)
        nearest.push_back(f.segment);
}

bool SegmentIndex::findNearestUnordered(double px, double py, int32_t count, Search& search,
                                        std::vector<Neighbour>& nearest) const
{
    nearest.clear();
    count = std::min(count, n);
    if (count <= 0)
        return true;
    if (!gridUsable || !std::isfinite(px) || !std::isfinite(py)) {
        rankAll(px, py, count, search.found, nearest);
        return true;
    }
    double reach = std::numeric_limits<double>::infinity();
    if (search.lastCount == count) {
        const double step =
            std::sqrt((px - search.lastX) * (px - search.lastX) + (py - search.lastY) * (py - search.lastY));
        reach = (search.lastReach + step) * (1.0 + roundingSlack) +
                roundingSlack * (coordinateScale + std::fabs(px) + std::fabs(py));
    }
    if (!collectWithin(px, py, count, reach, search))
        collectWithin(px, py, count, std::numeric_limits<double>::infinity(), search);
    takeNearest(search.found, count, nearest);
    search.lastX = px;
    search.lastY = py;
    search.lastReach = search.found[count - 1].distance;
    search.lastCount = count;
    return false;
}

bool SegmentIndex::findWithin(double px, double py, double radius, int32_t maxCount, Search& search,
                              std::vector<Neighbour>& found, std::vector<Neighbour>& hiddenLong) const
{
    found.clear();
    hiddenLong.clear();
    if (!gridUsable || !std::isfinite(px) || !std::isfinite(py) || !std::isfinite(radius))
        return false;
    startQuery(search);
    for (size_t e = cellStart.back(); e < cellEntries.size(); ++e) {
        const Neighbour neighbour{nearerEndDistance(cellEntries[e].ends, px, py), cellEntries[e].segment,
                                  static_cast<int32_t>(e)};
        (neighbour.distance <= radius ? search.found : hiddenLong).push_back(neighbour);
    }
    if (search.found.size() > static_cast<size_t>(maxCount))
        return false;
    const double slack = roundingSlack * (radius + coordinateScale + std::fabs(px) + std::fabs(py));
    const double within = radius + slack;
    int64_t firstColumn = 0;
    int64_t lastColumn = 0;
    int64_t firstRow = 0;
    int64_t lastRow = 0;
    columnsBetween(px - within, px + within, firstColumn, lastColumn);
    rowsBetween(py - within, py + within, firstRow, lastRow);
    const double beyondReach = squaredBeyond(radius);
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        // The columns of this row that the circle of radius `within` reaches,
        // from its widest point within the row. A point binned into the row
        // lies in its band up to rounding far below the slack, and
        // columnsBetween keeps every cell that can hold an x between its
        // bounds, so no cell holding an end point within the radius is left
        // out.
        const double dy = std::max({0.0, cellBottom(row) - py, py - cellTop(row)});
        const double half = std::sqrt(std::max(0.0, within * within - dy * dy)) * (1.0 + roundingSlack);
        int64_t first = 0;
        int64_t last = 0;
        columnsBetween(px - half, px + half, first, last);
        first = std::max(firstColumn, first);
        last = std::min(lastColumn, last);
        for (int64_t column = first; column <= last; ++column) {
            collectEntries(row * columns + column, px, py, radius, beyondReach, search);
            if (search.found.size() > static_cast<size_t>(maxCount))
                return false;
        }
    }
    found.swap(search.found); // both keep their memory for the next query
    return true;
}

void SegmentIndex::startQuery(Search& search) const
{
    search.found.clear();
}

// Collects the segments not farther than `reach` from (px, py) ring by ring,
// until `count` of them lie nearer than any cell not yet visited. False
// when fewer than `count` lie within reach: then the nearest are unknown.
bool SegmentIndex::collectWithin(double px, double py, int32_t count, double reach, Search& search) const
{
    startQuery(search);
    collectLong(px, py, reach, search);
    const int64_t column = cellColumn(px);
    const int64_t row = cellRow(py);
    const int64_t firstRing = std::max<int64_t>({0, -column, column - (columns - 1), -row, row - (rows - 1)});
    for (int64_t ring = firstRing;; ++ring) {
        collectRing(column, row, ring, px, py, reach, search);
        const double unvisited = unvisitedDistance(column, row, ring, px, py);
        if (unvisited == std::numeric_limits<double>::infinity())
            break;
        const double slack = roundingSlack * (unvisited + coordinateScale + std::fabs(px) + std::fabs(py));
        if (enoughFound(search, unvisited - slack, count))
            return true;
        if (unvisited - slack > reach)
            break;
    }
    return search.found.size() >= static_cast<size_t>(count);
}

// The squared distance from (px, py) to the nearest point of a cell.
double SegmentIndex::cellDistanceSquared(int64_t column, int64_t row, double px, double py) const
{
    const double dx = std::max({0.0, cellLeft(column) - px, px - cellRight(column)});
    const double dy = std::max({0.0, cellBottom(row) - py, py - cellTop(row)});
    return dx * dx + dy * dy;
}

void SegmentIndex::collectCell(int64_t column, int64_t row, double px, double py, double reach,
                               Search& search) const
{
    if (reach != std::numeric_limits<double>::infinity()) {
        const double slack = roundingSlack * (reach + coordinateScale + std::fabs(px) + std::fabs(py));
        const double within = reach + slack;
        if (cellDistanceSquared(column, row, px, py) > within * within)
            return;
    }
    collectEntries(row * columns + column, px, py, reach, squaredBeyond(reach), search);
}

// The segments of one cell within `reach` whose nearer end lies in it, so
// each once per query. Whenever that end lies within reach of the point,
// the queries visit its cell (the cell of the end whose rounded squared
// distance is the smaller, the first end on a tie); a segment whose nearer
// end lies in a cell not visited lies as far as that cell, which the stop
// test of collectWithin allows for.
void SegmentIndex::collectEntries(int64_t cell, double px, double py, double reach, double beyondReach,
                                  Search& search) const
{
    for (int32_t e = cellStart[cell]; e < cellStart[cell + 1]; ++e) {
        const CellEntry& entry = cellEntries[e];
        const EndPoints& ends = entry.ends;
        const double q1 = (ends.x1 - px) * (ends.x1 - px) + (ends.y1 - py) * (ends.y1 - py);
        const double q2 = (ends.x2 - px) * (ends.x2 - px) + (ends.y2 - py) * (ends.y2 - py);
        const bool firstNearer = !(q1 > q2);
        if (entry.endsHere != bothEnds && (entry.endsHere == firstEnd) != firstNearer)
            continue; // its nearer end lies in another cell
        const double squared = firstNearer ? q1 : q2;
        if (squared > beyondReach)
            continue; // no need for the root: it lies beyond reach
        const double distance = std::sqrt(squared);
        if (distance <= reach)
            search.found.push_back({distance, entry.segment, e});
    }
}

// Visits the cells at Chebyshev distance `ring` from the centre cell that
// lie inside the grid.
void SegmentIndex::collectRing(int64_t centreColumn, int64_t centreRow, int64_t ring, double px, double py,
                               double reach, Search& search) const
{
    const int64_t left = centreColumn - ring;
    const int64_t right = centreColumn + ring;
    const int64_t bottom = centreRow - ring;
    const int64_t top = centreRow + ring;
    const int64_t firstColumn = std::max<int64_t>(left, 0);
    const int64_t lastColumn = std::min(right, columns - 1);
    for (const int64_t row : {bottom, top}) {
        if (row >= 0 && row < rows)
            for (int64_t c = firstColumn; c <= lastColumn; ++c)
                collectCell(c, row, px, py, reach, search);
        if (ring == 0)
            break;
    }
    if (ring == 0)
        return;
    const int64_t firstRow = std::max<int64_t>(bottom + 1, 0);
    const int64_t lastRow = std::min(top - 1, rows - 1);
    for (const int64_t column : {left, right})
        if (column >= 0 && column < columns)
            for (int64_t r = firstRow; r <= lastRow; ++r)
                collectCell(column, r, px, py, reach, search);
}

// A lower bound of the distance from (px, py) to any point in a grid cell
// outside the square of visited rings; infinity when no such cell is left.
// Each bound is taken at the edge of the square that faces the unvisited
// cells, so it holds for border cells reaching out without end as well.
double SegmentIndex::unvisitedDistance(int64_t centreColumn, int64_t centreRow, int64_t ring, double px,
                                       double py) const
{
    double distance = std::numeric_limits<double>::infinity();
    if (centreColumn - ring > 0)
        distance = std::min(distance, px - (minX + static_cast<double>(centreColumn - ring) * cellSize));
    if (centreColumn + ring < columns - 1)
        distance = std::min(distance, minX + static_cast<double>(centreColumn + ring + 1) * cellSize - px);
    if (centreRow - ring > 0)
        distance = std::min(distance, py - (minY + static_cast<double>(centreRow - ring) * cellSize));
    if (centreRow + ring < rows - 1)
        distance = std::min(distance, minY + static_cast<double>(centreRow + ring + 1) * cellSize - py);
    return distance;
}

bool SegmentIndex::enoughFound(const Search& search, double threshold, int32_t count) const
{
    if (search.found.size() < static_cast<size_t>(count))
        return false;
    int32_t nearer = 0;
    for (const Neighbour& r : search.found)
        if (r.distance < threshold && ++nearer == count)
            return true;
    return false;
}

// Moves the `count` nearest of `found` to its front and copies them.
void SegmentIndex::takeNearest(std::vector<Neighbour>& found, int32_t count, std::vector<Neighbour>& nearest)
{
    count = std::min<int32_t>(count, static_cast<int32_t>(found.size()));
    if (count <= 0)
        return;
    std::nth_element(found.begin(), found.begin() + (count - 1), found.end(),
                     [](const Neighbour& a, const Neighbour& b) {
                         return lessRanked(a.distance, a.segment, b.distance, b.segment);
                     });
    nearest.insert(nearest.end(), found.begin(), found.begin() + count);
}

// Without a grid (coordinates that are not finite) every segment is ranked.
// An insertion sort moves an entry only past strictly greater distances, so
// a distance that is not a number stays where it is and no entry passes it:
// the table falls into runs between such entries, each sorted on its own.
void SegmentIndex::rankAll(double px, double py, int32_t count, std::vector<Neighbour>& all,
                           std::vector<Neighbour>& nearest) const
{
    all.clear();
    for (int32_t s = 0; s < n; ++s)
        all.push_back({endPointDistance(s, px, py), s, -1});
    const auto less = [](const Neighbour& a, const Neighbour& b) {
        return lessRanked(a.distance, a.segment, b.distance, b.segment);
    };
    auto runStart = all.begin();
    while (static_cast<int32_t>(nearest.size()) < count) {
        const auto barrier =
            std::find_if(runStart, all.end(), [](const Neighbour& r) { return std::isnan(r.distance); });
        const auto wanted =
            std::min<std::ptrdiff_t>(barrier - runStart, count - static_cast<int32_t>(nearest.size()));
        std::partial_sort(runStart, runStart + wanted, barrier, less);
        nearest.insert(nearest.end(), runStart, runStart + wanted);
        if (barrier == all.end() || static_cast<int32_t>(nearest.size()) == count)
            break;
        nearest.push_back(*barrier);
        runStart = barrier + 1;
    }
}
