// SPDX-License-Identifier: MIT
//
// velmora._velmora: the Python binding of the public library. It only
// converts: paths to the file system's bytes, lines from NumPy arrays,
// heights into NumPy arrays (no copy: the library writes straight into
// the array's memory), statuses into exceptions with the library's own
// messages. The interpolation runs without the GIL; its progress callback
// takes the GIL back for a moment to let Python handle a pending signal,
// and stops the run when the handler raised (Ctrl-C: KeyboardInterrupt).
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "VelmoraVersion.h"
#include "velmora/Velmora.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using velmora::Contours;
using velmora::Status;

// The library's messages are bytes: UTF-8 text around file names that may
// be any bytes. They become str as os.fsdecode makes one (surrogateescape),
// so that os.fsencode gives a name in them back exactly.
py::str textOf(const std::string& message)
{
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(message.data(), py::ssize_t(message.size()));
    // A null result means Python has already set the decoding error, so error_already_set only has
    // to pick it up. The decoded object is a new reference, and reinterpret_steal takes it over
    // without counting it again; borrowing it here would leak one str per message.
    if (text == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// Sets the Python error first and then throws error_already_set, which fetches that error and
// carries it to pybind11's call wrapper. Both steps touch the interpreter, so the caller must hold
// the GIL: the functions below close their gil_scoped_release block before they look at a status.
[[noreturn]] void raiseAs(PyObject* type, const std::string& message)
{
    PyErr_SetObject(type, textOf(message).ptr());
    throw py::error_already_set();
}

// The module's exceptions, all under velmora.Error, each also the built-in
// exception a Python program would catch for it, so that `except
// ValueError` and `except OSError` keep working. Made once, at import.
struct Errors
{
    PyObject* error = nullptr;        // velmora.Error
    PyObject* input = nullptr;        // refused values, rasters, settings: ValueError
    PyObject* tooManyNodes = nullptr; // more nodes than a count or the memory holds: also MemoryError
    PyObject* file = nullptr;         // a file that cannot be read or written: OSError
    PyObject* missingFile = nullptr;  // a contour file that does not exist: FileNotFoundError
    PyObject* cancelled = nullptr;    // the run was stopped: RuntimeError
};
// The pointers are null until addErrors has run during import. They are plain pointers and not
// py::object values, so no destructor touches the interpreter when the process ends.
Errors errors;

// Creates one exception class as velmora.<name>, publishes it in the module and returns it for the
// errors table. The order of the bases is the order in which Python looks up methods, so the
// velmora class stands before the built-in one.
PyObject* addError(py::module_& m, const char* name, std::initializer_list<PyObject*> bases, const char* doc)
{
    // A new tuple of this size has empty slots, so the loop has to fill each one before the tuple
    // is handed to Python. Assigning a borrowed object adds a reference of the tuple's own, and
    // the base classes keep theirs.
    py::tuple baseTuple(bases.size());
    size_t k = 0;
    for (PyObject* base : bases)
        baseTuple[k++] = py::reinterpret_borrow<py::object>(base);
    PyObject* type =
        PyErr_NewExceptionWithDoc((std::string("velmora.") + name).c_str(), doc, baseTuple.ptr(), nullptr);
    // Creation fails with the Python error already set, for instance when the layouts of two bases
    // cannot be combined. The import then ends with that error.
    if (type == nullptr)
        throw py::error_already_set();
    // The module gets a reference of its own, while the one returned by PyErr_NewExceptionWithDoc
    // stays with the errors table and is not given back. The class therefore outlives a deletion
    // of the module's attribute, and raiseAs can still use the pointer.
    m.add_object(name, py::reinterpret_borrow<py::object>(type));
    return type;
}

void addErrors(py::module_& m)
{
    // The order of these calls matters, since each class takes its base from a field filled
    // further up: error comes before all others, input before tooManyNodes, file before
    // missingFile. A class created too early would get a null pointer as its base.
    errors.error = addError(m, "Error", {PyExc_Exception},
                            "The root of every exception velmora raises for its own reasons; each one is\n"
                            "also the built-in exception a program would catch for it.");
    errors.input = addError(m, "InputError", {errors.error, PyExc_ValueError},
                            "Values the library refuses, with its reason: a raster, a window, a setting, an\n"
                            "option, contours without any point. Also a ValueError.");
    // This class derives from InputError, so a handler for InputError or ValueError catches it
    // too. A program that wants to treat an oversized raster differently has to name
    // TooManyNodesError before those.
    errors.tooManyNodes =
        addError(m, "TooManyNodesError", {errors.input, PyExc_MemoryError},
                 "A raster with more nodes than a 32-bit count or this machine's memory holds:\n"
                 "make it smaller or the width larger. Also a MemoryError.");
    errors.file = addError(m, "FileError", {errors.error, PyExc_OSError},
                           "A file that cannot be read or written as asked; the message names it and\n"
                           "the reason. Also an OSError.");
    errors.missingFile = addError(m, "MissingFileError", {errors.file, PyExc_FileNotFoundError},
                                  "A contour file that does not exist; the message names it. Also a\n"
                                  "FileNotFoundError.");
    errors.cancelled = addError(m, "CancelledError", {errors.error, PyExc_RuntimeError},
                                "A run that its progress callback asked to stop; no file was replaced.\n"
                                "Also a RuntimeError.");
}

// Used for arguments the binding refuses on its own, before the library sees them, and as the last
// resort of raiseFor. Like raiseAs it does not return, so the code behind a failed check may rely
// on the check having passed.
[[noreturn]] void raiseInput(const std::string& message)
{
    raiseAs(errors.input, message);
}

// The exception for a status other than ok, carrying the library's message.
// The library tells a missing file from an unreadable one only in words,
// so the binding looks at the path itself for MissingFileError.
[[noreturn]] void raiseFor(Status status, const std::string& message, const std::string& path = {},
                           bool tooManyNodes = false)
{
    // Cases that have an exception of their own throw inside the switch; the others break out to
    // the InputError at the end. There is no default label, so a status added to the enum also
    // ends up as InputError until it gets a case here.
    switch (status) {
    case Status::inputUnreadable: {
        std::error_code error;
        // With an error_code, exists() returns false and no error for a path that is not there,
        // but false with an error when the path could not be examined, such as inside a folder
        // without search permission. Only the first counts as missing; the second stays a plain
        // FileError. An empty path, the default for calls without a file, skips the test.
        if (!path.empty() && !std::filesystem::exists(std::filesystem::path(path), error) && !error)
            raiseAs(errors.missingFile, message);
        raiseAs(errors.file, message);
    }
    case Status::resultRefused:
    case Status::notWritten:
        raiseAs(errors.file, message);
    // A run stopped by a Python signal does not arrive here: interpolateGrid throws the signal
    // handler's own exception before it looks at the status.
    case Status::cancelled:
        raiseAs(errors.cancelled, message);
    case Status::rasterRefused:
        // The flag comes from the raster layout and only has a meaning for a refused raster.
        // Without it a refusal, such as one for a bad width, becomes a plain InputError.
        if (tooManyNodes)
            raiseAs(errors.tooManyNodes, message);
        break;
    case Status::ok:
    case Status::noInput:
    case Status::noContours:
    case Status::settingsRefused:
        break;
    }
    // An empty message is replaced by a text about missing contours, so that the exception never
    // reaches the user without words. Callers test for ok first, because this function throws for
    // ok as well.
    raiseInput(message.empty() ? std::string("no contours were given") : message);
}

// A path as the file system's bytes (os.fsencode), so that any name a
// Python program can open reaches the library unchanged.
std::string systemPath(const py::object& path)
{
    // os.fsencode takes str, bytes and os.PathLike and raises TypeError for anything else, which
    // passes through to the caller. The result is a bytes object, and the cast copies its bytes
    // into the string without decoding them.
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// Layer, field and driver names take the same route as paths and reach the library in the file
// system's encoding. The callers turn None into an empty string with value_or, so None and "" mean
// the same to them.
std::optional<std::string> optionalText(const py::object& value)
{
    if (value.is_none())
        return std::nullopt;
    return systemPath(value);
}

void warn(const std::string& message)
{
    // warnings.warn, since PyErr_WarnEx takes UTF-8 only; no Python frame
    // stands for this function, so the levels count as PyErr_WarnEx's do.
    py::module_::import("warnings").attr("warn")(textOf(message), py::handle(PyExc_UserWarning), 2);
}

velmora::Contours readContours(const py::object& path, const py::object& layer, const py::object& heightField)
{
    const std::string file = systemPath(path);
    velmora::ReadOptions options;
    options.layer = optionalText(layer).value_or("");
    options.heightField = optionalText(heightField).value_or("");
    // Declared outside the block below, so that the result survives it and is examined only once
    // the GIL is back.
    velmora::ContoursRead read;
    {
        // Path and options are C++ strings by now, so the library call touches no Python object
        // and other Python threads can run while the file is read. Any Python access moved into
        // this block would need the GIL again.
        py::gil_scoped_release release;
        read = velmora::readContours(file, options);
    }
    // For an empty path the library's message is replaced by one that says no file was named. The
    // path goes along so that raiseFor can tell a missing file from an unreadable one.
    if (read.status != Status::ok)
        raiseFor(read.status, file.empty() ? std::string("no contour file was named") : read.message, file);
    // Warnings are issued only after a successful read. If the program's warning filter turns them
    // into errors, the first one throws here and the contours already read are dropped.
    for (const std::string& warning : read.warnings)
        warn(warning);
    return read.contours;
}

velmora::Contours contoursFromLines(const py::sequence& lines, const py::sequence& heights,
                                    const py::object& crs)
{
    // The counts are compared before anything is converted, because the loop below uses the same
    // index k for both sequences. Three lines with two heights are refused here and do not fail in
    // the middle of the loop.
    if (py::len(lines) != py::len(heights))
        raiseInput(std::to_string(py::len(lines)) + " lines were given with " +
                   std::to_string(py::len(heights)) + " heights; each line needs one height");
    std::vector<velmora::ContourLine> contourLines(py::len(lines));
    for (size_t k = 0; k < contourLines.size(); ++k) {
        // ensure() accepts anything NumPy can turn into doubles, such as a list of pairs or an
        // integer array, and copies only when type or memory layout differ. It gives a null object
        // on failure, which the next test catches together with a wrong shape. An empty list has
        // one dimension and is refused; an array of shape (0, 2) passes as a line without
        // vertices.
        const auto vertices =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(lines[k]);
        if (!vertices || vertices.ndim() != 2 || vertices.shape(1) != 2) {
            // Drops any error a failed conversion has left behind, so that the InputError is
            // raised on its own, with the index of the line at fault.
            PyErr_Clear();
            raiseInput("lines[" + std::to_string(k) + "] is not an (N, 2) array of vertices (x, y)");
        }
        velmora::ContourLine& line = contourLines[k];
        line.height = heights[k].cast<double>();
        const auto count = size_t(vertices.shape(0));
        line.x.resize(count);
        line.y.resize(count);
        // The conversion guarantees rows packed one after another, so vertex v sits at positions
        // 2v and 2v + 1. The vertices (0, 5) and (10, 7) lie in memory as 0, 5, 10, 7 and become x
        // = {0, 10} and y = {5, 7}. Without c_style a transposed or sliced array would be read in
        // the wrong order.
        const double* xy = vertices.data();
        for (size_t v = 0; v < count; ++v) {
            line.x[v] = xy[2 * v];
            line.y[v] = xy[2 * v + 1];
        }
    }
    const std::string system = crs.is_none() ? std::string() : crs.cast<std::string>();
    // From here on only C++ data is used. The release object is the last local declared and so the
    // first destroyed: the result is built without the GIL, and the lock is back before pybind11
    // turns the result into a Python object.
    py::gil_scoped_release release;
    return Contours::fromLines(contourLines, system);
}

// The library marks an unknown coordinate system by an empty string; Python callers get None for
// it, which they can hand straight on as the crs argument of GridWriter.
py::object crsOf(const Contours& contours)
{
    if (contours.coordinateSystem().empty())
        return py::none();
    return py::str(contours.coordinateSystem());
}

// The request of the Python calls; window = (column, row, columns, rows),
// row 0 the southern row, as velmora-grid --window takes it.
// The spacing of the nodes: one number for square cells, or (along x,
// along y) for cells that are not square.
void setSpacing(velmora::RasterRequest& request, const py::object& width)
{
    // A str is a sequence to Python too, so it is excluded by name; it then fails in the
    // conversion to a number and is not taken apart into characters.
    if (!py::isinstance<py::sequence>(width) || py::isinstance<py::str>(width)) {
        request.cellSize = width.cast<double>();
        return;
    }
    const auto sizes = width.cast<std::vector<double>>();
    if (sizes.size() != 2)
        raiseInput("width must be a number, or (along x, along y) for cells that are not square");
    request.cellSize = sizes[0];
    // Two equal sizes are stored as 0, the mark for square cells, so (10, 10) makes the same
    // request as the single number 10. With (10, 20) the cell size is 10 and the height 20.
    request.cellHeight = sizes[1] == sizes[0] ? 0.0 : sizes[1];
    // A height of 0 would mean "as wide"; here it is refused as the library
    // refuses a width of 0.
    if (sizes[1] == 0.0)
        request.cellHeight = std::numeric_limits<double>::quiet_NaN();
}

// Builds the request shared by the raster functions and GridWriter. It checks only what would be
// lost in the conversion; the corners and the size of the raster are judged later, when the
// library lays the raster out.
velmora::RasterRequest requestOf(double xMin, double yMin, double xMax, double yMax, const py::object& width,
                                 const py::object& window)
{
    velmora::RasterRequest request{xMin, yMin, xMax, yMax, 0.0, {}};
    setSpacing(request, width);
    // Without a window the request keeps its default one, which the library takes as the whole
    // raster.
    if (window.is_none())
        return request;
    // Read as 64-bit numbers first, so that a value too large for 32 bits can be named in the
    // message. Narrowed without the test, 4294967296 columns would become 0, and 0 columns ask for
    // the whole raster. Negative numbers within the range go on to the library as given.
    const auto values = window.cast<std::vector<int64_t>>();
    if (values.size() != 4)
        raiseInput("window must be (column, row, columns, rows), row 0 the southern row");
    for (const int64_t value : values)
        if (value < INT32_MIN || value > INT32_MAX)
            raiseInput("window (" + std::to_string(values[0]) + ", " + std::to_string(values[1]) + ", " +
                       std::to_string(values[2]) + ", " + std::to_string(values[3]) +
                       ") holds a number beyond a 32-bit count");
    request.window = {int32_t(values[0]), int32_t(values[1]), int32_t(values[2]), int32_t(values[3])};
    // The library reads zero columns as "the whole raster"; here a window
    // always means a window, so an empty one is refused.
    if (request.window.columns == 0 || request.window.rows == 0)
        raiseInput("The window of " + std::to_string(values[2]) + " x " + std::to_string(values[3]) +
                   " nodes has no node: a window needs at least one column and one row.");
    return request;
}

// Returns only layouts the library accepted, so callers can allocate arrays from rows and columns
// without another test. A refusal leaves as an exception, with the flag that separates
// TooManyNodesError from InputError.
velmora::RasterLayout layoutOf(const velmora::RasterRequest& request)
{
    velmora::RasterLayout layout = velmora::layoutRaster(request);
    if (layout.status != Status::ok)
        raiseFor(layout.status, layout.message, {}, layout.tooManyNodes);
    return layout;
}

// Polygons given as Python sequences: each polygon a sequence of rings,
// its outline first, each ring an (N, 2) array of vertices (x, y).
std::vector<velmora::Polygon> polygonsFrom(const py::sequence& polygons)
{
    std::vector<velmora::Polygon> result(py::len(polygons));
    for (size_t p = 0; p < result.size(); ++p) {
        const py::object polygon = polygons[p];
        // The test for str is needed because a string would pass as a sequence and its characters
        // would be tried as rings, which gives a misleading message. The index in the text is the
        // polygon's place in the list.
        if (!py::isinstance<py::sequence>(polygon) || py::isinstance<py::str>(polygon))
            raiseInput("clip[" + std::to_string(p) + "] is not a polygon: a sequence of (N, 2) rings");
        for (const py::handle ring : polygon.cast<py::sequence>()) {
            const auto vertices =
                py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(ring);
            if (!vertices || vertices.ndim() != 2 || vertices.shape(1) != 2) {
                PyErr_Clear();
                raiseInput("a ring of clip[" + std::to_string(p) +
                           "] is not an (N, 2) array of vertices (x, y)");
            }
            // The ring is added only after its shape has been checked. The reference is valid
            // until the next emplace_back on the same polygon, which may move the rings, so it
            // must not be kept beyond this turn of the loop.
            velmora::Ring& target = result[p].rings.emplace_back();
            const double* xy = vertices.data();
            for (py::ssize_t v = 0; v < vertices.shape(0); ++v) {
                target.x.push_back(xy[2 * v]);
                target.y.push_back(xy[2 * v + 1]);
            }
        }
    }
    return result;
}

// The text or path of a boundary source: a str as it is (a path, WKT or
// "hull"), bytes and os.PathLike as the file system's bytes, the WKT of an
// object that has one (a shapely geometry).
std::string boundaryText(const py::object& clip)
{
    if (py::isinstance<py::str>(clip))
        return clip.cast<std::string>();
    // An object that has both a wkt and a __fspath__ counts as a path and goes to the last line.
    // Only one with a wkt alone gives its text.
    if (py::hasattr(clip, "wkt") && !py::hasattr(clip, "__fspath__"))
        return py::str(clip.attr("wkt")).cast<std::string>();
    return systemPath(clip);
}

// Only list and tuple count as ready polygons. polygonList returns lists, so the result of
// boundary() is recognised here when it comes back as clip; a NumPy array is not, and is treated
// as a source to be read.
bool isPolygonList(const py::object& clip)
{
    return py::isinstance<py::list>(clip) || py::isinstance<py::tuple>(clip);
}

// The polygons of clip for the contours, in their coordinate system: a
// source read by the library, or polygons already read.
std::vector<velmora::Polygon> boundaryOf(const py::object& clip, const Contours& contours,
                                         const py::object& layer = py::none(),
                                         const py::object& where = py::none())
{
    if (clip.is_none())
        return {};
    // Ready polygons do not pass through the library's reader: layer and where have no effect on
    // them, and their vertices are taken as they are, without a change of coordinate system.
    if (isPolygonList(clip))
        return polygonsFrom(clip);
    velmora::BoundarySource source{boundaryText(clip), optionalText(layer).value_or(""),
                                   where.is_none() ? std::string() : where.cast<std::string>()};
    velmora::BoundaryRead read;
    {
        // The source holds copies of the texts, and the contours belong to the Python argument,
        // which stays alive for the whole call. Nothing inside needs the GIL, so other threads run
        // while the file is read and its vertices are transformed.
        py::gil_scoped_release release;
        read = velmora::readBoundary(source, contours);
    }
    if (read.status != Status::ok)
        raiseFor(read.status, read.message, source.source);
    return read.polygons;
}

// The counterpart of polygonsFrom: polygons and rings keep their order, and each ring of n
// vertices becomes a new (n, 2) array with x and y side by side. The arrays own their memory, so
// they stay valid after the C++ polygons are gone.
py::list polygonList(const std::vector<velmora::Polygon>& polygons)
{
    py::list result;
    for (const velmora::Polygon& polygon : polygons) {
        py::list rings;
        for (const velmora::Ring& ring : polygon.rings) {
            py::array_t<double> vertices({py::ssize_t(ring.x.size()), py::ssize_t(2)});
            double* xy = vertices.mutable_data();
            for (size_t v = 0; v < ring.x.size(); ++v) {
                xy[2 * v] = ring.x[v];
                xy[2 * v + 1] = ring.y[v];
            }
            rings.append(vertices);
        }
        result.append(rings);
    }
    return result;
}

// threads=None: one per core; max_distance=None: no limit. The library
// refuses a distance that is not positive (ValueError).
velmora::InterpolationOptions searchOptions(const py::object& threads, const py::object& maxDistance,
                                            const std::string& method,
                                            std::vector<velmora::Polygon> boundary = {})
{
    velmora::InterpolationOptions options;
    // parseMethod writes the method into the options through its second argument and returns false
    // for a name it does not know. The name is therefore checked before any other option is looked
    // at.
    if (!velmora::parseMethod(method, options.method))
        raiseInput("method must be \"rings\" or \"distance\", not \"" + method + "\"");
    options.boundary = std::move(boundary);
    if (!threads.is_none()) {
        const auto count = threads.cast<long long>();
        // With None the library's default is left alone. A number is read as long long and capped
        // at 1 << 20, that is 1,048,576, so the cast to int cannot overflow: 3,000,000,000 threads
        // become 1,048,576. Since the value is an upper limit, the cap still lets the library
        // choose fewer.
        if (count < 1)
            raiseInput("threads must be 1 or more (None: one per core), not " + std::to_string(count));
        options.threads = static_cast<int>(std::min<long long>(count, 1 << 20));
    }
    if (!maxDistance.is_none())
        options.maxDistance = maxDistance.cast<double>();
    return options;
}

// Rows of `rows` x `columns` values turned upside down in place: the
// library writes the southern row first, NumPy users expect the northern.
template <typename T> void turnNorthUp(T* values, int64_t rows, int64_t columns)
{
    // Swaps the outermost rows and moves inwards until the indices meet. With 5 rows it swaps 0
    // with 4 and 1 with 3 and leaves row 2 in place; with 0 or 1 rows nothing happens. The 64-bit
    // indices keep south * columns from overflowing on large rasters. A second call restores the
    // first order, so the same function serves results going out and blocks coming in.
    for (int64_t south = 0, north = rows - 1; south < north; ++south, --north)
        std::swap_ranges(values + south * columns, values + (south + 1) * columns, values + north * columns);
}

// The two arrays of one run, which have the same shape when states were asked for. Otherwise
// states is an empty array that the caller must not hand out.
struct Grid
{
    py::array_t<double> heights;
    py::array_t<uint8_t> states;
};

// The one route from the three grid functions into the interpolation: lay out the raster, allocate
// the arrays, run without the GIL, turn the rows, raise or return. The options are taken by value,
// so setting the states and the callback here does not change the caller's copy.
Grid interpolateGrid(const Contours& contours, const velmora::RasterRequest& request,
                     velmora::InterpolationOptions options, bool withStates)
{
    // The layout comes first because it gives the array shape, and because a raster that is too
    // large is then refused with the library's reason before NumPy tries to allocate it.
    const velmora::RasterLayout layout = layoutOf(request);
    const std::vector<py::ssize_t> shape{layout.rows, layout.columns};
    // NumPy does not fill these arrays, so they hold arbitrary values until the library has
    // written them. When the run fails the function throws and they are freed, so no half-written
    // grid reaches Python.
    Grid grid{py::array_t<double>(shape), withStates ? py::array_t<uint8_t>(shape) : py::array_t<uint8_t>()};
    const auto nodes = size_t(layout.nodes());
    // The addresses are taken while the GIL is held. During the run no other code has a reference
    // to the arrays, so writing to their memory without the GIL cannot collide with Python code.
    double* heights = grid.heights.mutable_data();
    uint8_t* states = withStates ? grid.states.mutable_data() : nullptr;

    bool interrupted = false;
    if (withStates)
        options.states = std::span<uint8_t>(states, nodes);
    // The callback captures the flag by reference, which is valid because interpolate() returns
    // before this function does. Python handles signals on its main thread only; when the callback
    // runs on another thread, PyErr_CheckSignals returns 0 and the run goes on.
    options.progress = [&interrupted](int64_t, int64_t) {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
            // A nonzero result means a handler has raised, and its exception stays set in this
            // thread. The flag remembers this, since the false returned here only tells the
            // library to stop and carries no reason.
            interrupted = true;
            return false;
        }
        return true;
    };
    velmora::Interpolation result;
    {
        py::gil_scoped_release release;
        result = velmora::interpolate(contours, request, std::span<double>(heights, nodes), options);
        // The rows are turned only after a successful run, while the GIL is still released: this
        // is plain memory work and can take a while on a large raster. Heights and states have to
        // be turned together, or their rows would no longer match.
        if (result.status == Status::ok) {
            turnNorthUp(heights, layout.rows, layout.columns);
            if (withStates)
                turnNorthUp(states, layout.rows, layout.columns);
        }
    }
    // This test has to come before the one on the status. A stopped run does not report ok, and
    // raiseFor would then set an exception of its own over the KeyboardInterrupt that is waiting
    // to be picked up.
    if (interrupted)
        throw py::error_already_set();
    if (result.status != Status::ok)
        raiseFor(result.status, result.message, {}, result.layout.tooManyNodes);
    return grid;
}

// velmora.GridWriter: a grid file written block by block, row 0 of a
// block its northern row as NumPy has it, offsets counted from the
// raster's north-west node as rasterio's windows count them.
class PythonGridWriter
{
public:
    // Opens the file at once, and throws when that fails, so Python never holds a writer whose
    // opening was refused. The layout is made first in the initialiser list: a bad raster is
    // reported before the path is converted or anything is opened.
    PythonGridWriter(const py::object& path, const velmora::RasterRequest& request, const py::object& crs,
                     const py::object& dtype, const py::object& nodata,
                     const std::vector<std::string>& options, const py::object& format, bool states)
        : layout(layoutOf(request)), file(systemPath(path))
    {
        velmora::GridFileOptions fileOptions;
        fileOptions.content = states ? velmora::GridContent::states : velmora::GridContent::heights;
        // The type is checked even when states are written, so an unknown dtype is refused in that
        // case too.
        fileOptions.dataType = dataTypeOf(dtype);
        // The option stays unset for None, which lets the library use its default; a number given
        // by the caller replaces it.
        if (!nodata.is_none())
            fileOptions.noData = nodata.cast<double>();
        fileOptions.creationOptions = options;
        fileOptions.format = optionalText(format).value_or("");
        fileOptions.coordinateSystem = crs.is_none() ? std::string() : crs.cast<std::string>();
        Status status;
        {
            py::gil_scoped_release release;
            status = writer.open(file, layout, fileOptions);
        }
        check(status);
        // Warnings follow the status test, so a failed opening raises its error without them. A
        // warning that the program's filter turns into an exception ends the construction, and the
        // caller gets no writer.
        for (const std::string& warning : writer.warnings())
            warn(warning);
    }

    // Turns a block from NumPy's north-first order into the library's south-first order, in both
    // the order of its rows and its position. pybind11 has already converted the argument to
    // packed doubles, so blocks of other number types or memory layouts are accepted.
    void write(const py::array_t<double, py::array::c_style | py::array::forcecast>& block, int64_t row,
               int64_t column)
    {
        if (block.ndim() != 2)
            raiseInput("a block is a (rows, columns) array, not one of " + std::to_string(block.ndim()) +
                       " dimensions");
        const int64_t rows = block.shape(0);
        const int64_t columns = block.shape(1);
        // The row test subtracts where it could add, so a huge row cannot overflow the sum, and
        // rows > layout.rows is tested first to keep the difference from going negative. In a grid
        // of 100 rows a block of 30 may start at row 70 at most: row 80 fails because 80 > 100 -
        // 30.
        if (row < 0 || column < 0 || rows > layout.rows || row > layout.rows - rows || column > INT32_MAX)
            raiseInput("the block of " + std::to_string(columns) + " x " + std::to_string(rows) +
                       " nodes at row " + std::to_string(row) + ", column " + std::to_string(column) +
                       " does not lie inside the grid of " + std::to_string(layout.columns) + " x " +
                       std::to_string(layout.rows) + " nodes");
        // The rows are turned in a copy, because block may be the caller's own array and must not
        // change. The copy also lets the library read the values without the GIL while other
        // Python threads use the original.
        std::vector<double> southFirst(block.data(), block.data() + block.size());
        Status status;
        {
            py::gil_scoped_release release;
            turnNorthUp(southFirst.data(), rows, columns);
            // The library counts rows from the south and wants the block's southern row. In a grid
            // of 100 rows a block of 30 at row 0, the northern edge, starts at 100 - 0 - 30 = 70
            // and fills rows 70 to 99; the same block at row 70 starts at 0.
            status = writer.write(int32_t(column), int32_t(layout.rows - row - rows), int32_t(columns),
                                  int32_t(rows), southFirst);
        }
        check(status);
    }

    void commit()
    {
        Status status;
        {
            py::gil_scoped_release release;
            status = writer.commit();
        }
        // Raising needs the GIL, so the status is carried out of the block and checked here. A
        // commit that fails reaches Python as an exception with the writer's message.
        check(status);
    }

    // Abandoning gives no status, so nothing is raised here. Unlike open, write and commit it
    // keeps the GIL.
    void abandon() { writer.abandon(); }
    bool isOpen() const { return writer.isOpen(); }
    const std::string& path() const { return file; }

private:
    static velmora::DataType dataTypeOf(const py::object& dtype)
    {
        // numpy.dtype brings the many spellings of a type to one name: "f4", numpy.float32 and
        // "float32" all give "float32". It reads None as float64, and raises its own TypeError for
        // something that is no type at all. A valid type missing from the table, such as uint8,
        // gets the InputError below.
        const std::string name = py::str(py::module_::import("numpy").attr("dtype")(dtype).attr("name"));
        static const std::pair<const char*, velmora::DataType> types[] = {
            {"float32", velmora::DataType::float32},
            {"float64", velmora::DataType::float64},
            {"int16", velmora::DataType::int16},
            {"uint16", velmora::DataType::uint16},
            {"int32", velmora::DataType::int32}};
        for (const auto& [typeName, type] : types)
            if (name == typeName)
                return type;
        raiseInput("dtype must be float32, float64, int16, uint16 or int32, not " + name);
    }

    // The message is read from the writer and describes its latest call, so check() has to follow
    // directly on the call whose status it is given, with the GIL held again.
    void check(Status status)
    {
        if (status != Status::ok)
            raiseFor(status, writer.message(), file);
    }

    // Members are initialised in the order in which they stand here, whatever the constructor's
    // list says. The layout must stay ahead of the file and the writer, as the constructor's body
    // opens the writer with both.
    velmora::RasterLayout layout;
    std::string file;
    velmora::GridWriter writer;
};

} // namespace

PYBIND11_MODULE(_velmora, m)
{
    m.doc() = "Elevation grids from contour lines: the binding of the Velmora library.";
    m.attr("__version__") = VELMORA_VERSION;
    // Runs before anything else is registered, so the errors table is complete by the time a bound
    // function can raise from it.
    addErrors(m);

    // Contours is registered before the functions that take it, because pybind11 writes a
    // function's signature into its help text when it is defined. A class registered later would
    // appear there under its C++ name.
    py::class_<Contours>(m, "Contours", R"doc(
A set of contour lines ready to be gridded: their extent, their segment
table (every straight piece of every line with its height) and their
coordinate system. Made by read_contours() or Contours.from_lines();
read-only, so one value can serve many grids, also from several threads.
Pickling keeps the segment table itself, so that an unpickled value (on a
Dask worker, say) grids exactly as the original, without the file.
)doc")
        .def(py::init<>(), "Contours without any line: every node of a grid of them is blank.")
        .def_static("from_lines", &contoursFromLines, "lines"_a, "heights"_a, "crs"_a = py::none(), R"doc(
Contours from lines in memory.

lines: a sequence of (N, 2) arrays of vertices (x, y), one per line,
    taken vertex by vertex exactly as a BNA record of the same points
    would be; a line of fewer than two vertices gives no segment.
heights: a sequence of numbers, one per line.
crs: the coordinate system (WKT, an authority code such as "EPSG:2193" or
    a PROJ string), kept as given; None for none.

Raises velmora.InputError (a ValueError) when the counts differ or a line is
not an (N, 2) array.
)doc")
        .def_property_readonly(
            "extent",
            [](const Contours& c) {
                const velmora::Extent e = c.extent();
                return py::make_tuple(e.xMin, e.yMin, e.xMax, e.yMax);
            },
            "(xmin, ymin, xmax, ymax) of the lines' vertices; (1e10, 1e10, 0, 0) without any vertex.")
        .def_property_readonly("crs", &crsOf,
                               "The coordinate system as WKT (as given to from_lines), or None when unknown.")
        .def_property_readonly("segment_count", &Contours::segmentCount,
                               "The number of straight pieces between consecutive vertices of a line.")
        .def_property_readonly("empty", &Contours::empty, "True when there is no segment.")
        .def("__len__", &Contours::segmentCount, "The number of segments.")
        .def("__repr__",
             [](const Contours& c) {
                 const velmora::Extent e = c.extent();
                 return py::str("<velmora.Contours: {} segments, extent ({}, {}, {}, {}){}>")
                     .format(c.segmentCount(), e.xMin, e.yMin, e.xMax, e.yMax,
                             c.coordinateSystem().empty() ? "" : ", with a coordinate system");
             })
        .def(py::pickle([](const Contours& c) { return py::bytes(c.toBytes()); },
                        [](const py::bytes& state) {
                            // The view points into the bytes object, which pybind11 keeps alive
                            // during the call, so the state is not copied for parsing. Bytes the
                            // library does not accept give an InputError and no Contours value.
                            velmora::ContoursRead read = Contours::fromBytes(std::string_view(state));
                            if (read.status != Status::ok)
                                raiseInput(read.message);
                            return read.contours;
                        }));

    m.def("read_contours", &readContours, "path"_a, "layer"_a = py::none(), "height_field"_a = py::none(),
          R"doc(
Reads a contour file: a .bna file with Velmora's Atlas BNA reader, any
other through GDAL's vector drivers (GeoPackage, Shapefile, GeoJSON, DXF...).
Each line, each part of a multi-line and each ring of a polygon becomes a
contour, vertex by vertex.

path: str, bytes or os.PathLike.
layer: the layer to read; None: the first layer of lines or polygons.
height_field: the numeric field holding the heights; None: the one field
    called elev, elevation, height, hoehe, z, contour or level, else the
    lines' Z when all vertices of a line share one.

Departures from the BNA layout and features left out come as UserWarning.
Raises velmora.MissingFileError (a FileNotFoundError) for a missing file,
velmora.FileError (an OSError) for one that cannot be read as asked (no
such layer or field, not a vector file), velmora.InputError (a ValueError) for a
file without any contour point; the message is the library's.
)doc");

    m.def(
        "layout_raster",
        [](double xMin, double yMin, double xMax, double yMax, const py::object& width,
           const py::object& window) {
            // The dict is what node_transform takes back, so the key names of the two functions
            // have to stay the same. ySpacing() is used for the height because square cells are
            // marked by 0 in the request: a width of 10 gives cell_size 10 and cell_height 10.
            const velmora::RasterLayout layout = layoutOf(requestOf(xMin, yMin, xMax, yMax, width, window));
            return py::dict("columns"_a = layout.columns, "rows"_a = layout.rows, "x_first"_a = layout.xFirst,
                            "y_first"_a = layout.yFirst, "cell_size"_a = layout.cellSize,
                            "cell_height"_a = layout.ySpacing());
        },
        "xmin"_a, "ymin"_a, "xmax"_a, "ymax"_a, "width"_a, "window"_a = py::none(), R"doc(
Where the nodes of a raster (or of a window of it) lie, without
interpolating: a dict with columns, rows, x_first and y_first (the
south-western node of the window), cell_size (the spacing along x) and
cell_height (along y; cell_size for square cells).

Nodes lie `width` apart from the lower-left corner and never reach the
upper or right edge; corners may come in either order. width: one number,
or (along x, along y) for cells that are not square. window: (column,
row, columns, rows) of the whole raster's nodes, row 0 the SOUTHERN row,
as velmora-grid --window takes it; None for the whole raster.
Raises velmora.InputError (a ValueError) with the library's reason for a
raster it refuses; velmora.TooManyNodesError (also a MemoryError) for one
with more nodes than a 32-bit count or this machine's memory holds.
)doc");

    m.def(
        "node_coordinates",
        [](double xMin, double yMin, double xMax, double yMax, const py::object& width,
           const py::object& window) {
            std::vector<double> x;
            std::vector<double> y;
            const velmora::RasterLayout layout =
                velmora::nodeCoordinates(requestOf(xMin, yMin, xMax, yMax, width, window), x, y);
            if (layout.status != Status::ok)
                raiseFor(layout.status, layout.message, {}, layout.tooManyNodes);
            // The library lists y from south to north, and only y is turned: rows at 0, 10 and 20
            // come out as 20, 10, 0, in line with the rows of grid().
            std::reverse(y.begin(), y.end());
            // An array made from a length and a pointer, without an owner, copies the values. That
            // is needed here, since both vectors end with this call.
            return py::make_tuple(py::array_t<double>(py::ssize_t(x.size()), x.data()),
                                  py::array_t<double>(py::ssize_t(y.size()), y.data()));
        },
        "xmin"_a, "ymin"_a, "xmax"_a, "ymax"_a, "width"_a, "window"_a = py::none(), R"doc(
The x coordinates of the columns and the y coordinates of the rows of
a raster (or of a window of it), as grid() lays its array out: x from
west to east, y from north to south. Each is the node's own place,
computed as the library computes it (the lower corner plus the index
times the width, in extended precision), not from a rounded step.
)doc");

    m.def(
        "node_transform",
        [](const py::dict& layout) {
            // Only the fields the transform depends on are filled in; a missing key raises
            // KeyError, except for cell_height, which may be absent and then keeps the default for
            // square cells.
            velmora::RasterLayout nodes;
            nodes.columns = layout["columns"].cast<int32_t>();
            nodes.rows = layout["rows"].cast<int32_t>();
            nodes.xFirst = layout["x_first"].cast<double>();
            nodes.yFirst = layout["y_first"].cast<double>();
            nodes.cellSize = layout["cell_size"].cast<double>();
            if (layout.contains("cell_height"))
                nodes.cellHeight = layout["cell_height"].cast<double>();
            // The edges lie half a cell outside the outer nodes. With x_first 100, y_first 200, 3
            // rows and square cells of 10, the northern node is at 220, and the transform is (95,
            // 10, 0, 225, 0, -10).
            const std::array<double, 6> t = velmora::geoTransform(nodes);
            return py::make_tuple(t[0], t[1], t[2], t[3], t[4], t[5]);
        },
        "layout"_a, R"doc(
The GDAL geotransform of a raster laid out by layout_raster(), each
node at the centre of its pixel, north up: the one velmora-grid writes
into a GeoTIFF, (west edge, cell_size, 0, north edge, 0, -cell_height).
)doc");

    m.def("remove_unfinished_results_on_signals", &velmora::removeUnfinishedResultsOnSignals, R"doc(
Makes SIGINT, SIGTERM and SIGHUP remove the unfinished file of every
GridWriter open in this process before they end it, as velmora-grid does.
For programs (velmora-dask calls it); it replaces Python's own handlers of
those signals, KeyboardInterrupt among them.
)doc");

    m.def(
        "utm_zone",
        [](const std::string& crs, const std::tuple<double, double, double, double>& extent) {
            // The library answers with an empty string when no zone applies, and the next line
            // turns that into None. The tuple is passed on in the order xmin, ymin, xmax, ymax.
            const std::string zone = velmora::utmZoneOf(
                crs, {std::get<0>(extent), std::get<1>(extent), std::get<2>(extent), std::get<3>(extent)});
            return zone.empty() ? py::object(py::none()) : py::object(py::str(zone));
        },
        "crs"_a, "extent"_a, R"doc(
For lines in longitude and latitude (a geographic coordinate system), whose
degrees a grid would take for map units: the WGS 84 / UTM zone of the
extent's centre to reproject them into, as "EPSG:32633"; None for any other
system, or an extent (xmin, ymin, xmax, ymax) that is not in degrees.
)doc");

    m.def(
        "raster_of_pixels",
        [](const py::object& te, const py::object& tr, const py::object& ts, bool tap,
           const std::tuple<double, double, double, double>& extent) {
            // Each of te, tr and ts that is None leaves its fields at their defaults. Whether the
            // ones given fit together is decided by rasterOfPixels, whose message is raised
            // further down.
            velmora::PixelGrid pixels;
            if (!te.is_none()) {
                const auto edges = te.cast<std::tuple<double, double, double, double>>();
                pixels.edges = velmora::Extent{std::get<0>(edges), std::get<1>(edges), std::get<2>(edges),
                                               std::get<3>(edges)};
            }
            if (!tr.is_none()) {
                // A scratch request is used only to apply the width rules to tr: one number or a
                // pair, with (10, 10) stored as resolution 10 and a height of 0 for square pixels.
                velmora::RasterRequest sizes;
                setSpacing(sizes, tr);
                pixels.resolution = sizes.cellSize;
                pixels.resolutionY = sizes.cellHeight;
            }
            if (!ts.is_none()) {
                // Read as 64-bit numbers so that the range test sees the true values; narrowing
                // first could wrap a huge count into a valid one.
                const auto size = ts.cast<std::tuple<int64_t, int64_t>>();
                if (std::get<0>(size) < 1 || std::get<1>(size) < 1 || std::get<0>(size) > INT32_MAX ||
                    std::get<1>(size) > INT32_MAX)
                    raiseInput("ts must be (columns, rows), each from 1 to a 32-bit count");
                pixels.columns = int32_t(std::get<0>(size));
                pixels.rows = int32_t(std::get<1>(size));
            }
            pixels.alignToResolution = tap;
            const velmora::Extent contours{std::get<0>(extent), std::get<1>(extent), std::get<2>(extent),
                                           std::get<3>(extent)};
            const velmora::PixelRaster placed = velmora::rasterOfPixels(pixels, contours);
            if (placed.status != Status::ok)
                raiseFor(placed.status, placed.message);
            const velmora::RasterRequest& r = placed.request;
            // A height of 0 marks square cells and comes back as one number; otherwise the pair is
            // returned. Either form is what setSpacing accepts, so the result can be passed on as
            // the corners and width of grid().
            const py::object width = r.cellHeight == 0.0
                                         ? py::object(py::float_(r.cellSize))
                                         : py::object(py::make_tuple(r.cellSize, r.cellHeight));
            return py::make_tuple(r.xMin, r.yMin, r.xMax, r.yMax, width);
        },
        "te"_a, "tr"_a, "ts"_a, "tap"_a, "extent"_a,
        "The node corners and width of pixels; see velmora.pixels().");

    m.def(
        "pixels_of_raster",
        [](const py::object& path) {
            velmora::RasterPixels raster;
            const std::string file = systemPath(path);
            {
                py::gil_scoped_release release;
                raster = velmora::pixelsOfRaster(file);
            }
            // Any failure is raised as inputUnreadable, whatever status the library gave, so that
            // the caller gets a FileError, or a MissingFileError when the path does not exist.
            if (raster.status != Status::ok)
                raiseFor(Status::inputUnreadable, raster.message, file);
            // The edges are optional and are read only after the status test, relying on the
            // library to fill them for a raster it could read.
            const velmora::Extent& e = *raster.pixels.edges;
            const double yres = raster.pixels.resolutionY;
            // One number for square pixels, where the height is 0, and a pair otherwise. That is
            // the form raster_of_pixels takes, so te and tr can be handed to it unchanged.
            const py::object tr = yres == 0.0 ? py::object(py::float_(raster.pixels.resolution))
                                              : py::object(py::make_tuple(raster.pixels.resolution, yres));
            const py::object crs = raster.coordinateSystem.empty()
                                       ? py::object(py::none())
                                       : py::object(py::str(raster.coordinateSystem));
            return py::make_tuple(py::make_tuple(e.xMin, e.yMin, e.xMax, e.yMax), tr, crs);
        },
        "path"_a, "(te, tr, crs) of a raster file GDAL opens; see velmora.pixels().");

    // The polygons are read into C++ values and copied out again as new arrays. A list given as
    // clip therefore comes back as checked float64 copies, and None gives an empty list.
    m.def(
        "boundary",
        [](const py::object& clip, const Contours& contours, const py::object& layer,
           const py::object& where) { return polygonList(boundaryOf(clip, contours, layer, where)); },
        "clip"_a, "contours"_a, "layer"_a = py::none(), "where"_a = py::none(), R"doc(
The polygons of a boundary, as grid(clip=...) cuts the grid to them: a
list of polygons, each a list of (N, 2) float64 arrays of vertices (x, y),
its outline first and then its holes, in the contours' coordinate system.
They pickle, so a boundary read once can go to many workers.

clip: a vector file, WKT, "hull" or an object with a .wkt, as for grid().
layer: the layer of a file; None: the first layer of polygons.
where: an attribute filter (OGR SQL WHERE) on a file's features, handed
    to GDAL as the layer's filter; None: every feature.

Raises velmora.MissingFileError (a FileNotFoundError) for a file that does
not exist, velmora.FileError (an OSError) for one that cannot be read as
asked (no such layer, a filter it refuses, no polygon), velmora.InputError
(a ValueError) for WKT that is not a polygon or vertices without an image
in the contours' coordinate system.
)doc");

    m.def(
        "nodes_inside",
        [](const Contours& contours, double xMin, double yMin, double xMax, double yMax,
           const py::object& width, const py::object& clip, const py::object& window) {
            const velmora::RasterRequest request = requestOf(xMin, yMin, xMax, yMax, width, window);
            // The raster is laid out before the boundary is read, so a bad raster is reported
            // without opening a file. The layout also gives the size of the array below.
            const velmora::RasterLayout layout = layoutOf(request);
            const std::vector<velmora::Polygon> polygons = boundaryOf(clip, contours);
            // The library marks nodes in bytes, so the work is done in a uint8 array. The astype
            // call at the end makes a bool copy, in which any value other than 0 is True.
            py::array_t<uint8_t> inside({py::ssize_t(layout.rows), py::ssize_t(layout.columns)});
            const velmora::RasterLayout marked = velmora::markInside(
                polygons, request, std::span<uint8_t>(inside.mutable_data(), size_t(layout.nodes())));
            if (marked.status != Status::ok)
                raiseFor(marked.status, marked.message);
            // Turned only after the status test and before the conversion to bool, so that row 0
            // of the returned copy is the northern row.
            turnNorthUp(inside.mutable_data(), layout.rows, layout.columns);
            return inside.attr("astype")("bool");
        },
        "contours"_a, "xmin"_a, "ymin"_a, "xmax"_a, "ymax"_a, "width"_a, "clip"_a, "window"_a = py::none(),
        R"doc(
Which nodes of a raster lie inside the boundary, as a (rows, columns) bool
array laid out as grid() lays out the heights (row 0 the northern row):
the nodes grid(..., clip=clip) searches, without searching them. Arguments
and exceptions as for grid(); clip None: every node.
)doc");

    m.def(
        "grid",
        [](const Contours& contours, double xMin, double yMin, double xMax, double yMax,
           const py::object& width, const py::object& window, const py::object& threads,
           const py::object& maxDistance, const std::string& method, const py::object& clip) {
            // The boundary is read while the arguments are put together, before interpolateGrid
            // lays out the raster. C++ does not fix the order in which the request and the options
            // are built, so when both are wrong it is open which one is reported.
            return interpolateGrid(contours, requestOf(xMin, yMin, xMax, yMax, width, window),
                                   searchOptions(threads, maxDistance, method, boundaryOf(clip, contours)),
                                   false)
                .heights;
        },
        "contours"_a, "xmin"_a, "ymin"_a, "xmax"_a, "ymax"_a, "width"_a, "window"_a = py::none(),
        "threads"_a = py::none(), "max_distance"_a = py::none(), "method"_a = "rings", "clip"_a = py::none(),
        R"doc(
Interpolates the nodes of a raster into a (rows, columns) float64 array.

Row 0 of the array is the NORTHERN row (as rasterio and xarray have it),
x grows along a row; a node that no two contours bracket is NaN. The
heights are bit for bit those velmora-grid writes with --type Float64.

xmin, ymin, xmax, ymax: two opposite corners, in either order.
width: the grid spacing (velmora-grid --width); nodes lie `width` apart
    from the lower-left corner and never reach the upper or right edge.
    (along x, along y) for cells that are not square.
window: (column, row, columns, rows) of the whole raster's nodes, row 0
    the SOUTHERN row, as velmora-grid --window takes it; None: the whole
    raster. Windows of one raster mosaic into it.
threads: the most threads the interpolation runs on; None: one per core.
max_distance: keep nodes blank whose first contour lies farther than
    this (map units) or whose second lies farther than 1.5 times it;
    None: no limit, the search reaches as far as the contours do, up to
    ring 1,073,741,823 (about 537 million widths away); segments with a
    coordinate beyond 1e60 do not widen it. A node beyond stays NaN.
method: "rings" (the default: rings half a cell apart, weighted by their
    ring numbers) or "distance" (exact distances to the nearest segment
    and to the nearest of another height, over every segment, weighted by
    those distances: smoother and more accurate on coarse grids; no node
    is in state 4 or 5).
clip: the boundary the grid is cut to, in the contours' coordinate system:
    a vector file of polygons (str, bytes or os.PathLike; a file with a
    coordinate system of its own is moved from it into the contours'), WKT
    (POLYGON, MULTIPOLYGON), "hull" (the convex hull of the contours'
    vertices), an object with a .wkt (a shapely geometry), or polygons as
    boundary() gives them. Nodes outside are NaN and not searched; a node
    on the boundary is inside. None: no boundary.

The work runs on all cores (or `threads`) without the GIL; Ctrl-C stops it with
KeyboardInterrupt. Raises velmora.InputError (a ValueError) for a raster
the library refuses (with its reason), velmora.TooManyNodesError (also a
MemoryError) when the nodes do not fit a 32-bit count or the memory.
)doc");

    m.def(
        "grid_states",
        [](const Contours& contours, double xMin, double yMin, double xMax, double yMax,
           const py::object& width, const py::object& window, const py::object& threads,
           const py::object& maxDistance, const std::string& method, const py::object& clip) {
            // The heights are calculated as well and then dropped, since the interpolation writes
            // them in any case. A caller who needs both saves a full run with grid_with_states.
            return interpolateGrid(contours, requestOf(xMin, yMin, xMax, yMax, width, window),
                                   searchOptions(threads, maxDistance, method, boundaryOf(clip, contours)),
                                   true)
                .states;
        },
        "contours"_a, "xmin"_a, "ymin"_a, "xmax"_a, "ymax"_a, "width"_a, "window"_a = py::none(),
        "threads"_a = py::none(), "max_distance"_a = py::none(), "method"_a = "rings", "clip"_a = py::none(),
        R"doc(
The state of each node of the raster as a (rows, columns) uint8 array,
laid out as grid() lays out the heights (row 0 the northern row):
0 no contour cut among the node's 250 nearest segments, 1 no second
contour among them, 2 interpolated, 3 extrapolated; 4 and 5 for nodes in
state 0 or 1 that the wider search over every segment gave a height; 6
for nodes outside the boundary (clip). Arguments and exceptions as for
grid().
)doc");

    m.def(
        "grid_with_states",
        [](const Contours& contours, double xMin, double yMin, double xMax, double yMax,
           const py::object& width, const py::object& window, const py::object& threads,
           const py::object& maxDistance, const std::string& method, const py::object& clip) {
            // Both arrays come from the same run, so each state belongs to the height at the same
            // place. The tuple takes references to the arrays and does not copy their values.
            Grid grid = interpolateGrid(
                contours, requestOf(xMin, yMin, xMax, yMax, width, window),
                searchOptions(threads, maxDistance, method, boundaryOf(clip, contours)), true);
            return py::make_tuple(grid.heights, grid.states);
        },
        "contours"_a, "xmin"_a, "ymin"_a, "xmax"_a, "ymax"_a, "width"_a, "window"_a = py::none(),
        "threads"_a = py::none(), "max_distance"_a = py::none(), "method"_a = "rings", "clip"_a = py::none(),
        R"doc(
The heights and the states of one interpolation, as (heights, states):
what grid() and grid_states() give, for the price of one run.
)doc");

    // The arguments up to window may be given by position, those after it by keyword only. A new
    // option placed among the latter does not shift the arguments of existing calls.
    py::class_<PythonGridWriter>(m, "GridWriter", R"doc(
A grid file written block by block, exactly as velmora-grid writes its
result: a GeoTIFF (tiled, DEFLATE, floating-point predictor), any other
GDAL raster by its extension or `format`, or a Surfer ASCII grid (.grd).
The file is written under a temporary name beside `path` and renamed
over it by commit(), so an existing file is replaced by a complete grid
or not at all; abandon(), or leaving a `with` block by an exception,
leaves it as it was.

    with velmora.GridWriter("dem.tif", *contours.extent, 10, crs=contours.crs) as dem:
        dem.write(velmora.grid(contours, *contours.extent, 10))

xmin, ymin, xmax, ymax, width, window: the raster, as for grid().
crs: the coordinate system (WKT, "EPSG:2193", PROJ); None: none.
dtype: float32 (the default), float64, int16, uint16 or int32.
nodata: the value of blank nodes; None: velmora-grid's default.
creation_options: NAME=VALUE options for the GDAL driver.
format: a GDAL driver's short name or "DSAA"; None: by the extension.
states: write node states (grid_states()) as a Byte raster, 255 nodata.
Temporary folders (.velmora-XXXXXX) that runs which ended while they
wrote (killed outright, say) left beside `path` are removed, with a
UserWarning naming them; those of processes that still write stay.
Raises velmora.InputError (a ValueError) for refused options,
velmora.FileError (an OSError) when the file cannot be
written.
)doc")
        .def(py::init([](const py::object& path, double xMin, double yMin, double xMax, double yMax,
                         const py::object& width, const py::object& window, const py::object& crs,
                         const py::object& dtype, const py::object& nodata,
                         const std::vector<std::string>& options, const py::object& format, bool states) {
                 // pybind11 takes ownership of the returned pointer and deletes the writer
                 // together with its Python object. If the request or the constructor throws, no
                 // object is made and C++ frees the memory itself.
                 return new PythonGridWriter(path, requestOf(xMin, yMin, xMax, yMax, width, window), crs,
                                             dtype, nodata, options, format, states);
             }),
             "path"_a, "xmin"_a, "ymin"_a, "xmax"_a, "ymax"_a, "width"_a, "window"_a = py::none(),
             py::kw_only(), "crs"_a = py::none(), "dtype"_a = "float32", "nodata"_a = py::none(),
             "creation_options"_a = std::vector<std::string>(), "format"_a = py::none(), "states"_a = false)
        .def("write", &PythonGridWriter::write, "block"_a, "row"_a = 0, "column"_a = 0, R"doc(
Writes a (rows, columns) block, row 0 its northern row (as grid() gives
it), NaN for blank nodes; row and column place its north-west node among
the raster's nodes counted from the north-west, as rasterio's windows do.
Blocks may come in any order; every node once at most; nodes never
written are blank.
)doc")
        .def("commit", &PythonGridWriter::commit, "Completes the file and renames it over `path`.")
        .def("abandon", &PythonGridWriter::abandon, "Removes the unfinished file; `path` stays as it was.")
        .def_property_readonly(
            "path", [](const PythonGridWriter& w) { return py::bytes(w.path()); },
            "The result's path as bytes.")
        .def_property_readonly(
            "closed", [](const PythonGridWriter& w) { return !w.isOpen(); },
            "True once committed or abandoned.")
        .def("__enter__", [](PythonGridWriter& w) -> PythonGridWriter& { return w; })
        .def("__exit__",
             [](PythonGridWriter& w, const py::object& type, const py::object&, const py::object&) {
                 // An exception in the block leads to abandon(), a normal end to commit(). A
                 // writer that was already committed or abandoned inside the block is no longer
                 // open and is left alone, so an explicit commit() is not repeated. A commit that
                 // fails here raises out of the with statement.
                 if (!type.is_none())
                     w.abandon();
                 else if (w.isOpen())
                     w.commit();
                 // Returning false tells Python not to swallow the exception that ended the block,
                 // so the caller still sees it after the file was abandoned.
                 return false;
             });
}
