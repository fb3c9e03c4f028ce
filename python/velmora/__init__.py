# SPDX-License-Identifier: MIT
"""Elevation grids from contour lines.

Every node of a raster gets its height from the two nearest contours that
rings of growing radius around it cut. Read contours from a file or build
them from arrays, then grid them into NumPy arrays (row 0 the northern
row, blank nodes NaN) or into an xarray DataArray with its coordinate
system:

    import velmora
    contours = velmora.read_contours("contours.gpkg")
    dem = velmora.to_xarray(contours, *contours.extent, width=10)
    dem.rio.to_raster("dem.tif")

velmora.dask grids large rasters window by window on a Dask cluster.
"""
from __future__ import annotations

import os
from typing import TYPE_CHECKING, Dict, Optional, Tuple, Union

import numpy as np

from . import _velmora
from ._velmora import (
    CancelledError,
    Contours,
    Error,
    FileError,
    GridWriter,
    InputError,
    MissingFileError,
    TooManyNodesError,
    __version__,
    utm_zone,
)

if TYPE_CHECKING:
    import xarray

__all__ = [
    "Contours",
    "GridWriter",
    "Error",
    "InputError",
    "TooManyNodesError",
    "FileError",
    "MissingFileError",
    "CancelledError",
    "read_contours",
    "layout_raster",
    "grid",
    "grid_states",
    "grid_with_states",
    "boundary",
    "nodes_inside",
    "node_coordinates",
    "node_transform",
    "pixels",
    "utm_zone",
    "to_xarray",
    "__version__",
]

Window = Tuple[int, int, int, int]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


# The compiled functions are wrapped in Python functions of this module, so
# that they pickle by name (velmora.grid) and can be sent to Dask workers;
# pybind11's own function objects cannot be pickled.
def read_contours(path: PathLike, layer: Optional[str] = None, height_field: Optional[str] = None) -> Contours:
    return _velmora.read_contours(path, layer, height_field)


def layout_raster(xmin: float, ymin: float, xmax: float, ymax: float, width: "Width",
                  window: Optional[Window] = None) -> Dict[str, Union[int, float]]:
    return _velmora.layout_raster(xmin, ymin, xmax, ymax, width, window)


# The spacing of the nodes: one number for square cells, (along x, along y)
# for cells that are not square.
Width = Union[float, Tuple[float, float]]
Corners = Tuple[float, float, float, float, Width]
Edges = Tuple[float, float, float, float]


def pixels(te: Optional[Edges] = None, tr: Optional[Width] = None, ts: Optional[Tuple[int, int]] = None,
           like=None, tap: bool = False, contours: Optional[Contours] = None, *,
           bounds: Optional[Edges] = None, resolution: Optional[Width] = None) -> Corners:
    """The raster of pixels given by their edges, as GDAL's tools and
    rasterio take them, as the node corners and width every call here takes:
    (xmin, ymin, xmax, ymax, width), the lower-left node at the centre of the
    lower-left pixel and one node per pixel, exactly as velmora-grid -te -tr
    places them. width is one number for square pixels, (xres, yres) for
    others. Spread it into a call:

        dem = velmora.grid(contours, *velmora.pixels(like="dem.tif"))

    te (or rasterio's bounds): (left, bottom, right, top) pixel edges; None:
        the contours' extent. tr (or rasterio's resolution): the pixel size,
        one number or (xres, yres). ts: (columns, rows), in place of tr.
        tap: move the edges outwards to multiples of tr, as gdalwarp -tap does.
    like: a raster whose pixels to take, in place of te, tr and ts: a path
        GDAL opens, or an xarray DataArray with x/y coordinates (rioxarray's
        bounds and resolution).
    contours: whose extent stands for te when it is left out.
    Raises InputError for pixels that give no raster, and for one form given
    twice (te and bounds, tr and resolution, like and any other)."""
    return _pixels_and_crs(te, tr, ts, like, tap, contours, bounds, resolution)[0]


def _either(name: str, value, other_name: str, other):
    """The value of a parameter that has two names; InputError for both."""
    if value is not None and other is not None:
        raise InputError(f"{name} and {other_name} are two names of one value: give one of them")
    return value if value is not None else other


