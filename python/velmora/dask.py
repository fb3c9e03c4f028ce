# SPDX-License-Identifier: MIT
"""Large rasters on a Dask cluster, window by window.

Each chunk of the raster is one window of it, interpolated by one task
exactly as `velmora-grid --window` interpolates it, so that the chunks
mosaic into the heights of a single run. Chunks are counted from the
north-west corner, as the rows of a NumPy or xarray raster are; the
library counts window rows from the south, which _window() converts.

The contours travel to each worker once: scattered to every worker
(broadcast) when a client is given, else as one key of the graph that
each worker fetches once and every task depends on. Tasks are pure
functions of the contours and their window, so the scheduler can run a
lost worker's tasks again elsewhere.

    python3 -m velmora.dask contours.gpkg dem.tif --width 5 --scheduler tcp://10.0.0.1:8786
"""
from __future__ import annotations

import argparse
import math
import os
import secrets
import stat
import sys
import time
from typing import Iterator, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import (Contours, GridWriter, boundary, grid as _grid_window, layout_raster, node_transform, nodes_inside,
               read_contours)
from . import _PIXELS_DOC, _raster_and_crs

__all__ = ["grid", "to_raster", "chunk_windows", "main", "NODATA"]

# The nodata value of velmora-grid's GeoTIFF files: the lowest Float32.
NODATA = -3.4028234663852886e38

Chunks = Union[int, Tuple[int, int]]


def _chunk_bounds(total: int, size: int) -> List[Tuple[int, int]]:
    """[start, end) of each chunk of `size` along `total` nodes, the last one shorter."""
    return [(start, min(start + size, total)) for start in range(0, total, size)]


def _chunk_sizes(chunks: Chunks) -> Tuple[int, int]:
    """(rows, columns) of a chunk from one number or a pair; ValueError below 1."""
    rows, columns = (chunks, chunks) if isinstance(chunks, (int, np.integer)) else chunks
    if int(rows) < 1 or int(columns) < 1:
        raise ValueError(f"chunks must be positive numbers of rows and columns, not {chunks!r}")
    return int(rows), int(columns)


def _window(total_rows: int, north: Tuple[int, int], west: Tuple[int, int]) -> Tuple[int, int, int, int]:
    """The library's window (column, row, columns, rows; row 0 the southern
    row) of the chunk that holds rows north[0]..north[1]-1 counted from the
    north and columns west[0]..west[1]-1."""
    return (west[0], total_rows - north[1], west[1] - west[0], north[1] - north[0])


def chunk_windows(xmin: float, ymin: float, xmax: float, ymax: float, width: float,
                  chunks: Chunks = 2048) -> Iterator[Tuple[Tuple[int, int], Tuple[int, int], Tuple[int, int, int, int]]]:
    """The chunks of a raster, north-west first, row of chunks by row:
    for each its block index (i, j), its offset (row from the north,
    column) in the whole array, and its velmora-grid --window (column,
    row from the south, columns, rows). ValueError for a refused raster."""
    layout = layout_raster(xmin, ymin, xmax, ymax, width)
    chunk_rows, chunk_columns = _chunk_sizes(chunks)
    for i, north in enumerate(_chunk_bounds(layout["rows"], chunk_rows)):
        for j, west in enumerate(_chunk_bounds(layout["columns"], chunk_columns)):
            yield (i, j), (north[0], west[0]), _window(layout["rows"], north, west)


def _grid_chunk(contours: Contours, corners: Tuple[float, float, float, float, float],
                window: Tuple[int, int, int, int], max_distance: Optional[float] = None,
                method: str = "rings", clip: Optional[list] = None) -> np.ndarray:
    """One task: the heights of one window, row 0 its northern row."""
    return _grid_window(contours, *corners, window=window, max_distance=max_distance, method=method, clip=clip)


def _polygons_of(clip, contours: Contours) -> Optional[list]:
    """The boundary read here, once, as polygons that travel with the tasks:
    the workers need no access to its file."""
    if clip is None or isinstance(clip, (list, tuple)):
        return clip
    return boundary(clip, contours)


