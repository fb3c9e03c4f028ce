# SPDX-License-Identifier: MIT
"""The Velmora plugin for QGIS: a Processing provider whose algorithm grids
contour lines into an elevation raster through the velmora Python module.

The folder is not called velmora: QGIS puts its plugin folders ahead of
the Python path, and a plugin package of that name would hide the module
it calls."""


def classFactory(iface):  # noqa: N802 (the name QGIS looks for)
    from .plugin import VelmoraPlugin

    return VelmoraPlugin(iface)