def _pixels_and_crs(te, tr, ts, like, tap, contours, bounds=None, resolution=None) -> Tuple[Corners, Optional[str]]:
    """pixels(), with the coordinate system of `like` (None without one)."""
    te = _either("te", te, "bounds", bounds)
    tr = _either("tr", tr, "resolution", resolution)
    crs = None
    if like is not None:
        if te is not None or tr is not None or ts is not None or tap:
            raise InputError("like takes the pixels of its raster: te (bounds), tr (resolution), ts and tap "
                             "cannot go with it")
        te, tr, crs = _pixels_of(like)
    extent = contours.extent if contours is not None else (0.0, 0.0, 0.0, 0.0)
    if te is None and contours is None:
        raise InputError("pixels() needs te, like or contours for the edges")
    return _velmora.raster_of_pixels(te, tr, ts, tap, extent), crs


def _pixels_of(like) -> Tuple[Edges, Width, Optional[str]]:
    """The pixel edges, the pixel size and the coordinate system (WKT or
    None) of a raster file or DataArray."""
    if not hasattr(like, "rio"):
        return _velmora.pixels_of_raster(like)
    import rioxarray  # noqa: F401  (registers the .rio accessor)

    bounds, (xres, yres) = tuple(like.rio.bounds()), like.rio.resolution()
    crs = like.rio.crs.to_wkt() if like.rio.crs is not None else None
    size = abs(xres) if abs(xres) == abs(yres) else (abs(xres), abs(yres))
    return bounds, size, crs


def _raster_and_crs(call: str, contours: Optional[Contours], corners: tuple, te, tr, ts, tap, like, bounds,
                    resolution) -> Tuple[Corners, Optional[str]]:
    """The node corners and width of a call given either its corners or its
    pixels, with the coordinate system of `like`; InputError for both or
    neither."""
    by_pixels = tap or any(v is not None for v in (te, tr, ts, like, bounds, resolution))
    if by_pixels and any(v is not None for v in corners):
        raise InputError(f"{call}: give the raster either by its node corners and width (xmin, ymin, xmax, "
                         "ymax, width) or by its pixels (te or bounds, tr or resolution, ts, like), not both")
    if by_pixels:
        return _pixels_and_crs(te, tr, ts, like, tap, contours, bounds, resolution)
    if any(v is None for v in corners):
        raise InputError(f"{call}: the raster needs xmin, ymin, xmax, ymax and width, or its pixels (te or "
                         "bounds with tr or resolution, or ts; or like)")
    return tuple(corners), None


def _raster(call: str, contours: Optional[Contours], corners: tuple, te, tr, ts, tap, like, bounds,
            resolution) -> Corners:
    return _raster_and_crs(call, contours, corners, te, tr, ts, tap, like, bounds, resolution)[0]


# A boundary: a path, WKT, "hull", an object with .wkt, or boundary()'s polygons.
Clip = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", list, tuple, object, None]


def boundary(clip: Clip, contours: Contours, layer: Optional[str] = None,
             where: Optional[str] = None) -> list:
    return _velmora.boundary(clip, contours, layer, where)


def nodes_inside(contours: Contours, xmin: float, ymin: float, xmax: float, ymax: float, width: Width,
                 clip: Clip, window: Optional[Window] = None) -> np.ndarray:
    return _velmora.nodes_inside(contours, xmin, ymin, xmax, ymax, width, clip, window)


_PIXELS_DOC = """
The raster may instead be given by its pixels, as keywords (the corners and
width then left out): te= (or bounds=) the pixel edges, tr= (or
resolution=) the pixel size, one number or (xres, yres), ts= (columns,
rows), tap=True, or like= a raster (a path or a DataArray) whose pixels
to take; see velmora.pixels(). Giving both forms raises InputError."""


def grid(contours: Contours, xmin: Optional[float] = None, ymin: Optional[float] = None,
         xmax: Optional[float] = None, ymax: Optional[float] = None, width: Optional[Width] = None,
         window: Optional[Window] = None, threads: Optional[int] = None, max_distance: Optional[float] = None,
         method: str = "rings", *, te: Optional[Edges] = None, tr: Optional[Width] = None,
         ts: Optional[Tuple[int, int]] = None, tap: bool = False, like=None, bounds: Optional[Edges] = None,
         resolution: Optional[Width] = None, clip: Clip = None) -> np.ndarray:
    corners = _raster("grid()", contours, (xmin, ymin, xmax, ymax, width), te, tr, ts, tap, like, bounds,
                      resolution)
    return _velmora.grid(contours, *corners, window, threads, max_distance, method, clip)