def _default_client():
    """The distributed client this process made current, or None."""
    try:
        from distributed import default_client
        return default_client()
    except (ImportError, ValueError):
        return None


def _spacing(width):
    """The width as a number, or (along x, along y) for cells that are not square."""
    if isinstance(width, (tuple, list)):
        return tuple(float(size) for size in width)
    return float(width)


def grid(contours: Contours, xmin: Optional[float] = None, ymin: Optional[float] = None,
         xmax: Optional[float] = None, ymax: Optional[float] = None, width=None, chunks: Chunks = 2048,
         client=None, max_distance: Optional[float] = None, method: str = "rings", *, te=None, tr=None,
         ts=None, tap: bool = False, like=None, bounds=None, resolution=None, clip=None):
    """The heights of a raster as a lazy dask array of float64, laid out as
    velmora.grid() lays them out (row 0 the northern row, blank nodes NaN)
    and, once computed, bit for bit the same. Each chunk is a window of the
    raster (chunks: rows and columns of a chunk, one number for squares),
    chunks counted from the north-west corner.

    client: a distributed.Client; the contours are then scattered to every
    worker now (broadcast). Without one the contours are a single key of
    the graph, which each worker of whatever scheduler computes the array
    fetches once. max_distance, method and clip as for velmora.grid(); a
    boundary file is read here, now, and its polygons go with the tasks.
    ValueError (the library's reason) for a refused raster, and the
    exceptions of velmora.boundary() for a bad boundary, at once, before
    any task runs."""
    (xmin, ymin, xmax, ymax, width), _ = _raster_and_crs("velmora.dask.grid()", contours,
                                                          (xmin, ymin, xmax, ymax, width), te, tr, ts, tap, like,
                                                          bounds, resolution)
    import dask.array as da
    from dask.base import tokenize
    from dask.highlevelgraph import HighLevelGraph

    layout = layout_raster(xmin, ymin, xmax, ymax, width)
    chunk_rows, chunk_columns = _chunk_sizes(chunks)
    row_bounds = _chunk_bounds(layout["rows"], chunk_rows)
    column_bounds = _chunk_bounds(layout["columns"], chunk_columns)
    corners = (float(xmin), float(ymin), float(xmax), float(ymax), _spacing(width))

    if max_distance is not None and not float(max_distance) > 0.0:
        raise ValueError(f"max_distance must be a positive number, not {max_distance}")
    if method not in ("rings", "distance"):
        raise ValueError(f'method must be "rings" or "distance", not {method!r}')
    polygons = _polygons_of(clip, contours)
    token = tokenize(contours.__getstate__(), corners, chunk_rows, chunk_columns, max_distance, method, polygons)
    name = "velmora-grid-" + token
    graph = {}
    if client is not None:
        contours_ref = client.scatter(contours, broadcast=True, hash=False)
    else:
        contours_ref = "velmora-contours-" + token
        graph[contours_ref] = contours
    for i, north in enumerate(row_bounds):
        for j, west in enumerate(column_bounds):
            graph[(name, i, j)] = (_grid_chunk, contours_ref, corners, _window(layout["rows"], north, west),
                                   max_distance, method, polygons)
    chunk_layout = (tuple(b - a for a, b in row_bounds), tuple(b - a for a, b in column_bounds))
    return da.Array(HighLevelGraph.from_collections(name, graph, dependencies=()), name, chunk_layout,
                    dtype=np.float64, meta=np.empty((0, 0), dtype=np.float64))


def _computed_blocks(array, client, in_flight: int) -> Iterator[Tuple[Tuple[int, int], np.ndarray]]:
    """Yields ((i, j), heights) of every block of the dask array, in the
    order they finish, with at most in_flight blocks computed or held at a
    time, so that neither the workers nor this process keep the whole
    raster."""
    indexes = [(i, j) for i in range(array.numblocks[0]) for j in range(array.numblocks[1])]
    if client is None:
        for index in indexes:
            yield index, array.blocks[index].compute(scheduler="sync")
        return
    from distributed import as_completed

    pending = iter(indexes)
    running = {}

    def submit_next(done: as_completed) -> None:
        """Hands the next block, if any, to the cluster."""
        index = next(pending, None)
        if index is not None:
            future = client.compute(array.blocks[index])
            running[future.key] = index
            done.add(future)

    completed = as_completed()
    for _ in range(in_flight):
        submit_next(completed)
    for future in completed:
        index = running.pop(future.key, None)
        if index is None:
            continue  # reported again after it was taken: recomputed when a worker was lost
        block = future.result()
        future.release()
        submit_next(completed)
        yield index, block


