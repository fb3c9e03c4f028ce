#!/usr/bin/python3
"""Writes the Jacksboro Fault elevation model as a geographic GeoTIFF.

The model is the 344 x 403 grid of 3 arc-second cells (heights in metres,
WGS 84) that Debian ships as jacksboro_fault_dem.npz in python-matplotlib-data.
tools/make-sample.sh contours it into samples/jacksboro.bna, and
tools/sample-accuracy.sh measures the sample's grid against it; both warp
this GeoTIFF to UTM zone 16N the same way.

usage: tools/jacksboro-model.py DEM.npz OUT.tif   (needs python3-gdal, python3-numpy)
"""
import sys

import numpy as np
from osgeo import gdal, osr


def main():
    source, target = sys.argv[1], sys.argv[2]
    dem = np.load(source)
    elevation = dem["elevation"]
    # Row 0 is the northern edge; the file's "ymin" holds that edge's latitude.
    transform = (float(dem["xmin"]), float(dem["dx"]), 0.0,
                 float(dem["ymin"]), 0.0, -float(dem["dy"]))
    raster = gdal.GetDriverByName("GTiff").Create(
        target, elevation.shape[1], elevation.shape[0], 1, gdal.GDT_Int16)
    raster.SetGeoTransform(transform)
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    raster.SetProjection(wgs84.ExportToWkt())
    raster.GetRasterBand(1).WriteArray(elevation)
    raster = None


if __name__ == "__main__":
    main()
