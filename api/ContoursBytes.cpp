// Contours as bytes: a header that names the layout, the numbers of the
// value, then the segment table column by column. Every number is written
// little-endian whatever the machine, doubles bit for bit, so that a value
// sent from one machine grids the same on another.
#include "velmora/Contours.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/ContourData.h"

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
    read.status = Status::ok;
    read.contours = Contours(std::move(data));
    return read;
}

} // namespace velmora
