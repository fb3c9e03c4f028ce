# SPDX-License-Identifier: MIT
"""The module velmora against the batch tool: the same heights, bit for bit,
the same node states, the same georeferencing, and the library's own
messages as Python exceptions."""
import os
import pickle
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading

import numpy as np
import rasterio
import pytest

import velmora
from conftest import assert_same_heights, corner_args, read_grid

# Rasters of both contour sets: (name, contours fixture, corners as offsets
# from the contours' extent, width, window or None, largest search distance
# or None). The terrain's wide margin to the east and south is filled
# without a largest distance; with one, its far nodes stay blank.
CASES = [
    ("sample, whole", "sample", (0, 0, 0, 0), 50, None, None),
    ("sample, corners reversed", "sample", (6000, 6000, -6000, -6000), 75, None, None),
    ("sample, window", "sample", (0, 0, 0, 0), 40, (17, 5, 60, 41), None),
    ("sample, last row and column", "sample", (-123.5, 0, 0, 77.25), 40, (149, 150, 4, 1), None),
    ("terrain, whole, margins filled", "terrain", (0, -1500, 1500, 0), 10, None, None),
    ("terrain, whole with blank margins", "terrain", (0, -1500, 1500, 0), 10, None, 1000.0),
    ("terrain, window at the southern edge", "terrain", (0, -1500, 1500, 0), 10, (200, 0, 150, 90), 1000.0),
    ("sample, window, distances", "sample", (0, 0, 0, 0), 40, (17, 5, 60, 41), None, "distance"),
    ("terrain, whole with blank margins, distances", "terrain", (0, -1500, 1500, 0), 10, None, 1000.0, "distance"),
]
CASES = [case if len(case) == 7 else case + ("rings",) for case in CASES]


def corners_of(contours, offsets):
    xmin, ymin, xmax, ymax = contours.extent
    return xmin + offsets[0], ymin + offsets[1], xmax + offsets[2], ymax + offsets[3]


@pytest.fixture(scope="module")
def read(sample, terrain):
    files = {"sample": sample, "terrain": terrain}
    return lambda name: (files[name], velmora.read_contours(files[name]))


@pytest.mark.parametrize("name, source, offsets, width, window, max_distance, method", CASES,
                         ids=[c[0] for c in CASES])
def test_grid_equals_the_batch_tool_in_float64(read, run_grid, name, source, offsets, width, window,
                                               max_distance, method):
    path, contours = read(source)
    corners = corners_of(contours, offsets)
    args = corner_args(*corners, width) + ["--type", "Float64"]
    if window is not None:
        args += ["--window", *map(str, window)]
    if max_distance is not None:
        args += ["--max-distance", str(max_distance)]
    expected = run_grid(path, args + ["--method", method])
    heights = velmora.grid(contours, *corners, width, window=window, max_distance=max_distance, method=method)
    if method == "distance":
        assert not np.array_equal(heights, velmora.grid(contours, *corners, width, window=window,
                                                        max_distance=max_distance), equal_nan=True)
    assert heights.dtype == np.float64
    assert_same_heights(heights, expected.heights)
    if "blank" in name:
        assert np.isnan(heights).any() and not np.isnan(heights).all()
    if "filled" in name:
        assert not np.isnan(heights).any()


def test_threads_change_nothing(read):
    _, contours = read("terrain")
    corners = corners_of(contours, (0, -1500, 1500, 0))
    assert_same_heights(velmora.grid(contours, *corners, 20, threads=1), velmora.grid(contours, *corners, 20))


def test_terrain_keeps_its_coordinate_system(terrain):
    contours = velmora.read_contours(terrain)
    assert contours.crs is not None and "2193" in contours.crs
    assert contours.segment_count > 1000
    assert velmora.read_contours(terrain, height_field="elev").segment_count == contours.segment_count