def _write_vrt(path: str, layout: dict, crs_wkt: Optional[str], dtype: str,
               tiles: Sequence[Tuple[str, Tuple[int, int], Tuple[int, int]]]) -> None:
    """A VRT that mosaics the tiles: (file relative to the VRT, (row from
    the north, column), (rows, columns))."""
    from xml.sax.saxutils import escape

    gdal_type = "Float32" if dtype == "float32" else "Float64"
    transform = ", ".join(repr(v) for v in node_transform(layout))
    lines = [f'<VRTDataset rasterXSize="{layout["columns"]}" rasterYSize="{layout["rows"]}">']
    if crs_wkt:
        lines.append(f"  <SRS>{escape(crs_wkt)}</SRS>")
    lines.append(f"  <GeoTransform>{transform}</GeoTransform>")
    lines.append(f'  <VRTRasterBand dataType="{gdal_type}" band="1">')
    lines.append(f"    <NoDataValue>{NODATA!r}</NoDataValue>")
    for name, (row, column), (rows, columns) in tiles:
        lines += [
            "    <SimpleSource>",
            f'      <SourceFilename relativeToVRT="1">{escape(name)}</SourceFilename>',
            "      <SourceBand>1</SourceBand>",
            f'      <SourceProperties RasterXSize="{columns}" RasterYSize="{rows}" DataType="{gdal_type}"/>',
            f'      <SrcRect xOff="0" yOff="0" xSize="{columns}" ySize="{rows}"/>',
            f'      <DstRect xOff="{column}" yOff="{row}" xSize="{columns}" ySize="{rows}"/>',
            "    </SimpleSource>",
        ]
    lines += ["  </VRTRasterBand>", "</VRTDataset>", ""]
    _write_whole(path, "\n".join(lines).encode("utf-8"))


def _write_whole(path: str, content: bytes) -> None:
    """Writes a file as GridWriter writes a grid: under a temporary name
    beside it, renamed over it once complete, so that an older file is
    replaced whole or not at all. A replaced file keeps its mode; a new one
    gets the mode the umask gives (the system applies it as it creates the
    temporary file)."""
    folder = os.path.dirname(os.path.abspath(path))
    while True:
        temporary = os.path.join(folder, f".velmora-{secrets.token_hex(4)}.tmp")
        try:
            descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
            break
        except FileExistsError:
            continue
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(content)
            file.flush()
            os.fsync(file.fileno())
        try:
            os.chmod(temporary, stat.S_IMODE(os.stat(path).st_mode))
        except FileNotFoundError:
            pass
        os.replace(temporary, path)
    except BaseException:
        try:
            os.remove(temporary)
        except FileNotFoundError:
            pass
        raise


def _wkt_of(crs: Optional[str]) -> Optional[str]:
    """The coordinate system as WKT for the mosaic, or None."""
    if not crs:
        return None
    from rasterio.crs import CRS

    return CRS.from_user_input(crs).to_wkt()


def _lost_connection() -> tuple:
    """The exceptions of a scheduler that went away mid-run: the
    connection's own, and the cancelling of every future, which is what a
    client that has lost its scheduler does to them."""
    import asyncio
    import concurrent.futures

    cancelled = (asyncio.CancelledError, concurrent.futures.CancelledError)
    try:
        from distributed.comm.core import CommClosedError
    except ImportError:
        return cancelled
    return (CommClosedError, *cancelled)


