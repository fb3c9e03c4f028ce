#!/usr/bin/python3
"""Compares a Velmora grid with the elevation model its contours came from.

    tools/grid-accuracy.py measure MODEL.tif GRID.grd MODEL_AT_NODES.tif
        Reads the model (a north-up raster in the grid's coordinates) and the
        grid (Surfer ASCII, blank nodes as 1.70141e+38), interpolates the
        model bilinearly between its cell centres at every grid node, and
        prints the nodes compared and blank, the mean, root mean square and
        largest error (grid minus model) and where the largest one lies.
        Nodes outside the model's outermost cell centres are not compared.
        Writes the model at the nodes with the grid's layout (beyond the
        outermost centres the nearest edge's value, for the picture only).

    tools/grid-accuracy.py picture MODEL_SHADE.tif GRID_SHADE.tif GRID.grd OUT.png [SCALE]
        Puts two hillshades side by side, the model's on the left and the
        grid's on the right, each enlarged SCALE times (default 4), with
        blank grid nodes in red, and writes them as one PNG.

Needs python3-gdal and python3-numpy.
"""
import sys

import numpy as np
from osgeo import gdal

gdal.UseExceptions()


def read(path):
    raster = gdal.Open(path)
    band = raster.GetRasterBand(1)
    values = band.ReadAsArray().astype(float)
    nodata = band.GetNoDataValue()
    if nodata is not None:
        values[values == nodata] = np.nan
    return raster, values


def centres(raster):
    """x of every column centre and y of every row centre."""
    x0, dx, _, y0, _, dy = raster.GetGeoTransform()
    return (x0 + (np.arange(raster.RasterXSize) + 0.5) * dx,
            y0 + (np.arange(raster.RasterYSize) + 0.5) * dy)


def bilinear(model_raster, model, x, y):
    """The model between its cell centres at the points (x, y), and whether
    each point lies within the outermost centres (beyond them the value is
    that of the nearest edge)."""
    mx, my = centres(model_raster)
    fx = (x - mx[0]) / (mx[1] - mx[0])
    fy = (y - my[0]) / (my[1] - my[0])
    inside = (fx >= 0) & (fx <= len(mx) - 1) & (fy >= 0) & (fy <= len(my) - 1)
    fx = np.clip(fx, 0, len(mx) - 1)
    fy = np.clip(fy, 0, len(my) - 1)
    i = np.clip(np.floor(fy).astype(int), 0, len(my) - 2)
    j = np.clip(np.floor(fx).astype(int), 0, len(mx) - 2)
    u = fx - j
    v = fy - i
    value = ((1 - u) * (1 - v) * model[i, j] + u * (1 - v) * model[i, j + 1]
             + (1 - u) * v * model[i + 1, j] + u * v * model[i + 1, j + 1])
    return value, inside


def measure(model_path, grid_path, out_path):
    model_raster, model = read(model_path)
    grid_raster, grid = read(grid_path)
    gx, gy = centres(grid_raster)
    x, y = np.meshgrid(gx, gy)
    truth, inside = bilinear(model_raster, model, x, y)
    compared = inside & ~np.isnan(grid)
    error = grid[compared] - truth[compared]
    worst = np.argmax(np.abs(error))
    print(f"nodes: {grid.size} ({grid_raster.RasterXSize} x {grid_raster.RasterYSize}), "
          f"blank: {int(np.isnan(grid).sum())}, compared with the model: {int(compared.sum())}")
    print(f"error (grid - model): mean {error.mean():+.2f} m, "
          f"root mean square {np.sqrt((error ** 2).mean()):.2f} m, "
          f"largest {error[worst]:+.2f} m at ({x[compared][worst]:.0f}, {y[compared][worst]:.0f}), "
          f"where the model has {truth[compared][worst]:.1f} m")
    share = (np.abs(error) <= 10).mean() * 100
    print(f"nodes within 10 m of the model: {share:.1f} %")
    out = gdal.GetDriverByName("GTiff").Create(out_path, grid_raster.RasterXSize,
                                               grid_raster.RasterYSize, 1, gdal.GDT_Float64)
    out.SetGeoTransform(grid_raster.GetGeoTransform())
    out.GetRasterBand(1).WriteArray(truth)
    out = None


def picture(model_shade_path, grid_shade_path, grid_path, out_path, scale):
    _, left = read(model_shade_path)
    _, right = read(grid_shade_path)
    _, grid = read(grid_path)
    gap = 4
    height, width = right.shape
    panels = np.full((3, height, 2 * width + gap), 255, dtype=np.uint8)
    for offset, shade in ((0, left), (width + gap, right)):
        grey = np.nan_to_num(shade, nan=0).astype(np.uint8)
        panels[:, :, offset:offset + width] = grey
    blank = np.isnan(grid)
    panels[0, :, width + gap:][blank] = 255
    panels[1, :, width + gap:][blank] = 0
    panels[2, :, width + gap:][blank] = 0
    panels = panels.repeat(scale, axis=1).repeat(scale, axis=2)
    memory = gdal.GetDriverByName("MEM").Create("", panels.shape[2], panels.shape[1], 3, gdal.GDT_Byte)
    for band in range(3):
        memory.GetRasterBand(band + 1).WriteArray(panels[band])
    gdal.GetDriverByName("PNG").CreateCopy(out_path, memory)


def main(argv):
    if len(argv) == 4 and argv[0] == "measure":
        measure(*argv[1:])
    elif len(argv) in (5, 6) and argv[0] == "picture":
        picture(*argv[1:5], int(argv[5]) if len(argv) == 6 else 4)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