def test_states_are_those_of_the_diagnostic_lines(sample, velmora_grid, tmp_path):
    """State 0..3 as the diagnostic line shows it (southern row first);
    4 and 5 for a node in state 0 or 1 that got a height all the same."""
    contours = velmora.read_contours(sample)
    corners = corners_of(contours, (-2000, 0, 0, 3000))
    lines = subprocess.run([velmora_grid, str(sample), str(tmp_path / "g.grd"), *corner_args(*corners, 60),
                            "--diagnostics", "-", "--quiet"],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    layout = velmora.layout_raster(*corners, 60)
    fields = np.array([line.split(",") for line in lines], dtype=float)
    shown = fields[:, 4].reshape(layout["rows"], layout["columns"])[::-1]
    has_height = ~np.isnan(fields[:, 7].reshape(shown.shape)[::-1])

    heights, states = velmora.grid_with_states(contours, *corners, 60)
    assert np.array_equal(states, velmora.grid_states(contours, *corners, 60))
    assert states.dtype == np.uint8
    assert np.array_equal(states % 4, shown)
    completed = states >= 4
    assert np.array_equal(completed, (shown <= 1) & has_height)
    assert np.array_equal(~np.isnan(heights), has_height)
    assert set(np.unique(states)) >= {2, 3}


def test_pixels_land_on_a_dems_pixels_as_velmora_grid_te_tr(terrain, velmora_grid, tmp_path):
    dem = terrain.parent / "dem.tif"
    contours = velmora.read_contours(terrain)
    with rasterio.open(dem) as source:
        transform, shape, bounds = source.transform.to_gdal(), source.shape, tuple(source.bounds)
    corners = velmora.pixels(like=dem)
    assert velmora.pixels(te=bounds, tr=10) == corners == velmora.pixels(te=bounds, ts=(shape[1], shape[0]))
    on_dem = velmora.to_xarray(contours, *corners)
    assert on_dem.rio.transform().to_gdal() == transform and on_dem.shape == shape
    assert velmora.pixels(like=on_dem) == corners
    expected = tmp_path / "expected.tif"
    subprocess.run([velmora_grid, str(terrain), str(expected), "--quiet", "--type", "Float64", "-te",
                    *map(repr, bounds), "-tr", "10", "10"], check=True)
    assert_same_heights(velmora.grid(contours, *corners), read_grid(expected).heights)
    # A count of pixels that does not divide the edges evenly gives cells that are not square.
    *_, width = velmora.pixels(te=bounds, ts=(shape[1], shape[0] + 1))
    assert width == (10.0, (bounds[3] - bounds[1]) / (shape[0] + 1))


@pytest.fixture(scope="module")
def coarse_dem(terrain, tmp_path_factory):
    """A DEM of the terrain's extent in pixels 20 m wide and 12.5 m high, in its system."""
    with rasterio.open(terrain.parent / "dem.tif") as source:
        left, bottom, right, top = source.bounds
    dem = tmp_path_factory.mktemp("coarse") / "coarse.tif"
    columns, rows = int((right - left) / 20), int((top - bottom) / 12.5)
    profile = {"driver": "GTiff", "width": columns, "height": rows, "count": 1, "dtype": "float32",
               "crs": "EPSG:2193", "transform": rasterio.transform.from_origin(left, top, 20, 12.5)}
    with rasterio.open(dem, "w", **profile) as target:
        target.write(np.zeros((rows, columns), np.float32), 1)
    return dem


def test_every_call_takes_the_pixels_of_a_dem_that_are_not_square(terrain, coarse_dem, run_grid):
    contours = velmora.read_contours(terrain)
    expected = run_grid(terrain, ["--like", coarse_dem, "--type", "Float64"])
    with rasterio.open(coarse_dem) as source:
        transform, shape, bounds = source.transform.to_gdal(), source.shape, tuple(source.bounds)
    assert expected.transform == transform and expected.heights.shape == shape
    forms = {
        "like a path": dict(like=coarse_dem),
        "te and tr": dict(te=bounds, tr=(20, 12.5)),
        "rasterio's names": dict(bounds=bounds, resolution=(20, 12.5)),
        "te and ts": dict(te=bounds, ts=(shape[1], shape[0])),
    }
    for name, pixels in forms.items():
        assert_same_heights(velmora.grid(contours, **pixels), expected.heights)
        on_dem = velmora.to_xarray(contours, **pixels)
        assert on_dem.rio.transform().to_gdal() == transform and on_dem.shape == shape, name
        assert on_dem.rio.crs.to_epsg() == 2193, name
    like_array = velmora.to_xarray(contours, like=velmora.to_xarray(contours, like=coarse_dem))
    assert like_array.rio.transform().to_gdal() == transform
    assert_same_heights(like_array.values, expected.heights)
    layout = velmora.layout_raster(*velmora.pixels(like=coarse_dem))
    assert (layout["cell_size"], layout["cell_height"]) == (20, 12.5)
    assert velmora.node_transform(layout) == transform


def test_a_raster_given_in_both_forms_is_refused(terrain, coarse_dem):
    contours = velmora.read_contours(terrain)
    corners = (*contours.extent, 50)
    cases = [
        (lambda: velmora.grid(contours, *corners, te=contours.extent), "not both"),
        (lambda: velmora.to_xarray(contours, *corners, like=coarse_dem), "not both"),
        (lambda: velmora.grid(contours, like=coarse_dem, tr=10), "like takes the pixels"),
        (lambda: velmora.grid(contours, te=contours.extent, bounds=contours.extent, tr=10), "two names"),
        (lambda: velmora.grid(contours, te=contours.extent, tr=10, resolution=10), "two names"),
        (lambda: velmora.grid(contours, *contours.extent), "needs xmin, ymin, xmax, ymax and width"),
        (lambda: velmora.grid(contours, te=contours.extent, tr=(10, 0)), "positive"),
    ]
    for call, message in cases:
        with pytest.raises(velmora.InputError, match=message):
            call()
    with pytest.raises(velmora.FileError, match="missing.tif"):
        velmora.grid(contours, like=coarse_dem.parent / "missing.tif")


def test_to_xarray_is_georeferenced_as_the_geotiff(terrain, run_grid, tmp_path):
    contours = velmora.read_contours(terrain)
    corners = corners_of(contours, (0, -1500, 1500, 0))
    expected = run_grid(terrain, corner_args(*corners, 10) + ["--type", "Float64"])
    dem = velmora.to_xarray(contours, *corners, 10)

    assert dem.dims == ("y", "x")
    assert dem.rio.transform().to_gdal() == expected.transform
    assert dem.rio.crs == expected.crs and dem.rio.crs.to_epsg() == 2193
    west, cell, _, north, _, _ = expected.transform
    assert np.allclose(dem.x.values, west + (np.arange(dem.sizes["x"]) + 0.5) * cell, rtol=0, atol=1e-6)
    assert np.allclose(dem.y.values, north - (np.arange(dem.sizes["y"]) + 0.5) * cell, rtol=0, atol=1e-6)
    assert np.all(np.diff(dem.y.values) < 0)
    assert_same_heights(dem.values, expected.heights)

    dem.rio.to_raster(tmp_path / "dem.tif")
    written = read_grid(tmp_path / "dem.tif")
    assert written.transform == expected.transform and written.crs == expected.crs
    assert written.dtype == "float64"
    assert_same_heights(written.heights, expected.heights)


def test_window_coordinates_are_those_of_the_whole_raster(sample):
    contours = velmora.read_contours(sample)
    x, y = velmora.node_coordinates(*contours.extent, 40)
    wx, wy = velmora.node_coordinates(*contours.extent, 40, window=(10, 20, 30, 5))
    assert np.array_equal(wx, x[10:40])
    # Window rows count from the south; the array's rows from the north.
    assert np.array_equal(wy, y[len(y) - 25:len(y) - 20])


def bna(lines, heights) -> str:
    records = []
    for number, (line, height) in enumerate(zip(lines, heights)):
        # Atlas BNA: whole-number heights, a negative count of vertices.
        records.append(f'"line {number}","{int(height)}",{-len(line)}')
        records += [f"{x!r},{y!r}" for x, y in line]
    return "\n".join(records) + "\n"


def test_lines_from_arrays_grid_as_the_same_lines_read_from_bna(tmp_path):
    rng = np.random.default_rng(3)
    lines, heights = [], []
    for k in range(12):
        angle = np.linspace(0, 2 * np.pi, 40)
        radius = 100.0 + 80.0 * k + rng.uniform(-5, 5, angle.size)
        lines.append(np.column_stack((5000 + radius * np.cos(angle), 8000 + radius * np.sin(angle))))
        heights.append(1000.0 - 10.0 * k)
    (tmp_path / "rings.bna").write_text(bna(lines, heights))

    from_arrays = velmora.Contours.from_lines(lines, heights, crs="EPSG:2193")
    from_file = velmora.read_contours(tmp_path / "rings.bna")
    assert from_arrays.segment_count == from_file.segment_count == 12 * 39
    assert from_arrays.extent == from_file.extent
    assert from_arrays.crs == "EPSG:2193" and from_file.crs is None
    corners = (3900.0, 6900.0, 6100.0, 9100.0)
    assert_same_heights(velmora.grid(from_arrays, *corners, 20), velmora.grid(from_file, *corners, 20))


@pytest.mark.parametrize("contours", ["sample", "lines", "empty"])
def test_pickled_contours_grid_the_same(sample, contours):
    original = {
        "sample": lambda: velmora.read_contours(sample),
        "lines": lambda: velmora.Contours.from_lines([[(0, 0), (100, 50), (200, 0)], [(0, 100), (200, 120)]],
                                                     [10, 20], crs="EPSG:4326"),
        "empty": velmora.Contours,
    }[contours]()
    copy = pickle.loads(pickle.dumps(original))
    assert (copy.extent, copy.crs, copy.segment_count) == (original.extent, original.crs, original.segment_count)
    corners = original.extent if not original.empty else (0, 0, 100, 100)
    step = (corners[2] - corners[0]) / 37
    assert_same_heights(velmora.grid(copy, *corners, step), velmora.grid(original, *corners, step))


# Pickled contours whose state was edited into what no reader gives: (the
# number replaced, which of them, its new value, the reason given). The
# lines are those of test_pickled_contours_grid_the_same: segments 0 and 1
# at height 10 (index 0), segment 2 at 20 (index 1), a contour interval of
# 10 and the extent (0, 0) to (200, 120).
DAMAGED_STATES = [
    ("x1", 1, float("nan"), "segment 1 has the vertex (nan, 50)"),
    ("y2", 2, float("inf"), "segment 2 has the vertex (200, inf)"),
    ("extent", 2, float("inf"), "the extent holds inf, not a finite number"),
    ("height", 0, float("nan"), "segment 0 has the height nan"),
    ("height", 2, 1e308, "segment 2 has the height 1e+308"),
    ("index", 2, 0, "segment 2's height index 0 does not match the ascending heights"),
    ("index", 2, 7, "segment 2's height index 7 does not match the ascending heights"),
    ("interval", 0, 15, "the contour interval 15 is larger than the step from 10 to 20"),
]


def damaged_state(state, field, item, value):
    """The state bytes with one number replaced, at its place in the layout:
    the layout's name, two extents, the contour interval, the coordinate
    system (size, text), the segment count, then the table column by column
    (indexes as int32, heights, x1, y1, x2, y2 as doubles)."""
    state = bytearray(state)
    name = len(b"velmora contours 1\n")
    (crs_size,) = struct.unpack_from("<Q", state, name + 72)
    table = name + 88 + crs_size
    (count,) = struct.unpack_from("<Q", state, table - 8)
    if field == "index":
        struct.pack_into("<i", state, table + 4 * item, value)
        return bytes(state)
    columns = ["height", "x1", "y1", "x2", "y2"]
    offset = {"extent": name + 8 * item, "interval": name + 64}.get(field)
    if offset is None:
        offset = table + 4 * count + 8 * (columns.index(field) * count + item)
    struct.pack_into("<d", state, offset, value)
    return bytes(state)


@pytest.mark.parametrize("field, item, value, reason", DAMAGED_STATES, ids=[r[3] for r in DAMAGED_STATES])
def test_unpickling_damaged_contours_raises_input_error(field, item, value, reason):
    contours = velmora.Contours.from_lines([[(0, 0), (100, 50), (200, 0)], [(0, 100), (200, 120)]], [10, 20])
    state = contours.__getstate__()
    pickled = pickle.dumps(contours)
    damaged = pickled.replace(state, damaged_state(state, field, item, value))
    assert damaged != pickled
    with pytest.raises(velmora.InputError, match=re.escape(reason)) as refused:
        pickle.loads(damaged)
    assert isinstance(refused.value, ValueError)


def test_contours_without_lines_give_blank_nodes():
    heights = velmora.grid(velmora.Contours(), 0, 0, 100, 50, 10)
    assert heights.shape == (5, 10) and np.isnan(heights).all()


def cli_message(velmora_grid, tmp_path, args):
    """The message velmora-grid gives for the same input, less its name."""
    run = subprocess.run([velmora_grid, *map(str, args)], capture_output=True, text=True)
    assert run.returncode in (2, 3)
    return run.stderr.strip().splitlines()[-1]


def test_bad_input_raises_with_the_library_message(sample, velmora_grid, tmp_path):
    empty = tmp_path / "empty.bna"
    empty.write_text("")
    output = tmp_path / "never.tif"
    contours = velmora.read_contours(sample)

    with pytest.raises(FileNotFoundError) as missing:
        velmora.read_contours(tmp_path / "missing.bna")
    assert str(missing.value) in cli_message(velmora_grid, tmp_path, [tmp_path / "missing.bna", output, "--width", 5])

    with pytest.raises(ValueError) as none:
        velmora.read_contours(empty)
    assert str(none.value) in cli_message(velmora_grid, tmp_path, [empty, output, "--width", 5])

    with pytest.raises(ValueError) as outside:
        velmora.grid(contours, *contours.extent, 500, window=(10, 0, 5, 5))
    assert "does not lie inside the raster of 12 x 12 nodes" in str(outside.value)
    assert str(outside.value) in cli_message(velmora_grid, tmp_path,
                                             [sample, output, "--width", 500, "--window", 10, 0, 5, 5])
    assert not output.exists()


@pytest.mark.parametrize("call, error, words", [
    (lambda c: velmora.grid(c, 0, 0, 100, 100, 0), ValueError, "positive"),
    (lambda c: velmora.grid(c, 0, 0, 100, 100, float("nan")), ValueError, "positive"),
    (lambda c: velmora.grid(c, 0, 0, 5, 100, 10), ValueError, "no grid node"),
    (lambda c: velmora.grid(c, 0, 0, 100, 100, 10, window=(0, 0, 0, 3)), ValueError, "no node"),
    (lambda c: velmora.grid(c, 0, 0, 100, 100, 10, window=(0, 0, 3)), ValueError, "(column, row, columns, rows)"),
    (lambda c: velmora.grid(c, 0, 0, 100, 100, 10, window=(-1, 0, 3, 3)), ValueError, "inside"),
    (lambda c: velmora.grid(c, 0, 0, 100, 100, 10, threads=0), ValueError, "threads must be 1 or more"),
    (lambda c: velmora.grid_states(c, 0, 0, 100, 100, 10, max_distance=0), ValueError, "positive number"),
    (lambda c: velmora.grid(c, 0, 0, 100, 100, 10, max_distance=float("nan")), ValueError, "positive number"),
    (lambda c: velmora.Contours.from_lines([[(0, 0), (1, 1)]], [1, 2]), ValueError, "1 lines were given with 2"),
    (lambda c: velmora.Contours.from_lines([[0, 1, 2]], [1]), ValueError, "lines[0] is not an (N, 2) array"),
    (lambda c: velmora.Contours.from_lines([np.zeros((3, 3))], [1]), ValueError, "(N, 2)"),
    (lambda c: velmora.read_contours(""), ValueError, "no contour file"),
], ids=["zero width", "NaN width", "no node", "empty window", "three numbers", "window outside",
        "no threads", "zero distance", "NaN distance", "count of heights", "flat line", "three columns", "no path"])
def test_refusals(sample, call, error, words):
    with pytest.raises(error) as refused:
        call(velmora.read_contours(sample))
    assert words in str(refused.value)


PHYSICAL_MEMORY = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")


@pytest.mark.parametrize("call, error, builtins", [
    (lambda c, t: velmora.grid(c, 0, 0, 1e6, 1e6, 0.01), velmora.TooManyNodesError, (ValueError, MemoryError)),
    (lambda c, t: velmora.layout_raster(0, 0, 1e6, 1e6, 0.01), velmora.TooManyNodesError, (ValueError, MemoryError)),
    pytest.param(lambda c, t: velmora.grid(c, 0, 0, 46000, 46000, 1), velmora.TooManyNodesError,
                 (ValueError, MemoryError), marks=pytest.mark.skipif(PHYSICAL_MEMORY > 46000 ** 2 * 48,
                                                                     reason="this machine could hold the raster")),
    (lambda c, t: velmora.grid(c, 0, 0, 100, 100, 0), velmora.InputError, (ValueError,)),
    (lambda c, t: velmora.Contours.__new__(velmora.Contours).__setstate__(c.__getstate__()[:100]),
     velmora.InputError, (ValueError,)),
    (lambda c, t: velmora.read_contours(t / "missing.bna"), velmora.MissingFileError, (FileNotFoundError, OSError)),
    (lambda c, t: velmora.read_contours(t), velmora.FileError, (OSError,)),
    (lambda c, t: velmora.GridWriter(t / "no" / "dem.tif", 0, 0, 100, 100, 10), velmora.FileError, (OSError,)),
], ids=["too many for a count", "laid out", "too many for the memory", "zero width", "cut bytes",
        "missing file", "folder as contours", "missing folder"])
def test_exceptions_are_velmoras_and_the_builtins(sample, tmp_path, call, error, builtins):
    with pytest.raises(error) as raised:
        call(velmora.read_contours(sample), tmp_path)
    assert isinstance(raised.value, velmora.Error)
    assert all(isinstance(raised.value, builtin) for builtin in builtins)
    assert str(raised.value)


# Both tests below make the interpreter switch threads only when the
# running one lets go of the GIL: with a switch interval of days, a thread
# waiting for the GIL gets it when the holder blocks or releases it, never
# by a forced switch. The other thread can then run Python only while
# velmora's C++ code works without the GIL, whatever the machine's speed.
LONG_SWITCH_INTERVAL = 1e6
GRIDS_AT_MOST = 500


@pytest.fixture
def switch_only_on_release():
    interval = sys.getswitchinterval()
    sys.setswitchinterval(LONG_SWITCH_INTERVAL)
    yield
    sys.setswitchinterval(interval)


def test_interpolation_runs_without_the_gil(sample, switch_only_on_release):
    """While one thread interpolates, another one goes on running Python."""
    contours = velmora.read_contours(sample)
    ready = threading.Event()
    state = {"main ran": False, "grids": 0}

    def work():
        ready.set()
        # Holds the GIL but inside grid(): the main thread runs only there.
        while not state["main ran"] and state["grids"] < GRIDS_AT_MOST:
            velmora.grid(contours, *contours.extent, 50)
            state["grids"] += 1

    worker = threading.Thread(target=work)
    worker.start()
    ready.wait()
    state["main ran"] = True
    worker.join()
    assert state["grids"] < GRIDS_AT_MOST, "the main thread never ran while grid() worked"


INTERRUPTED = """
import os, signal, sys, threading, velmora
contours = velmora.read_contours(sys.argv[1])
sys.setswitchinterval(1e6)
go = threading.Event()

def press_ctrl_c():
    go.wait()
    # Runs only once the main thread has let go of the GIL: inside grid().
    os.kill(os.getpid(), signal.SIGINT)

threading.Thread(target=press_ctrl_c).start()
try:
    go.set()
    for _ in range(500):
        velmora.grid(contours, *contours.extent, 50)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(0)
print("finished", flush=True)
"""


def test_ctrl_c_interrupts_the_interpolation(sample):
    child = subprocess.run([sys.executable, "-c", INTERRUPTED, str(sample)], capture_output=True, text=True,
                           timeout=600)
    assert child.stdout.strip() == "interrupted", child.stderr
    assert child.returncode == 0


@pytest.mark.parametrize("name, dtype, side", [
    ("dem.tif", "float32", 37), ("dem.tif", "float64", 1000), ("dem.grd", "float32", 23),
], ids=["GeoTIFF in blocks", "GeoTIFF Float64 whole", "Surfer grid in blocks"])
def test_grid_writer_writes_what_velmora_grid_writes(read, velmora_grid, tmp_path, name, dtype, side):
    path, contours = read("terrain")
    corners = corners_of(contours, (0, -1500, 1500, 0))
    expected = tmp_path / ("expected" + os.path.splitext(name)[1])
    subprocess.run([velmora_grid, str(path), str(expected), "--quiet", *corner_args(*corners, 20),
                    "--type", dtype.capitalize()], check=True)
    heights = velmora.grid(contours, *corners, 20)
    blocks = [(row, column) for row in range(0, heights.shape[0], side) for column in range(0, heights.shape[1], side)]
    random.Random(side).shuffle(blocks)
    output = tmp_path / name
    output.write_bytes(b"older")
    with velmora.GridWriter(output, *corners, 20, crs=contours.crs, dtype=dtype) as writer:
        for row, column in blocks:
            writer.write(heights[row:row + side, column:column + side], row=row, column=column)
        assert output.read_bytes() == b"older"
    assert writer.closed
    if name.endswith(".grd"):
        assert output.read_bytes() == expected.read_bytes()
    else:
        written, wanted = read_grid(output), read_grid(expected)
        assert (written.transform, written.crs, written.nodata, written.dtype) == \
            (wanted.transform, wanted.crs, wanted.nodata, wanted.dtype)
        assert_same_heights(written.heights, wanted.heights)


KILLED_BEFORE_COMMIT = """
import sys, numpy, velmora
writer = velmora.GridWriter(sys.argv[1], 0, 0, 1000, 1000, 10)
writer.write(numpy.full((100, 100), 7.0))
print("written", flush=True)
sys.stdin.readline()             # killed here, before the commit
writer.commit()
"""


def test_grid_writer_leaves_the_older_file_when_the_process_dies_before_the_commit(tmp_path):
    output = tmp_path / "dem.tif"
    output.write_bytes(b"older")
    child = subprocess.Popen([sys.executable, "-c", KILLED_BEFORE_COMMIT, str(output)], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "written"
    finally:
        child.kill()
        child.wait()
    assert output.read_bytes() == b"older"


def test_grid_writer_removes_leftovers_of_ended_runs_only_with_a_warning(tmp_path):
    output = tmp_path / "dem.tif"
    output.write_bytes(b"older")
    def writer():
        return subprocess.Popen([sys.executable, "-c", KILLED_BEFORE_COMMIT, str(output)], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)

    writing = writer()
    killed = None
    try:
        assert writing.stdout.readline().strip() == "written"
        held = {p.name for p in tmp_path.iterdir() if p.name.startswith(".velmora-")}
        killed = writer()
        assert killed.stdout.readline().strip() == "written"
        left = {p.name for p in tmp_path.iterdir() if p.name.startswith(".velmora-")} - held
        killed.kill()
        killed.wait()
        assert len(held) == 1 and len(left) == 1
        with pytest.warns(UserWarning, match=re.escape(f"removed 1 unfinished result(s) of runs that ended: "
                                                       f"{tmp_path / left.pop()}")):
            velmora.GridWriter(output, 0, 0, 1000, 1000, 10).abandon()
        assert {p.name for p in tmp_path.iterdir()} == {"dem.tif", *held}
        writing.stdin.write("\n")
        writing.stdin.close()
        assert writing.wait() == 0
    finally:
        for child in (writing, killed):
            if child is not None:
                child.kill()
                child.wait()
    assert read_grid(output).heights.shape == (100, 100)
    assert [p.name for p in tmp_path.iterdir()] == ["dem.tif"]


def test_grid_writer_abandons_on_an_exception_and_refuses_bad_blocks(tmp_path):
    output = tmp_path / "dem.tif"
    output.write_bytes(b"older")
    with pytest.raises(KeyError):
        with velmora.GridWriter(output, 0, 0, 100, 100, 10) as writer:
            writer.write(np.ones((10, 10)))
            raise KeyError("stop")
    assert output.read_bytes() == b"older"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["dem.tif"]
    with velmora.GridWriter(output, 0, 0, 100, 100, 10, states=True) as writer:
        for block, words in [(np.ones(10), "(rows, columns)"), (np.ones((11, 10)), "does not lie inside")]:
            with pytest.raises(ValueError, match=re.escape(words)):
                writer.write(block)
        writer.write(np.full((10, 10), 2.0))
        with pytest.raises(ValueError, match="written already"):
            writer.write(np.full((1, 1), 2.0), row=3, column=3)
        writer.abandon()
    assert output.read_bytes() == b"older"
    with pytest.raises(ValueError, match="dtype"):
        velmora.GridWriter(output, 0, 0, 100, 100, 10, dtype="complex64")
    with pytest.raises(OSError):
        velmora.GridWriter(tmp_path / "missing" / "dem.tif", 0, 0, 100, 100, 10)


def test_warnings_of_a_departing_bna_file(tmp_path):
    path = tmp_path / "departs.bna"
    path.write_text('"a","10",-2\n0,0\n100,0\nnot a record\n"b","20",-2\n0,100\n100,100\n')
    with pytest.warns(UserWarning, match="departs from the Atlas BNA layout"):
        contours = velmora.read_contours(path)
    assert contours.segment_count == 2


# File names as bytes: UTF-8 and byte sequences that no decoder reads as
# text, each given as bytes and as the str os.fsdecode makes of them.
NAMES = [
    ("UTF-8", b"h\xc3\xbcgel"),
    ("a leading byte beyond UTF-8 with continuation bytes", b"h\xfe\x80\x80l"),
    ("a lone continuation byte and a cut sequence", b"\x80h\xe2\x82"),
    ("an overlong form and a surrogate", b"\xc0\xaf\xed\xa0\x80"),
    ("a five-byte form of old UTF-8", b"\xf8\x88\x80\x80\x80"),
    ("beyond U+10FFFF", b"\xf4\x90\x80\x80"),
]


@pytest.mark.parametrize("given_as", [bytes, os.fsdecode], ids=["bytes", "str"])
@pytest.mark.parametrize("what, name", NAMES, ids=[n[0] for n in NAMES])
def test_file_names_keep_their_bytes(sample, tmp_path, what, name, given_as):
    folder = os.fsencode(tmp_path)
    source = os.path.join(folder, name + b".bna")
    with open(sample, "rb") as original, open(source, "wb") as copy:
        copy.write(original.read())
    contours = velmora.read_contours(given_as(source))
    corners = (*contours.extent[:2], contours.extent[0] + 1000, contours.extent[1] + 1000)
    heights, states = velmora.grid_with_states(contours, *corners, 100)
    outputs = {"heights": os.path.join(folder, name + b".tif"),
               "states": os.path.join(folder, name + b"-states.tif")}
    for content, path in outputs.items():
        with velmora.GridWriter(given_as(path), *corners, 100, states=content == "states") as writer:
            writer.write(states if content == "states" else heights)
            assert writer.path == path
    assert sorted(os.listdir(folder)) == sorted(os.path.basename(p) for p in [source, *outputs.values()])
    expected = {"heights": heights.astype(np.float32), "states": states}
    for content, path in outputs.items():
        copy = tmp_path / f"{content}-copy.tif"  # rasterio opens str paths only
        shutil.copyfile(path, copy)
        with rasterio.open(copy) as written:
            np.testing.assert_array_equal(written.read(1, masked=True).filled(np.nan)
                                          if content == "heights" else written.read(1), expected[content])

    # Messages name the file as given: os.fsencode gives its bytes back.
    missing = os.path.join(folder, name + b"-missing", name + b".tif")
    unreadable = os.path.join(folder, name + b"-none.bna")
    for call, path in [(lambda: velmora.GridWriter(given_as(missing), *corners, 100), missing),
                       (lambda: velmora.read_contours(given_as(unreadable)), unreadable)]:
        with pytest.raises(OSError) as raised:
            call()
        assert os.path.dirname(path) in os.fsencode(str(raised.value))


def test_docstrings_everywhere():
    for name in velmora.__all__:
        item = getattr(velmora, name)
        if callable(item):
            assert item.__doc__ and len(item.__doc__) > 40, name


def _terrain_boundary():
    """A polygon over part of the terrain with a hole, in its NZTM metres,
    its vertices off the lines of 20 m nodes, and its WKT."""
    xmin, ymin, xmax, ymax = 1_750_000.0, 5_900_000.0, 1_753_000.0, 5_903_000.0
    outline = [(xmin + 413.3, ymin + 207.1), (xmax - 301.7, ymin + 611.9), (xmax - 590.3, ymax - 333.3),
               (xmin + 701.9, ymax - 487.7)]
    hole = [(xmin + 1211.1, ymin + 1203.3), (xmin + 1797.7, ymin + 1207.9), (xmin + 1501.5, ymin + 1811.1)]
    rings = [outline + outline[:1], hole + hole[:1]]
    wkt = "POLYGON (" + ", ".join("(" + ", ".join(f"{x!r} {y!r}" for x, y in ring) + ")" for ring in rings) + ")"
    return rings, wkt


class _Shape:
    """Stands for a shapely geometry: an object with a .wkt."""

    def __init__(self, wkt):
        self.wkt = wkt


def _write_geojson(path, rings):
    """One polygon feature in WGS 84 longitude and latitude (GeoJSON's own
    system), moved there from NZTM by GDAL."""
    from rasterio.warp import transform_geom

    geometry = transform_geom("EPSG:2193", "EPSG:4326", {"type": "Polygon", "coordinates": rings}, precision=-1)
    import json

    path.write_text(json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"name": "area"}, "geometry": geometry}]}))


