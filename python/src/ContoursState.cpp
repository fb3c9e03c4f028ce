// SPDX-License-Identifier: MIT
//
// The public API builds contours from a file or from lines, but hands no
// lines back, and a file may not exist where the value is unpickled (a
// Dask worker on another machine). So the state is the data behind the
// value itself, taken through the library's own detail type, and rebuilt
// into it unchanged: the segments keep their order, which the ring search
// uses to rank equally near segments, and the contour interval is the
// one derived from the original lines.
#include "ContoursState.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>

#include "api/ContourData.h"

namespace py = pybind11;

namespace velmora::python
{

namespace
{

// The version of the tuple's layout, first in the tuple.
constexpr int stateVersion = 1;
constexpr size_t stateSize = 13;

template <typename T>
py::array_t<T> arrayOf(const std::vector<T>& column)
{
    py::array_t<T> array(static_cast<py::ssize_t>(column.size()));
    if (!column.empty())
        std::memcpy(array.mutable_data(), column.data(), column.size() * sizeof(T));
    return array;
}

template <typename T>
std::vector<T> columnOf(const py::handle& value, size_t expected, const char* name)
{
    const auto array = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(value);
    if (!array || array.ndim() != 1 || size_t(array.shape(0)) != expected)
        throw py::value_error(std::string("the pickled contours' column ") + name + " does not hold "
                              + std::to_string(expected) + " values");
    return std::vector<T>(array.data(), array.data() + expected);
}

} // namespace

py::tuple contoursState(const Contours& contours)
{
    const detail::ContourData& data = contours.data();
    const SegmentTable& segments = data.segments;
    return py::make_tuple(stateVersion, data.extent.xMin, data.extent.yMin, data.extent.xMax,
                          data.extent.yMax, data.altiDistance, py::bytes(data.coordinateSystem),
                          arrayOf(segments.segHeightIndex), arrayOf(segments.segHeight),
                          arrayOf(segments.segX1), arrayOf(segments.segY1), arrayOf(segments.segX2),
                          arrayOf(segments.segY2));
}

Contours contoursFromState(const py::tuple& state)
{
    if (state.size() != stateSize || state[0].cast<int>() != stateVersion)
        throw py::value_error("not the pickled state of velmora.Contours of this version");
    auto data = std::make_shared<detail::ContourData>();
    data->extent = {state[1].cast<double>(), state[2].cast<double>(), state[3].cast<double>(),
                    state[4].cast<double>()};
    data->altiDistance = state[5].cast<double>();
    data->coordinateSystem = state[6].cast<std::string>();
    const size_t count = size_t(py::len(state[8]));
    SegmentTable& segments = data->segments;
    segments.segHeightIndex = columnOf<int32_t>(state[7], count, "height index");
    segments.segHeight = columnOf<double>(state[8], count, "height");
    segments.segX1 = columnOf<double>(state[9], count, "x1");
    segments.segY1 = columnOf<double>(state[10], count, "y1");
    segments.segX2 = columnOf<double>(state[11], count, "x2");
    segments.segY2 = columnOf<double>(state[12], count, "y2");
    return Contours(std::move(data));
}

} // namespace velmora::python