def _is_lost(client, error: BaseException) -> bool:
    """Whether an error of _lost_connection() means the scheduler went away:
    a cancelled future does only while the client is no longer connected."""
    if isinstance(error, _lost_connection()[-2:]):
        return client is not None and client.status != "running"
    return True


class Summary(dict):
    """What to_raster() wrote: path, columns, rows, with_height, blank,
    outside (of the blank nodes, those outside the boundary; 0 without
    one), lowest and highest (NaN without any height), seconds."""


def to_raster(contours: Contours, xmin: Optional[float] = None, ymin: Optional[float] = None,
              xmax: Optional[float] = None, ymax: Optional[float] = None, width=None,
              path: Optional[Union[str, os.PathLike]] = None, chunks: Chunks = 2048, client=None,
              dtype: str = "float32", layout: str = "gtiff", crs: Optional[str] = None,
              creation_options: Sequence[str] = (), max_distance: Optional[float] = None,
              method: str = "rings", *, te=None, tr=None, ts=None, tap: bool = False, like=None, bounds=None,
              resolution=None, clip=None) -> Summary:
    """Grids a raster window by window and writes it as it goes: each
    chunk is computed by a task (on the cluster of `client`, else in this
    process), sent back here and written into its place, at most a few
    chunks at a time, so that memory stays bounded on the workers and
    here. The workers need no access to `path`.

    layout: "gtiff" one tiled GeoTIFF, georeferenced, typed and with the
        nodata value as velmora-grid writes it (DEFLATE, floating-point
        predictor; creation_options NAME=VALUE replace those); "cog" the
        same as a Cloud Optimized GeoTIFF (GDAL's COG driver copies only a
        finished raster, so the grid is held in memory until it is
        complete); "tiles" a folder `path` holding one
        GeoTIFF per chunk, named after its window (c<column>_r<row>.tif,
        row from the south as velmora-grid --window has it) and mosaic.vrt.
    dtype: "float32" (velmora-grid's default) or "float64".
    crs: the coordinate system the file gets in place of the contours'
        (with like= and contours without one: the raster's).
    max_distance, method, clip: as for velmora.grid() (a boundary file is
        read here).
    chunks: rows and columns of a chunk; a multiple of 256 keeps the
        chunks on whole GeoTIFF tiles.

    Every file goes through velmora.GridWriter, as velmora-grid writes its
    result: it appears only once complete, written under a temporary name
    beside `path` and renamed, with the permissions the umask gives, and an
    older file stays as it was when the run fails. Exceptions of the tasks
    (a refused raster: ValueError) come through unchanged; a scheduler that
    goes away raises ConnectionError naming the file, which was not changed."""
    dtype = {"float32": "float32", "float64": "float64"}.get(str(np.dtype(dtype)))
    if dtype is None:
        raise ValueError("dtype must be float32 or float64")
    if layout not in ("gtiff", "cog", "tiles"):
        raise ValueError(f"layout must be 'gtiff', 'cog' or 'tiles', not {layout!r}")
    if path is None:
        raise ValueError("to_raster() needs the path of the file to write")
    (xmin, ymin, xmax, ymax, width), like_crs = _raster_and_crs("velmora.dask.to_raster()", contours,
                                                                 (xmin, ymin, xmax, ymax, width), te, tr, ts, tap,
                                                                 like, bounds, resolution)
    started = time.monotonic()
    path = os.fspath(path)
    raster = layout_raster(xmin, ymin, xmax, ymax, width)
    crs = crs if crs is not None else contours.crs if contours.crs is not None else like_crs
    options = dict(crs=crs, dtype=dtype, creation_options=list(creation_options))
    if layout == "cog":
        # The COG driver takes none of GeoTIFF's defaults: velmora-grid's compression, given
        # before the caller's options so that theirs win.
        options.update(format="COG",
                       creation_options=["COMPRESS=DEFLATE", "PREDICTOR=3", "BIGTIFF=IF_SAFER", *creation_options])
    corners = (xmin, ymin, xmax, ymax, width)
    if client is None:
        client = _default_client()
    # The contours go into the graph as one key rather than scattered: a
    # scattered value has no task behind it, so if the workers that hold it
    # die while the raster is written, every window still waiting on it is
    # cancelled; a key of the graph is computed again. Each worker still
    # fetches it once.
    polygons = _polygons_of(clip, contours)
    array = grid(contours, xmin, ymin, xmax, ymax, width, chunks, None, max_distance, method, clip=polygons)
    in_flight = 2
    if client is not None:
        in_flight = max(2, 2 * sum(client.nthreads().values()))

    summary = Summary(path=path, columns=raster["columns"], rows=raster["rows"], with_height=0, blank=0,
                      outside=0, lowest=math.inf, highest=-math.inf)

    def count(block: np.ndarray, row: int, column: int) -> None:
        """Adds a block's nodes to the summary; row and column: its
        north-west node in the whole raster."""
        if polygons is not None:
            rows, columns = block.shape
            window = _window(raster["rows"], (row, row + rows), (column, column + columns))
            summary["outside"] += int((~nodes_inside(contours, *corners, polygons, window)).sum())
        heights = block[~np.isnan(block)]
        summary["with_height"] += int(heights.size)
        summary["blank"] += int(block.size - heights.size)
        if heights.size:
            summary["lowest"] = min(summary["lowest"], float(heights.min()))
            summary["highest"] = max(summary["highest"], float(heights.max()))

    offsets = [np.cumsum((0,) + c[:-1]) for c in array.chunks]
    try:
        if layout == "tiles":
            os.makedirs(path, exist_ok=True)
            tiles = []
            total_rows = raster["rows"]
            for (i, j), block in _computed_blocks(array, client, in_flight):
                row, column = int(offsets[0][i]), int(offsets[1][j])
                rows, columns = block.shape
                window = _window(total_rows, (row, row + rows), (column, column + columns))
                name = f"c{window[0]}_r{window[1]}.tif"
                with GridWriter(os.path.join(path, name), *corners, window, **options) as tile:
                    tile.write(block)
                tiles.append((name, (row, column), (rows, columns)))
                count(block, row, column)
            tiles.sort(key=lambda tile: tile[1])
            _write_vrt(os.path.join(path, "mosaic.vrt"), raster, _wkt_of(crs), dtype, tiles)
        else:
            with GridWriter(path, *corners, **options) as target:
                for (i, j), block in _computed_blocks(array, client, in_flight):
                    target.write(block, row=int(offsets[0][i]), column=int(offsets[1][j]))
                    count(block, int(offsets[0][i]), int(offsets[1][j]))
    except _lost_connection() as error:
        if not _is_lost(client, error):
            raise
        raise ConnectionError(f"the Dask scheduler went away while {path} was being written; no file was "
                              f"changed ({error})") from error
    if summary["with_height"] == 0:
        summary["lowest"] = summary["highest"] = math.nan
    summary["seconds"] = time.monotonic() - started
    return summary


