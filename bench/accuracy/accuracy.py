#!/usr/bin/python3
"""The statistics and small file chores of bench/accuracy/run-accuracy.sh.

    accuracy.py topobathy NPZ OUT.tif
        Writes matplotlib's topobathy.npz (heights and depths on a grid of
        longitudes 0..360 and ascending latitudes) as a north-up geographic
        GeoTIFF, each grid point the centre of a pixel.
    accuracy.py layout DEM
        Prints the DEM's pixel edges and size and its heights, space-separated:
        xmin ymin xmax ymax pixel_size columns rows lowest highest
        valid_pixels distinct_heights. Refuses pixels that are not square.
    accuracy.py count LAYER_FILE
        Prints the number of features of the first layer.
    accuracy.py field-index LAYER_FILE FIELD
        Prints the 0-based index of FIELD among the first layer's fields,
        counting the FID column as the first (as QGIS's TIN interpolation
        names the height field).
    accuracy.py measure DEM DEM_SLOPE GRID GRID_SLOPE
        Compares a grid with the DEM over the pixels where both have a
        height and prints one tab-separated line: pixels compared, pixels of
        the DEM with a height, RMSE, largest absolute error, slope RMSE (over
        the pixels where both slopes exist), distinct heights of the grid.
        The grid must lie on the DEM's pixels (same size and pixel size; an
        origin off by whole pixels is shifted back).
    accuracy.py table ROWS.tsv
        Prints the rows that run-accuracy.sh collected as a Markdown table.

Needs python3-gdal and python3-numpy (Debian's /usr/bin/python3).
"""
import sys

import numpy as np
from osgeo import gdal, ogr, osr

gdal.UseExceptions()


def read(path):
    """The first band as float64, nodata and non-finite values as NaN, and
    the raster's geotransform."""
    raster = gdal.Open(path)
    band = raster.GetRasterBand(1)
    values = band.ReadAsArray().astype(np.float64)
    nodata = band.GetNoDataValue()
    if nodata is not None:
        values[values == np.float64(np.float32(nodata))] = np.nan
        values[values == nodata] = np.nan
    values[~np.isfinite(values)] = np.nan
    return values, raster.GetGeoTransform()


def on_pixels_of(reference_shape, reference_transform, values, transform):
    """values placed on the reference's pixels: a raster of the same pixel
    size whose origin is off by whole pixels is shifted, pixels it does not
    cover are NaN. Anything else is refused, since comparing heights of
    different places would give meaningless figures."""
    rx0, rdx, _, ry0, _, rdy = reference_transform
    x0, dx, _, y0, _, dy = transform
    if not (np.isclose(dx, rdx, rtol=1e-6) and np.isclose(dy, rdy, rtol=1e-6)):
        raise ValueError(f"pixel size {dx} x {dy} differs from the DEM's {rdx} x {rdy}")
    col_shift = (x0 - rx0) / rdx
    row_shift = (y0 - ry0) / rdy
    if abs(col_shift - round(col_shift)) > 1e-3 or abs(row_shift - round(row_shift)) > 1e-3:
        raise ValueError(f"origin ({x0}, {y0}) is not on the DEM's pixel edges ({rx0}, {ry0})")
    col_shift, row_shift = int(round(col_shift)), int(round(row_shift))
    placed = np.full(reference_shape, np.nan)
    rows, cols = values.shape
    r0, c0 = max(row_shift, 0), max(col_shift, 0)
    r1 = min(row_shift + rows, reference_shape[0])
    c1 = min(col_shift + cols, reference_shape[1])
    if r0 < r1 and c0 < c1:
        placed[r0:r1, c0:c1] = values[r0 - row_shift:r1 - row_shift, c0 - col_shift:c1 - col_shift]
    return placed


def statistics(dem, dem_slope, grid, grid_slope):
    """The figures of one grid against the DEM, all arrays on the same pixels
    with NaN where there is no value."""
    both = np.isfinite(dem) & np.isfinite(grid)
    error = grid[both] - dem[both]
    slopes = both & np.isfinite(dem_slope) & np.isfinite(grid_slope)
    slope_error = grid_slope[slopes] - dem_slope[slopes]
    # Heights are compared as the tools stored them, in single precision.
    distinct = np.unique(grid[both].astype(np.float32)).size
    return {
        "compared": int(both.sum()),
        "dem_pixels": int(np.isfinite(dem).sum()),
        "rmse": float(np.sqrt(np.mean(error ** 2))) if error.size else float("nan"),
        "max_error": float(np.max(np.abs(error))) if error.size else float("nan"),
        "slope_rmse": float(np.sqrt(np.mean(slope_error ** 2))) if slope_error.size else float("nan"),
        "distinct": int(distinct),
    }


