# SPDX-License-Identifier: MIT
# Type hints of the compiled part of the velmora package.
import os
from typing import Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike]
# (column, row, columns, rows), row 0 the southern row.
_Window = Tuple[int, int, int, int]
_State = Tuple[object, ...]
# One number for square cells, (along x, along y) for others.
_Width = Union[float, Tuple[float, float]]
# A polygon: its outline, then its holes, each an (N, 2) array of vertices.
_Polygon = Sequence[npt.ArrayLike]
# A vector file, WKT, "hull", an object with a .wkt, or polygons.
_Clip = Union[_Path, Sequence[_Polygon], object, None]

class Error(Exception): ...
class InputError(Error, ValueError): ...
class TooManyNodesError(InputError, MemoryError): ...
class FileError(Error, OSError): ...
class MissingFileError(FileError, FileNotFoundError): ...
class CancelledError(Error, RuntimeError): ...

class Contours:
    def __init__(self) -> None: ...
    @staticmethod
    def from_lines(
        lines: Sequence[npt.ArrayLike], heights: Sequence[float], crs: Optional[str] = None
    ) -> Contours: ...
    @property
    def extent(self) -> Tuple[float, float, float, float]: ...
    @property
    def crs(self) -> Optional[str]: ...
    @property
    def segment_count(self) -> int: ...
    @property
    def empty(self) -> bool: ...
    def __len__(self) -> int: ...
    def __getstate__(self) -> _State: ...
    def __setstate__(self, state: _State) -> None: ...

class GridWriter:
    def __init__(
        self,
        path: _Path,
        xmin: float,
        ymin: float,
        xmax: float,
        ymax: float,
        width: _Width,
        window: Optional[_Window] = None,
        *,
        crs: Optional[str] = None,
        dtype: npt.DTypeLike = "float32",
        nodata: Optional[float] = None,
        creation_options: Sequence[str] = (),
        format: Optional[str] = None,
        states: bool = False,
    ) -> None: ...
    def write(self, block: npt.ArrayLike, row: int = 0, column: int = 0) -> None: ...
    def commit(self) -> None: ...
    def abandon(self) -> None: ...
    @property
    def path(self) -> bytes: ...
    @property
    def closed(self) -> bool: ...
    def __enter__(self) -> GridWriter: ...
    def __exit__(self, *exception: object) -> bool: ...

def remove_unfinished_results_on_signals() -> None: ...
def utm_zone(crs: str, extent: Tuple[float, float, float, float]) -> Optional[str]: ...
def raster_of_pixels(
    te: Optional[Tuple[float, float, float, float]],
    tr: Optional[_Width],
    ts: Optional[Tuple[int, int]],
    tap: bool,
    extent: Tuple[float, float, float, float],
) -> Tuple[float, float, float, float, _Width]: ...
def pixels_of_raster(path: _Path) -> Tuple[Tuple[float, float, float, float], _Width, Optional[str]]: ...
def read_contours(
    path: _Path, layer: Optional[str] = None, height_field: Optional[str] = None
) -> Contours: ...
def layout_raster(
    xmin: float, ymin: float, xmax: float, ymax: float, width: _Width, window: Optional[_Window] = None
) -> Dict[str, Union[int, float]]: ...
def node_coordinates(
    xmin: float, ymin: float, xmax: float, ymax: float, width: _Width, window: Optional[_Window] = None
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def node_transform(layout: Dict[str, Union[int, float]]) -> Tuple[float, float, float, float, float, float]: ...
def boundary(
    clip: _Clip, contours: Contours, layer: Optional[str] = None, where: Optional[str] = None
) -> List[List[npt.NDArray[np.float64]]]: ...
def nodes_inside(
    contours: Contours,
    xmin: float,
    ymin: float,
    xmax: float,
    ymax: float,
    width: float,
    clip: _Clip,
    window: Optional[_Window] = None,
) -> npt.NDArray[np.bool_]: ...
def grid(
    contours: Contours,
    xmin: float,
    ymin: float,
    xmax: float,
    ymax: float,
    width: _Width,
    window: Optional[_Window] = None,
    threads: Optional[int] = None,
    max_distance: Optional[float] = None,
    method: str = "rings",
    clip: _Clip = None,
) -> npt.NDArray[np.float64]: ...
def grid_states(
    contours: Contours,
    xmin: float,
    ymin: float,
    xmax: float,
    ymax: float,
    width: _Width,
    window: Optional[_Window] = None,
    threads: Optional[int] = None,
    max_distance: Optional[float] = None,
    method: str = "rings",
    clip: _Clip = None,
) -> npt.NDArray[np.uint8]: ...
def grid_with_states(
    contours: Contours,
    xmin: float,
    ymin: float,
    xmax: float,
    ymax: float,
    width: _Width,
    window: Optional[_Window] = None,
    threads: Optional[int] = None,
    max_distance: Optional[float] = None,
    method: str = "rings",
    clip: _Clip = None,
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.uint8]]: ...