for _function in (grid, to_raster):
    _function.__doc__ += "\n\n    " + _PIXELS_DOC.strip().replace("\n", "\n    ")
del _function


# velmora-grid's exit statuses, which velmora-dask shares.
EXIT_USAGE, EXIT_INPUT, EXIT_NOT_WRITTEN = 2, 3, 4


def _arguments(argv: Optional[Sequence[str]]) -> argparse.Namespace:
    """velmora-dask's command line; argparse exits with status 2 on bad usage."""
    parser = argparse.ArgumentParser(
        prog="velmora-dask",
        description="Grids contour lines on an existing Dask cluster, window by window, into the "
                    "GeoTIFF a local velmora-grid run writes (same georeferencing, values and nodata).")
    parser.add_argument("input", help="contour file: .bna or any vector format GDAL reads")
    parser.add_argument("output", help="the GeoTIFF (or, with --tiles, the folder) to write")
    parser.add_argument("--width", type=float, help="raster width (grid spacing), or the pixels below")
    for corner in ("xmin", "ymin", "xmax", "ymax"):
        parser.add_argument(f"--{corner}", type=float,
                            help="raster corner; left out: the contours' extent on that side")
    parser.add_argument("-te", "--te", type=float, nargs=4, metavar=("XMIN", "YMIN", "XMAX", "YMAX"),
                        help="the pixel edges, nodes at the pixel centres, as velmora-grid -te")
    parser.add_argument("-tr", "--tr", type=float, nargs=2, metavar=("XRES", "YRES"),
                        help="the pixel size along x and y, as velmora-grid -tr")
    parser.add_argument("-ts", "--ts", type=int, nargs=2, metavar=("COLS", "ROWS"),
                        help="the number of pixels, as velmora-grid -ts")
    parser.add_argument("-tap", "--tap", action="store_true",
                        help="align the pixel edges to multiples of the pixel size")
    parser.add_argument("--like", metavar="RASTER",
                        help="the pixels of this raster, and its coordinate system for contours without one")
    parser.add_argument("--scheduler", help="the cluster's scheduler, tcp://HOST:PORT; left out: a "
                        "worker process on this machine (distributed.LocalCluster)")
    parser.add_argument("--type", choices=("Float32", "Float64"), default="Float32", dest="data_type")
    parser.add_argument("--chunks", type=int, default=2048, help="rows and columns of a window (2048)")
    parser.add_argument("--max-distance", type=float, metavar="D",
                        help="keep nodes blank whose first contour lies farther than D, or their "
                             "second farther than 1.5 D (default: no limit)")
    parser.add_argument("--method", choices=("rings", "distance"), default="rings",
                        help="rings half a cell apart (default), or exact distances to the nearest segments")
    parser.add_argument("-clipsrc", "--clipsrc", metavar="FILE|WKT|hull",
                        help="grid only the nodes inside these polygons, as velmora-grid -clipsrc")
    parser.add_argument("-clipsrclayer", "--clipsrclayer", metavar="LAYER", help="the layer of the -clipsrc file")
    parser.add_argument("-clipsrcwhere", "--clipsrcwhere", metavar="EXPRESSION",
                        help="only the features of the -clipsrc file that pass this attribute filter")
    parser.add_argument("--layer", help="the layer holding the contours")
    parser.add_argument("--height-field", help="the field holding the heights")
    parser.add_argument("--srs", help="coordinate system of the grid in place of the contours'")
    parser.add_argument("-co", "--co", action="append", default=[], metavar="NAME=VALUE", dest="co",
                        help="a GeoTIFF creation option (repeatable), as velmora-grid -co takes it")
    output = parser.add_mutually_exclusive_group()
    output.add_argument("--cog", action="store_true", help="write a Cloud Optimized GeoTIFF")
    output.add_argument("--tiles", action="store_true",
                        help="write a folder of GeoTIFF windows and mosaic.vrt")
    parser.add_argument("-q", "--quiet", action="store_true", help="no summary line on standard error")
    return parser.parse_args(argv)