def test_clip_leaves_the_nodes_outside_nan_as_velmora_grid_clipsrc(terrain, run_grid, tmp_path):
    contours = velmora.read_contours(terrain)
    rings, wkt = _terrain_boundary()
    corners = (*contours.extent, 20)
    whole, whole_states = velmora.grid_with_states(contours, *corners)
    heights, states = velmora.grid_with_states(contours, *corners, clip=wkt)

    outside = states == 6
    assert 0.2 * outside.size < outside.sum() < 0.8 * outside.size
    assert np.all(np.isnan(heights[outside]))
    assert_same_heights(heights[~outside], whole[~outside])
    assert np.array_equal(states[~outside], whole_states[~outside])
    # The hole is outside too: its middle node.
    x, y = velmora.node_coordinates(*corners)
    column, row = np.argmin(np.abs(x - 1_751_500)), np.argmin(np.abs(y - 5_901_400))
    assert outside[row, column] and not np.isnan(whole[row, column])

    expected = run_grid(terrain, corner_args(*corners) + ["--type", "Float64", "-clipsrc", wkt])
    assert_same_heights(heights, expected.heights)

    # The same boundary as an object with .wkt, as polygons boundary() gave
    # (after a pickle), and as a file in longitude and latitude.
    _write_geojson(tmp_path / "area.geojson", rings)
    polygons = pickle.loads(pickle.dumps(velmora.boundary(wkt, contours)))
    assert len(polygons) == 1 and [ring.shape for ring in polygons[0]] == [(5, 2), (4, 2)]
    for clip in (_Shape(wkt), polygons, tmp_path / "area.geojson", str(tmp_path / "area.geojson")):
        assert np.array_equal(velmora.grid_states(contours, *corners, clip=clip) == 6, outside), repr(clip)
    moved = velmora.boundary(tmp_path / "area.geojson", contours)
    assert np.allclose(moved[0][0], np.array(rings[0]), rtol=0, atol=1e-6)

    dem = velmora.to_xarray(contours, *corners, clip=wkt)
    assert_same_heights(dem.values, heights)
    assert np.array_equal(velmora.nodes_inside(contours, *corners, wkt), ~outside)
    window = (30, 40, 50, 20)
    assert np.array_equal(velmora.nodes_inside(contours, *corners, wkt, window),
                          velmora.grid_states(contours, *corners, window, clip=wkt) != 6)