def grid_states(contours: Contours, xmin: Optional[float] = None, ymin: Optional[float] = None,
                xmax: Optional[float] = None, ymax: Optional[float] = None, width: Optional[Width] = None,
                window: Optional[Window] = None, threads: Optional[int] = None,
                max_distance: Optional[float] = None, method: str = "rings", *, te: Optional[Edges] = None,
                tr: Optional[Width] = None, ts: Optional[Tuple[int, int]] = None, tap: bool = False, like=None,
                bounds: Optional[Edges] = None, resolution: Optional[Width] = None,
                clip: Clip = None) -> np.ndarray:
    corners = _raster("grid_states()", contours, (xmin, ymin, xmax, ymax, width), te, tr, ts, tap, like, bounds,
                      resolution)
    return _velmora.grid_states(contours, *corners, window, threads, max_distance, method, clip)


def grid_with_states(contours: Contours, xmin: Optional[float] = None, ymin: Optional[float] = None,
                     xmax: Optional[float] = None, ymax: Optional[float] = None, width: Optional[Width] = None,
                     window: Optional[Window] = None, threads: Optional[int] = None,
                     max_distance: Optional[float] = None, method: str = "rings", *,
                     te: Optional[Edges] = None, tr: Optional[Width] = None, ts: Optional[Tuple[int, int]] = None,
                     tap: bool = False, like=None, bounds: Optional[Edges] = None,
                     resolution: Optional[Width] = None, clip: Clip = None) -> Tuple[np.ndarray, np.ndarray]:
    corners = _raster("grid_with_states()", contours, (xmin, ymin, xmax, ymax, width), te, tr, ts, tap, like,
                      bounds, resolution)
    return _velmora.grid_with_states(contours, *corners, window, threads, max_distance, method, clip)


def node_coordinates(xmin: float, ymin: float, xmax: float, ymax: float, width: Width,
                     window: Optional[Window] = None) -> Tuple[np.ndarray, np.ndarray]:
    return _velmora.node_coordinates(xmin, ymin, xmax, ymax, width, window)


def node_transform(layout: dict) -> Tuple[float, float, float, float, float, float]:
    return _velmora.node_transform(layout)


for _function in (read_contours, layout_raster, boundary, nodes_inside, grid, grid_states, grid_with_states,
                  node_coordinates, node_transform):
    # The binding's docstring, less the signature line pybind11 puts first.
    _function.__doc__ = getattr(_velmora, _function.__name__).__doc__.split("\n", 1)[1].strip()
del _function
for _function in (grid, grid_states, grid_with_states):
    _function.__doc__ += "\n" + _PIXELS_DOC.strip()
del _function


def to_xarray(contours: Contours, xmin: Optional[float] = None, ymin: Optional[float] = None,
              xmax: Optional[float] = None, ymax: Optional[float] = None, width: Optional[Width] = None,
              window: Optional[Window] = None, threads: Optional[int] = None,
              max_distance: Optional[float] = None, name: str = "height", method: str = "rings", *,
              te: Optional[Edges] = None, tr: Optional[Width] = None, ts: Optional[Tuple[int, int]] = None,
              tap: bool = False, like=None, bounds: Optional[Edges] = None,
              resolution: Optional[Width] = None, clip: Clip = None) -> "xarray.DataArray":
    """grid() as an xarray DataArray with dimensions (y, x): x and y hold the
    node centres (y descending, row 0 the northern row), blank nodes are
    NaN, and, through rioxarray, the transform and coordinate system are
    those velmora-grid writes, so that `.rio.to_raster("dem.tif")` gives a
    GeoTIFF with the same georeferencing (nodata NaN). Arguments as grid(),
    the pixels' keywords and clip= included (nodes outside the boundary
    NaN); name is the DataArray's name. With like=,
    the array has the raster's x and y and, for contours without a
    coordinate system, the raster's. Needs xarray and rioxarray."""
    import rioxarray  # noqa: F401  (registers the .rio accessor)
    import xarray

    corners, like_crs = _raster_and_crs("to_xarray()", contours, (xmin, ymin, xmax, ymax, width), te, tr, ts, tap,
                                        like, bounds, resolution)
    heights = grid(contours, *corners, window, threads, max_distance, method, clip=clip)
    x, y = node_coordinates(*corners, window)
    array = xarray.DataArray(heights, dims=("y", "x"), coords={"x": x, "y": y}, name=name)
    from affine import Affine

    transform = node_transform(layout_raster(*corners, window))
    array = array.rio.write_transform(Affine.from_gdal(*transform))
    crs = contours.crs if contours.crs is not None else like_crs
    if crs is not None:
        array = array.rio.write_crs(crs)
    return array.rio.write_nodata(np.nan)