def _raster_of_arguments(arguments: argparse.Namespace, contours: Contours) -> dict:
    """The node corners and width of the command line's raster, and the
    coordinate system of --like (None without one). ValueError (InputError)
    for both forms or neither."""
    tr = arguments.tr
    if tr is not None:
        tr = tr[0] if tr[0] == tr[1] else tuple(tr)
    by_pixels = {"te": arguments.te, "tr": tr, "ts": arguments.ts, "like": arguments.like}
    if any(value is not None for value in by_pixels.values()) or arguments.tap:
        # velmora-grid's words for the same faults.
        if arguments.width is not None:
            raise ValueError("--width and the pixels (-tr, -ts, --like) cannot both be given")
        if any(value is not None for value in (arguments.xmin, arguments.ymin, arguments.xmax, arguments.ymax)):
            raise ValueError("the corners (--xmin...) and the pixels (-te, -tr, -ts, --like) cannot both be given")
        corners, crs = _raster_and_crs("velmora-dask", contours, (None,) * 5, by_pixels["te"], tr, by_pixels["ts"],
                                       arguments.tap, by_pixels["like"], None, None)
        return {"corners": corners, "crs": crs if contours.crs is None else None}
    if arguments.width is None:
        raise ValueError("the cell size is missing: give --width, or -tr, -ts or --like")
    extent = contours.extent
    corners = [arguments.xmin, arguments.ymin, arguments.xmax, arguments.ymax]
    corners = [extent[k] if value is None else value for k, value in enumerate(corners)]
    return {"corners": (*corners, arguments.width), "crs": None}