def test_hull_cuts_the_margins_beyond_the_contours(terrain):
    contours = velmora.read_contours(terrain)
    xmin, ymin, xmax, ymax = contours.extent
    corners = (xmin - 500, ymin - 500, xmax + 500, ymax + 500, 50)
    states = velmora.grid_states(contours, *corners, clip="hull")
    x, y = velmora.node_coordinates(*corners)
    beyond = (x[np.newaxis, :] < xmin) | (x[np.newaxis, :] > xmax) | (y[:, np.newaxis] < ymin) | \
        (y[:, np.newaxis] > ymax)
    assert np.all(states[beyond] == 6)
    assert (states != 6).sum() > 0.8 * (~beyond).sum()


@pytest.mark.parametrize("clip, error, words", [
    ("LINESTRING (0 0, 1 1)", velmora.InputError, "holds no polygon"),
    ("POLYGON ((0 0, 1 0", velmora.InputError, "is not WKT"),
    ("/nonexistent/area.gpkg", velmora.MissingFileError, "Cannot open the boundary file \"/nonexistent/area.gpkg\""),
    ([[[[0, 0], [1, 0]], "ring"]], velmora.InputError, "is not an (N, 2) array"),
    ([[[[0, 0], [1, float("nan")], [1, 1]]]], velmora.InputError, "not a pair of finite numbers"),
])
def test_bad_clip_raises_with_the_library_message(sample, clip, error, words):
    contours = velmora.read_contours(sample)
    with pytest.raises(error) as raised:
        velmora.grid(contours, *contours.extent, 500, clip=clip)
    assert words in str(raised.value)
