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


def layout_raster(xmin: float, ymin: float, xmax: float, ymax: float, width: float,
                  window: Optional[Window] = None) -> Dict[str, Union[int, float]]:
    return _velmora.layout_raster(xmin, ymin, xmax, ymax, width, window)


Corners = Tuple[float, float, float, float, float]


def pixels(te: Optional[Tuple[float, float, float, float]] = None, tr: Optional[float] = None,
           ts: Optional[Tuple[int, int]] = None, like=None, tap: bool = False,
           contours: Optional[Contours] = None) -> Corners:
    """The raster of pixels given by their edges, as GDAL's tools and
    rasterio take them, as the node corners and width every call here takes:
    (xmin, ymin, xmax, ymax, width), the lower-left node at the centre of the
    lower-left pixel and one node per pixel, exactly as velmora-grid -te -tr
    places them. Spread it into a call:

        dem = velmora.grid(contours, *velmora.pixels(like="dem.tif"))

    te: (left, bottom, right, top) pixel edges (rasterio's bounds); None: the
        contours' extent. tr: the pixel size (rasterio's resolution; square
        pixels). ts: (columns, rows), in place of tr. tap: move the edges
        outwards to multiples of tr, as gdalwarp -tap does.
    like: a raster (a path GDAL opens, or an xarray DataArray with rioxarray's
        transform) whose pixels to take: its bounds and resolution.
    contours: whose extent stands for te when it is left out.
    Raises InputError for pixels that are not square, or that give no raster."""
    if like is not None:
        te, tr = _pixels_of(like)
    extent = contours.extent if contours is not None else (0.0, 0.0, 0.0, 0.0)
    if te is None and contours is None:
        raise InputError("pixels() needs te, like or contours for the edges")
    return _velmora.raster_of_pixels(te, tr, ts, tap, extent)


def _pixels_of(like) -> Tuple[Tuple[float, float, float, float], float]:
    """The pixel edges and the pixel size of a raster file or DataArray."""
    if hasattr(like, "rio"):
        bounds, (xres, yres) = like.rio.bounds(), like.rio.resolution()
    else:
        import rasterio

        with rasterio.open(like) as raster:
            bounds, (xres, yres) = tuple(raster.bounds), raster.res
    if abs(xres) != abs(yres):
        raise InputError(f"the pixels of {like!r} are not square ({abs(xres)!r} by {abs(yres)!r}); "
                         "Velmora makes square cells only")
    return tuple(bounds), abs(xres)


def grid(contours: Contours, xmin: float, ymin: float, xmax: float, ymax: float, width: float,
         window: Optional[Window] = None, threads: Optional[int] = None,
         max_distance: Optional[float] = None, method: str = "rings") -> np.ndarray:
    return _velmora.grid(contours, xmin, ymin, xmax, ymax, width, window, threads, max_distance, method)


def grid_states(contours: Contours, xmin: float, ymin: float, xmax: float, ymax: float, width: float,
                window: Optional[Window] = None, threads: Optional[int] = None,
                max_distance: Optional[float] = None, method: str = "rings") -> np.ndarray:
    return _velmora.grid_states(contours, xmin, ymin, xmax, ymax, width, window, threads, max_distance, method)


def grid_with_states(contours: Contours, xmin: float, ymin: float, xmax: float, ymax: float, width: float,
                     window: Optional[Window] = None, threads: Optional[int] = None,
                     max_distance: Optional[float] = None,
                     method: str = "rings") -> Tuple[np.ndarray, np.ndarray]:
    return _velmora.grid_with_states(contours, xmin, ymin, xmax, ymax, width, window, threads, max_distance,
                                     method)


def node_coordinates(xmin: float, ymin: float, xmax: float, ymax: float, width: float,
                     window: Optional[Window] = None) -> Tuple[np.ndarray, np.ndarray]:
    return _velmora.node_coordinates(xmin, ymin, xmax, ymax, width, window)


def node_transform(layout: dict) -> Tuple[float, float, float, float, float, float]:
    return _velmora.node_transform(layout)


for _function in (read_contours, layout_raster, grid, grid_states, grid_with_states, node_coordinates,
                  node_transform):
    # The binding's docstring, less the signature line pybind11 puts first.
    _function.__doc__ = getattr(_velmora, _function.__name__).__doc__.split("\n", 1)[1].strip()
del _function


def to_xarray(contours: Contours, xmin: float, ymin: float, xmax: float, ymax: float, width: float,
              window: Optional[Window] = None, threads: Optional[int] = None,
              max_distance: Optional[float] = None, name: str = "height",
              method: str = "rings") -> "xarray.DataArray":
    """grid() as an xarray DataArray with dimensions (y, x): x and y hold the
    node centres (y descending, row 0 the northern row), blank nodes are
    NaN, and, through rioxarray, the transform and coordinate system are
    those velmora-grid writes, so that `.rio.to_raster("dem.tif")` gives a
    GeoTIFF with the same georeferencing (nodata NaN). Arguments as grid();
    name is the DataArray's name. Needs xarray and rioxarray."""
    import rioxarray  # noqa: F401  (registers the .rio accessor)
    import xarray

    heights = grid(contours, xmin, ymin, xmax, ymax, width, window, threads, max_distance, method)
    x, y = node_coordinates(xmin, ymin, xmax, ymax, width, window)
    array = xarray.DataArray(heights, dims=("y", "x"), coords={"x": x, "y": y}, name=name)
    from affine import Affine

    transform = node_transform(layout_raster(xmin, ymin, xmax, ymax, width, window))
    array = array.rio.write_transform(Affine.from_gdal(*transform))
    if contours.crs is not None:
        array = array.rio.write_crs(contours.crs)
    return array.rio.write_nodata(np.nan)