def main(argv: Optional[Sequence[str]] = None) -> int:
    """velmora-dask INPUT OUTPUT (--width W [--xmin X --ymin Y --xmax X --ymax Y] |
    [-te XMIN YMIN XMAX YMAX] (-tr XRES YRES | -ts COLS ROWS) [-tap] | --like RASTER)
    --scheduler tcp://HOST:PORT [--type Float32|Float64]: exit status 0
    when the file was written, 2 for bad values, 3 for an unreadable input
    or one without contours, 4 when the file could not be written."""
    arguments = _arguments(argv)
    import warnings

    from . import _velmora

    # A program, as velmora-grid is: a signal leaves no unfinished file.
    _velmora.remove_unfinished_results_on_signals()

    def say(message: str) -> None:
        """A line on standard error, named as velmora-grid names its own."""
        print(f"velmora-dask: {message}", file=sys.stderr)

    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            contours = read_contours(arguments.input, arguments.layer, arguments.height_field)
        for warning in caught:
            say(f"warning: {warning.message}")
    except OSError as error:
        say(str(error))
        return EXIT_INPUT
    except ValueError as error:
        say(str(error))
        return EXIT_INPUT
    try:
        raster = _raster_of_arguments(arguments, contours)
        layout_raster(*raster["corners"])
        clip = None
        if arguments.clipsrc is not None:
            clip = boundary(arguments.clipsrc, contours, arguments.clipsrclayer, arguments.clipsrcwhere)
        elif arguments.clipsrclayer is not None or arguments.clipsrcwhere is not None:
            raise ValueError("-clipsrclayer and -clipsrcwhere pick from the -clipsrc file; give -clipsrc as well")
    except (ValueError, OSError) as error:
        # OSError: a raster for --like or a boundary file that cannot be read, bad values as for velmora-grid.
        say(str(error))
        return EXIT_USAGE

    from distributed import Client

    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        # One single-threaded worker: each window already runs on all cores.
        client = Client(n_workers=1, threads_per_worker=1, processes=True, host="127.0.0.1",
                        dashboard_address=None)
    try:
        layout = "tiles" if arguments.tiles else "cog" if arguments.cog else "gtiff"
        # The writer's warnings (leftovers of ended runs it removed) as the reader's.
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                summary = to_raster(contours, *raster["corners"], arguments.output,
                                    chunks=arguments.chunks, client=client, dtype=arguments.data_type.lower(),
                                    layout=layout, crs=arguments.srs or raster["crs"],
                                    creation_options=arguments.co, max_distance=arguments.max_distance,
                                    method=arguments.method, clip=clip)
            finally:
                for warning in caught:
                    say(f"warning: {warning.message}")
    except ValueError as error:
        say(str(error))
        return EXIT_USAGE
    except OSError as error:
        say(str(error))
        return EXIT_NOT_WRITTEN
    except Exception as error:  # a failed task or write
        say(f"cannot write {arguments.output}: {error}")
        return EXIT_NOT_WRITTEN
    finally:
        client.close()
    if not arguments.quiet:
        heights = (f"heights {summary['lowest']:g} to {summary['highest']:g}" if summary["with_height"]
                   else "no height")
        outside = f" ({summary['outside']} of them outside the boundary)" if clip is not None else ""
        say(f"{arguments.output}: {summary['columns']} x {summary['rows']} nodes, {summary['with_height']} "
            f"with a height, {summary['blank']} blank{outside}, {heights}, {summary['seconds']:.1f} s")
    return 0


if __name__ == "__main__":
    # Run as `python3 -m velmora.dask`: call the importable module, so
    # that the tasks' functions pickle as velmora.dask's, which the workers
    # import, and not as __main__'s.
    from velmora.dask import main as _main

    sys.exit(_main())
