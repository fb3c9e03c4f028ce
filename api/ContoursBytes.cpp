// Contours as bytes: a header that names the layout, the numbers of the
// value, then the segment table column by column. Every number is written
// little-endian whatever the machine, doubles bit for bit, so that a value
// sent from one machine grids the same on another.
#include "velmora/Contours.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "api/ContourData.h"
#include "lines/ContourPoints.h"

namespace velmora {

namespace {

constexpr std::string_view layoutName = "velmora contours 1\n";

class ByteWriter
{
public:
    void putWord(uint64_t word, int bytes)
    {
        for (int k = 0; k < bytes; ++k)
            out.push_back(static_cast<char>((word >> (8 * k)) & 0xff));
    }
    void putNumber(double value) { putWord(std::bit_cast<uint64_t>(value), 8); }
    void putExtent(const Extent& e)
    {
        for (const double value : {e.xMin, e.yMin, e.xMax, e.yMax})
            putNumber(value);
    }
    void putText(std::string_view text)
    {
        putWord(text.size(), 8);
        out.append(text);
    }
    std::string out;
};

// Reads what ByteWriter wrote; once anything is missing, every read gives
// zero and ok() stays false.
class ByteReader
{
public:
    explicit ByteReader(std::string_view bytes) : in(bytes) {}

    uint64_t word(int bytes)
    {
        if (!has(size_t(bytes)))
            return 0;
        uint64_t value = 0;
        for (int k = 0; k < bytes; ++k)
            value |= uint64_t(static_cast<unsigned char>(in[at + k])) << (8 * k);
        at += size_t(bytes);
        return value;
    }
    double number() { return std::bit_cast<double>(word(8)); }
    Extent extent()
    {
        Extent e;
        e.xMin = number();
        e.yMin = number();
        e.xMax = number();
        e.yMax = number();
        return e;
    }
    std::string text()
    {
        const uint64_t size = word(8);
        if (!has(size))
            return {};
        std::string value(in.substr(at, size));
        at += size;
        return value;
    }
    bool skip(std::string_view expected)
    {
        if (!has(expected.size()) || in.substr(at, expected.size()) != expected)
            return good = false;
        at += expected.size();
        return true;
    }
    size_t left() const { return in.size() - at; }
    bool ok() const { return good; }

private:
    bool has(uint64_t bytes)
    {
        good = good && bytes <= left();
        return good;
    }

