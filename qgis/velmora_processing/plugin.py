# SPDX-License-Identifier: MIT
"""The plugin object QGIS loads: it only adds the Processing provider, so
the algorithm shows in the toolbox, in models and in qgis_process."""
from qgis.core import QgsApplication

from .provider import VelmoraProvider


class VelmoraPlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    def initProcessing(self):  # noqa: N802 (QGIS's name)
        # qgis_process calls this without initGui(); the desktop calls both.
        if self.provider is None:
            self.provider = VelmoraProvider()
            QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