def measure(dem_path, dem_slope_path, grid_path, grid_slope_path):
    dem, dem_transform = read(dem_path)
    dem_slope, _ = read(dem_slope_path)
    grid = on_pixels_of(dem.shape, dem_transform, *read(grid_path))
    grid_slope = on_pixels_of(dem.shape, dem_transform, *read(grid_slope_path))
    figures = statistics(dem, dem_slope, grid, grid_slope)
    print("\t".join(str(figures[key]) for key in
                    ("compared", "dem_pixels", "rmse", "max_error", "slope_rmse", "distinct")))


def topobathy(npz_path, out_path):
    data = np.load(npz_path)
    heights = data["topo"].astype(np.float32)
    longitude = data["longitude"].astype(np.float64)
    latitude = data["latitude"].astype(np.float64)
    dlon = (longitude[-1] - longitude[0]) / (longitude.size - 1)
    dlat = (latitude[-1] - latitude[0]) / (latitude.size - 1)
    west = (longitude[0] + 180.0) % 360.0 - 180.0 - dlon / 2
    north = latitude[-1] + dlat / 2
    if latitude[0] < latitude[-1]:
        heights = heights[::-1]  # rows from north to south
    raster = gdal.GetDriverByName("GTiff").Create(out_path, heights.shape[1], heights.shape[0], 1,
                                                  gdal.GDT_Float32)
    raster.SetGeoTransform((west, dlon, 0.0, north, 0.0, -dlat))
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    raster.SetProjection(wgs84.ExportToWkt())
    raster.GetRasterBand(1).WriteArray(heights)
    raster = None


def layout(dem_path):
    dem, (x0, dx, rx, y0, ry, dy) = read(dem_path)
    if rx != 0 or ry != 0 or not np.isclose(dx, -dy, rtol=1e-9):
        raise ValueError(f"{dem_path}: pixels are not square and north-up")
    rows, cols = dem.shape
    valid = dem[np.isfinite(dem)]
    print(f"{x0:.17g} {y0 + rows * dy:.17g} {x0 + cols * dx:.17g} {y0:.17g} {dx:.17g} {cols} {rows} "
          f"{valid.min():.17g} {valid.max():.17g} {valid.size} {np.unique(valid.astype(np.float32)).size}")


def count(layer_path):
    source = ogr.Open(layer_path)  # kept while its layer is used
    print(source.GetLayer(0).GetFeatureCount())


def field_index(layer_path, field):
    source = ogr.Open(layer_path)
    definition = source.GetLayer(0).GetLayerDefn()
    index = definition.GetFieldIndex(field)
    if index < 0:
        raise ValueError(f"{layer_path}: no field {field}")
    print(index + 1)


def table(rows_path):
    header = ("terrain", "tool", "RMSE (m)", "max error (m)", "slope RMSE (°)", "distinct heights",
              "seconds", "pixels compared")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    with open(rows_path, encoding="utf-8") as rows:
        for line in rows:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3:  # the tool failed: terrain, tool, reason
                print(f"| {fields[0]} | {fields[1]} | failed: {fields[2]} | | | | | |")
                continue
            terrain, tool, seconds, compared, dem_pixels, rmse, max_error, slope_rmse, count = fields
            share = 100.0 * int(compared) / int(dem_pixels)
            print(f"| {terrain} | {tool} | {float(rmse):.2f} | {float(max_error):.1f} | "
                  f"{float(slope_rmse):.2f} | {int(count):,} | {float(seconds):.2f} | "
                  f"{int(compared):,} ({share:.1f} %) |")


def main(argv):
    commands = {"topobathy": (topobathy, 2), "layout": (layout, 1), "count": (count, 1),
                "field-index": (field_index, 2), "measure": (measure, 4), "table": (table, 1)}
    if not argv or argv[0] not in commands or len(argv) - 1 != commands[argv[0]][1]:
        print(__doc__, file=sys.stderr)
        return 2
    commands[argv[0]][0](*argv[1:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
