# SPDX-License-Identifier: MIT
"""The Processing provider "velmora": its algorithms are called
velmora:NAME in models, scripts and qgis_process."""
import os

from qgis.core import QgsProcessingProvider
from qgis.PyQt.QtGui import QIcon

from .contours_to_grid import ContoursToGridAlgorithm


class VelmoraProvider(QgsProcessingProvider):
    def id(self):
        return "velmora"

    def name(self):
        return "Velmora"

    def longName(self):  # noqa: N802
        try:
            import velmora

            return f"Velmora {velmora.__version__}"
        except ImportError:
            return self.name()

    def icon(self):
        return QIcon(os.path.join(os.path.dirname(__file__), "icon.svg"))

    def loadAlgorithms(self):  # noqa: N802
        self.addAlgorithm(ContoursToGridAlgorithm())