    std::string_view in;
    size_t at = 0;
    bool good = true;
};

// Bytes a segment takes: its height index, its height and its two end points.
constexpr uint64_t bytesPerSegment = 4 + 5 * 8;

// What a reader could have produced. The line store derives the extents,
// the height levels and the contour interval from all points, and the
// segments from neighbouring points of one line. A line of a single vertex
// (a BNA point record, a one-vertex line given to fromLines) therefore
// leaves its vertex in the extents and its height among the levels without
// giving a segment. Bytes are accepted when such lines could explain them.

std::string numberText(double value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string segmentProblem(const SegmentTable& table, size_t s)
{
    const std::string segment = "segment " + std::to_string(s);
    const double height = table.segHeight[s];
    if (!isUsableHeight(height))
        return segment + " has the height " + numberText(height) + ", not a finite number of at most " +
               numberText(maxContourHeight) + " in magnitude";
    for (const auto& [x, y] :
         {std::pair(table.segX1[s], table.segY1[s]), std::pair(table.segX2[s], table.segY2[s])})
        if (!isUsableVertex(x, y))
            return segment + " has the vertex (" + numberText(x) + ", " + numberText(y) + ")";
    if (table.segHeightIndex[s] < 0)
        return segment + "'s height index " + std::to_string(table.segHeightIndex[s]) + " is negative";
    return {};
}

std::string indexMismatch(const SegmentTable& table, int32_t s, const std::string& why)
{
    return "segment " + std::to_string(s) + "'s height index " + std::to_string(table.segHeightIndex[s]) +
           " does not match the ascending heights: " + why;
}

// A distinct height of the segments with the index its segments carry and
// the first segment of that height.
struct Level
{
    double height;
    int32_t index;
    int32_t segment;
};

// The distinct heights of the segments, ascending, into `levels`; all
// segments of one height must carry the same index.
std::string collectLevels(const SegmentTable& table, std::vector<Level>& levels)
{
    std::vector<int32_t> order(table.segHeight.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return table.segHeight[a] < table.segHeight[b]; });
    for (const int32_t s : order) {
        const double height = table.segHeight[s];
        const int32_t index = table.segHeightIndex[s];
        if (levels.empty() || levels.back().height != height)
            levels.push_back({height, index, s});
        else if (index != levels.back().index)
            return indexMismatch(table, s,
                                 "segment " + std::to_string(levels.back().segment) + " of the same height " +
                                     numberText(height) + " has " + std::to_string(levels.back().index));
    }
    return {};
}

// Two neighbouring heights of the segments: the upper one's index is
// higher, and the levels of lines without segments its index leaves room
// for between them are each at least the contour interval apart.
std::string stepProblem(const SegmentTable& table, const Level& lower, const Level& upper, double interval)
{
    if (upper.index <= lower.index)
        return indexMismatch(table, upper.segment,
                             "the lower height " + numberText(lower.height) + " has the index " +
                                 std::to_string(lower.index));
    const int64_t steps = int64_t(upper.index) - lower.index;
    const double difference = upper.height - lower.height;
    // With one step the interval is at most this very difference. Steps
    // through unseen levels are rounded differences of their own, which
    // the relative slack covers many times over.
    if (steps == 1 ? interval <= difference : double(steps) * interval <= difference * (1.0 + 1e-9))
        return {};
    if (steps == 1)
        return "the contour interval " + numberText(interval) + " is larger than the step from " +
               numberText(lower.height) + " to " + numberText(upper.height);
    return indexMismatch(table, upper.segment,
                         "it leaves " + std::to_string(steps - 1) + " levels between " +
                             numberText(lower.height) + " and " + numberText(upper.height) +
                             ", closer together than the contour interval " + numberText(interval));
}

// The height indexes rank the heights among the ascending levels, and the
// contour interval is the smallest step between neighbouring levels.
std::string levelProblem(const SegmentTable& table, double interval)
{
    // The widest step there can be is between the lowest and the highest
    // height a contour may have.
    if (!(interval >= 0.0 && interval <= 2.0 * maxContourHeight))
        return "the contour interval " + numberText(interval) + " is not a number from 0 to " +
               numberText(2.0 * maxContourHeight);
    std::vector<Level> levels;
    if (std::string problem = collectLevels(table, levels); !problem.empty())
        return problem;
    for (size_t k = 1; k < levels.size(); ++k)
        if (std::string problem = stepProblem(table, levels[k - 1], levels[k], interval); !problem.empty())
            return problem;
    if (!levels.empty() && levels.back().index > 0 && interval == 0.0)
        return "the contour interval is 0, yet the height index " + std::to_string(levels.back().index) +
               " of segment " + std::to_string(levels.back().segment) + " means two levels or more";
    return {};
}

// One axis of the two extents: that of all points, and the line store's,
// which starts from 1e10 and 0 and whose minimum leaves out coordinates of
// 0.1 or less.
struct Axis
{
    std::string name;
    double pointMin, pointMax, storeMin, storeMax;
    double startMin, startMax;
    const std::vector<double>& firstEnds;
    const std::vector<double>& secondEnds;
};

// The line store's minimum: the smallest coordinate above 0.1 of a point
// (one known as a segment's end or the extent's minimum or maximum, or one
// of a line without segments), or its starting value if none is smaller.
bool isStoreMinimum(const Axis& a)
{
    constexpr double leftOutUpTo = 0.1;
    double known = a.startMin;
    for (const std::vector<double>* ends : {&a.firstEnds, &a.secondEnds})
        for (const double v : *ends)
            if (v > leftOutUpTo)
                known = std::min(known, v);
    for (const double v : {a.pointMin, a.pointMax})
        if (v > leftOutUpTo)
            known = std::min(known, v);
    const bool ofSomePoint = a.storeMin <= a.pointMax || a.storeMin == a.startMin;
    return a.storeMin > leftOutUpTo && a.storeMin <= known &&
           a.storeMin >= std::min(a.startMin, a.pointMin) && ofSomePoint;
}

std::string axisProblem(const Axis& a)
{
    if (!(a.pointMin <= a.pointMax))
        return "the extent's " + a.name + " minimum " + numberText(a.pointMin) + " lies above its maximum " +
               numberText(a.pointMax);
    for (const std::vector<double>* ends : {&a.firstEnds, &a.secondEnds})
        for (size_t s = 0; s < ends->size(); ++s)
            if ((*ends)[s] < a.pointMin || (*ends)[s] > a.pointMax)
                return "segment " + std::to_string(s) + " reaches " + a.name + " = " +
                       numberText((*ends)[s]) + ", outside the extent's " + numberText(a.pointMin) + " to " +
                       numberText(a.pointMax);
    if (a.storeMax != std::max(a.startMax, a.pointMax))
        return "the line store extent's " + a.name + " maximum " + numberText(a.storeMax) +
               " is not the larger of " + numberText(a.startMax) + " and the extent's maximum " +
               numberText(a.pointMax);
    if (!isStoreMinimum(a))
        return "the line store extent's " + a.name + " minimum " + numberText(a.storeMin) +
               " is not the smallest " + a.name + " above 0.1 of a vertex";
    return {};
}

bool operator==(const Extent& a, const Extent& b)
{
    return a.xMin == b.xMin && a.yMin == b.yMin && a.xMax == b.xMax && a.yMax == b.yMax;
}

std::string extentProblem(const detail::ContourData& data)
{
    struct Named
    {
        const char* name;
        const Extent& extent;
    };
    for (const Named& e : {Named{"extent", data.extent}, Named{"line store extent", data.lineStoreExtent}})
        for (const double v : {e.extent.xMin, e.extent.yMin, e.extent.xMax, e.extent.yMax})
            if (!std::isfinite(v))
                return "the " + std::string(e.name) + " holds " + numberText(v) + ", not a finite number";
    // Without any point both extents keep the line store's starting values.
    const Extent start = Contours().lineStoreExtent();
    const SegmentTable& table = data.segments;
    if (data.extent == start)
        return data.lineStoreExtent == start && table.segX1.empty()
                   ? std::string()
                   : "the extent is that of no vertex, yet the line store extent or the segments have some";
    const Extent &e = data.extent, &l = data.lineStoreExtent;
    if (std::string problem = axisProblem(
            {"x", e.xMin, e.xMax, l.xMin, l.xMax, start.xMin, start.xMax, table.segX1, table.segX2});
        !problem.empty())
        return problem;
    return axisProblem(
        {"y", e.yMin, e.yMax, l.yMin, l.yMax, start.yMin, start.yMax, table.segY1, table.segY2});
}

// Why no reader gives these contours; empty when one could.
std::string readerProblem(const detail::ContourData& data)
{
    const SegmentTable& table = data.segments;
    for (size_t s = 0; s < table.segHeight.size(); ++s)
        if (std::string problem = segmentProblem(table, s); !problem.empty())
            return problem;
    if (std::string problem = levelProblem(table, data.altiDistance); !problem.empty())
        return problem;
    return extentProblem(data);
}

} // namespace

std::string Contours::toBytes() const
{
    const detail::ContourData& data = *contourData;
    const SegmentTable& table = data.segments;
    ByteWriter writer;
    writer.out.append(layoutName);
    writer.putExtent(data.extent);
    writer.putExtent(data.lineStoreExtent);
    writer.putNumber(data.altiDistance);
    writer.putText(data.coordinateSystem);
    const size_t count = table.segHeightIndex.size();
    writer.putWord(count, 8);
    writer.out.reserve(writer.out.size() + count * bytesPerSegment);
    for (const int32_t index : table.segHeightIndex)
        writer.putWord(static_cast<uint32_t>(index), 4);
    for (const std::vector<double>* column :
         {&table.segHeight, &table.segX1, &table.segY1, &table.segX2, &table.segY2})
        for (const double value : *column)
            writer.putNumber(value);
    return std::move(writer.out);
}

ContoursRead Contours::fromBytes(std::string_view bytes)
{
    ContoursRead read;
    read.status = Status::inputUnreadable;
    ByteReader reader(bytes);
    if (!reader.skip(layoutName)) {
        read.message = "these bytes are not contours of this version of Velmora";
        return read;
    }
    auto data = std::make_shared<detail::ContourData>();
    data->extent = reader.extent();
    data->lineStoreExtent = reader.extent();
    data->altiDistance = reader.number();
    data->coordinateSystem = reader.text();
    const uint64_t count = reader.word(8);
    // The count is checked against the bytes left before anything is
    // allocated for it.
    if (!reader.ok() || count > uint64_t(std::numeric_limits<int32_t>::max()) ||
        count > reader.left() / bytesPerSegment || reader.left() != count * bytesPerSegment) {
        read.message = "the bytes of the contours are cut short or run on";
        return read;
    }
    SegmentTable& table = data->segments;
    table.segHeightIndex.resize(count);
    for (int32_t& index : table.segHeightIndex)
        index = static_cast<int32_t>(static_cast<uint32_t>(reader.word(4)));
    for (std::vector<double>* column :
         {&table.segHeight, &table.segX1, &table.segY1, &table.segX2, &table.segY2}) {
        column->resize(count);
        for (double& value : *column)
            value = reader.number();
    }
    if (const std::string problem = readerProblem(*data); !problem.empty()) {
        read.message = "the bytes of the contours are damaged: " + problem;
        return read;
    }
    read.status = Status::ok;
    read.contours = Contours(std::move(data));
    return read;
}

} // namespace velmora
