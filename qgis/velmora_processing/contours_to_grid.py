# SPDX-License-Identifier: MIT
"""The algorithm velmora:contourstogrid: a line or polygon layer's contours
gridded into an elevation raster by the velmora module, in this process.

The features become velmora.Contours exactly as velmora-grid reads a file
(each line, each part of a multi-line and each ring of a polygon is a
contour, vertex by vertex, in the order of the feature ids), so that a
layer and the file it comes from give the same grid. The raster is
interpolated in bands of rows, which the module computes exactly as in
one run; between the bands the algorithm reports its progress and stops
when the user cancels. The grid is written under a temporary name beside
the result and takes the result's name only once complete, so a cancelled
or failed run leaves no output behind and an older file as it was."""
import os
import warnings

import numpy as np
from qgis.core import (
    QgsCoordinateReferenceSystem,
    QgsCoordinateTransform,
    QgsFeatureRequest,
    QgsGeometryCollection,
    QgsLineString,
    QgsPolygon,
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingFeatureSource,
    QgsProcessingParameterDefinition,
    QgsProcessingParameterDistance,
    QgsProcessingParameterEnum,
    QgsProcessingParameterExtent,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterField,
    QgsProcessingParameterRasterDestination,
    QgsProcessingParameterString,
    QgsRasterFileWriter,
    QgsWkbTypes,
)
from qgis.PyQt.QtCore import QCoreApplication

# Field names taken to hold the height when none is chosen: velmora-grid's.
HEIGHT_FIELD_NAMES = ("elev", "elevation", "height", "hoehe", "z", "contour", "level")
# Nodes gridded between two progress reports (and chances to cancel): a
# fraction of a second's work on a small machine. A band's rows are a
# multiple of the GeoTIFF's tile height, so that each tile is written once,
# complete, as velmora-grid writes it.
NODES_PER_BAND = 1 << 18
BAND_ROW_MULTIPLE = 256
# Share of the progress bar that reading the features takes.
READING_SHARE = 5.0
# Arcs become lines at GDAL's default step, 4 degrees, as velmora-grid reads them.
ARC_STEP = np.radians(4.0)

DATA_TYPES = (("Float32", "float32"), ("Float64", "float64"))
# The state of a node outside the boundary.
OUTSIDE_BOUNDARY = 6


# The methods, as the Method parameter lists them, and their names in velmora.grid().
METHOD_LABELS = ("Rings (half a pixel apart)", "Exact distances")
METHODS = ("rings", "distance")


class ContoursToGridAlgorithm(QgsProcessingAlgorithm):
    INPUT = "INPUT"
    HEIGHT_FIELD = "HEIGHT_FIELD"
    EXTENT = "EXTENT"
    PIXEL_SIZE = "PIXEL_SIZE"
    PIXEL_SIZE_Y = "PIXEL_SIZE_Y"
    MAX_DISTANCE = "MAX_DISTANCE"
    METHOD = "METHOD"
    DATA_TYPE = "DATA_TYPE"
    OUTPUT = "OUTPUT"
    STATES = "STATES"
    CREATION_OPTIONS = "CREATION_OPTIONS"
    BOUNDARY = "BOUNDARY"

    def tr(self, text):
        return QCoreApplication.translate("ContoursToGridAlgorithm", text)

    def createInstance(self):  # noqa: N802 (QGIS's method names)
        return ContoursToGridAlgorithm()

    def name(self):
        return "contourstogrid"

    def displayName(self):  # noqa: N802
        return self.tr("Contours to elevation grid")

    def group(self):
        return self.tr("Interpolation")

    def groupId(self):  # noqa: N802
        return "interpolation"

    def tags(self):
        return self.tr("contour,contours,dem,elevation,height,interpolation,grid,raster,isolines").split(",")

    def shortDescription(self):  # noqa: N802
        return self.tr("Interpolates an elevation raster between contour lines with a ring search.")

    def shortHelpString(self):  # noqa: N802
        return self.tr(
            "<p>Turns contour lines into an elevation raster. Around every node of the raster, rings "
            "of growing radius (half a pixel apart; half the smaller side of a pixel that is not "
            "square) look among the 250 contour segments nearest to it "
            "for the first contour a ring cuts, then for the first contour of another height. The node "
            "gets the two heights weighted by the rings that reached them, so that the surface follows "
            "the shapes of the contours.</p>"
            "<p><b>How it differs from a triangulation.</b> A triangulation (TIN) joins contour "
            "vertices into triangles and interpolates linearly inside each: where neighbouring vertices "
            "lie on the same contour, as along valley floors and ridges and inside the highest and "
            "lowest contours, its triangles are flat, and its result depends on how densely the lines "
            "were digitised. The ring search looks for the nearest contours around each node whatever "
            "their vertices, and beyond a summit or pit it continues the slope by mirroring the next "
            "lower (or higher) contour about the last one rather than leaving a flat top.</p>"
            "<p><b>Node states</b> (the optional states raster, Byte, 255 nodata): "
            "<b>2</b> the node lies between two contours of different heights; "
            "<b>3</b> the second contour lies beyond the first, as seen from a summit or pit, and its "
            "height is mirrored about the first one's; "
            "<b>0</b> no ring cut any of the 250 nearest segments, and <b>1</b> all of them that a "
            "ring cut have one height (a broad valley floor or a plateau): such a node is searched "
            "again with every segment of the layer; <b>4</b> and <b>5</b> are nodes of state 0 and 1 "
            "that this wider search completed.</p>"
            "<p><b>Height field</b>: a numeric field; left empty, the one numeric field called elev, "
            "elevation, height, hoehe, z, contour or level, else the lines' Z where all vertices of a "
            "feature share one. Features without a height are left out. "
            "<b>Extent</b>: the edges of the result's pixels, as QGIS's own interpolators take it: "
            "each pixel is centred on its node, so a DEM given as extent with its pixel size is "
            "matched pixel for pixel (velmora-grid -te … -tr). Left empty, the extent of the lines. "
            "<b>Pixel size</b>: the width of a pixel, and its height too unless "
            "<b>Vertical pixel size</b> gives another (as the horizontal and vertical resolution of "
            "QGIS's GDAL algorithms). "
            "<b>Maximum search distance</b> (optional): nodes farther than this from their first "
            "contour, or 1.5 times it from their second, stay blank (nodata); without it the search "
            "reaches as far as the contours do, up to two limits: ring 1,073,741,823 (about 537 "
            "million pixels away) and segments with a coordinate beyond 1e60, which do not widen it. "
            "A node beyond them stays blank as one without two contours does. "
            "<b>Boundary</b> (optional): a polygon layer (a country, a catchment); only the nodes "
            "inside its polygons, or on their edges, are searched and get a height, the others are "
            "nodata with the state <b>6</b> (velmora-grid -clipsrc). Its features are moved into the "
            "contours' coordinate system; holes are outside.</p>"
            "<p><b>Method</b>: <i>Rings</i> (the default) is the procedure above, with rings half a "
            "pixel apart. <i>Exact distances</i> takes the rings to the limit of rings infinitely "
            "fine: the contour segment nearest to the node, and the nearest of another height, over "
            "every segment, each height weighted with the other's distance. Choose exact distances "
            "for the most accurate surface on coarse grids and steep slopes (no terraces between the "
            "contour levels, no two contours inside one ring); choose rings to reproduce the "
            "procedure's own grids. With exact distances no node is in state 4 or 5.</p>"
            "<p>GeoTIFF results are tiled and compressed (DEFLATE with the floating-point "
            "predictor); blank nodes take the nodata value -3.4028235e+38. The result has the "
            "layer's coordinate system and the very values the velmora-grid tool writes for the "
            "same lines and raster.</p>"
        )

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(
            QgsProcessingParameterFeatureSource(
                self.INPUT,
                self.tr("Contour lines"),
                [QgsProcessing.TypeVectorLine, QgsProcessing.TypeVectorPolygon],
            )
        )
        self.addParameter(
            QgsProcessingParameterField(
                self.HEIGHT_FIELD,
                self.tr("Height field (empty: a field named like a height, else the lines' Z)"),
                parentLayerParameterName=self.INPUT,
                type=QgsProcessingParameterField.Numeric,
                optional=True,
            )
        )
        self.addParameter(
            QgsProcessingParameterExtent(
                self.EXTENT, self.tr("Extent (empty: the extent of the lines)"), optional=True
            )
        )
        self.addParameter(
            QgsProcessingParameterDistance(
                self.PIXEL_SIZE, self.tr("Pixel size (horizontal resolution)"), parentParameterName=self.INPUT,
                minValue=0.0
            )
        )
        self.addParameter(
            QgsProcessingParameterDistance(
                self.PIXEL_SIZE_Y,
                self.tr("Vertical pixel size (empty: the pixel size)"),
                parentParameterName=self.INPUT,
                optional=True,
                minValue=0.0,
            )
        )
        self.addParameter(
            QgsProcessingParameterDistance(
                self.MAX_DISTANCE,
                self.tr("Maximum search distance"),
                parentParameterName=self.INPUT,
                optional=True,
                minValue=0.0,
            )
        )
        self.addParameter(
            QgsProcessingParameterFeatureSource(
                self.BOUNDARY, self.tr("Boundary"), [QgsProcessing.TypeVectorPolygon], optional=True
            )
        )
        self.addParameter(
            QgsProcessingParameterEnum(
                self.METHOD, self.tr("Method"), [self.tr(label) for label in METHOD_LABELS], defaultValue=0
            )
        )
        self.addParameter(
            QgsProcessingParameterEnum(
                self.DATA_TYPE, self.tr("Output data type"), [name for name, _ in DATA_TYPES], defaultValue=0
            )
        )
        # As QGIS's own GDAL algorithms take them: NAME=VALUE pairs joined by "|".
        options = QgsProcessingParameterString(
            self.CREATION_OPTIONS, self.tr("Additional creation options"), defaultValue="", optional=True
        )
        options.setFlags(options.flags() | QgsProcessingParameterDefinition.FlagAdvanced)
        wrapper = "processing.algs.gdal.ui.RasterOptionsWidget.RasterOptionsWidgetWrapper"
        options.setMetadata({"widget_wrapper": {"class": wrapper}})
        self.addParameter(options)
        self.addParameter(QgsProcessingParameterRasterDestination(self.OUTPUT, self.tr("Elevation grid")))
        self.addParameter(
            QgsProcessingParameterRasterDestination(
                self.STATES, self.tr("Node states"), optional=True, createByDefault=False
            )
        )

    def checkParameterValues(self, parameters, context):  # noqa: N802
        ok, message = super().checkParameterValues(parameters, context)
        if ok and not self.parameterAsDouble(parameters, self.PIXEL_SIZE, context) > 0.0:
            return False, self.tr("The pixel size must be greater than 0.")
        if ok and _given(parameters, self.PIXEL_SIZE_Y):
            if not self.parameterAsDouble(parameters, self.PIXEL_SIZE_Y, context) > 0.0:
                return False, self.tr("The vertical pixel size must be greater than 0, or left empty.")
        if ok and _given(parameters, self.MAX_DISTANCE):
            if not self.parameterAsDouble(parameters, self.MAX_DISTANCE, context) > 0.0:
                return False, self.tr("The maximum search distance must be greater than 0, or left empty.")
        return ok, message

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        velmora = self._velmora_module()
        source = self.parameterAsSource(parameters, self.INPUT, context)
        if source is None:
            raise QgsProcessingException(self.invalidSourceError(parameters, self.INPUT))
        field_name = self.parameterAsString(parameters, self.HEIGHT_FIELD, context)
        height_index = self._height_field(source, field_name)

        feedback.setProgressText(self.tr("Reading the contours…"))
        crs = source.sourceCrs()
        contours, used, without_height = self._read_contours(velmora, source, height_index, crs, feedback)
        if feedback.isCanceled():
            return {}
        if without_height:
            feedback.pushWarning(
                self.tr("{} features without a height were left out.").format(without_height)
            )
        if contours.empty:
            raise QgsProcessingException(
                self.tr("The layer holds no contour line with a height ({} features read).").format(
                    used + without_height
                )
            )

        zone = velmora.utm_zone(contours.crs, contours.extent) if contours.crs else None
        if zone:
            feedback.pushWarning(self._geographic_warning(crs, zone))
        width = self.parameterAsDouble(parameters, self.PIXEL_SIZE, context)
        if _given(parameters, self.PIXEL_SIZE_Y):
            height = self.parameterAsDouble(parameters, self.PIXEL_SIZE_Y, context)
            width = width if height == width else (width, height)
        edges = None
        if _given(parameters, self.EXTENT):
            # In the layer's coordinate system, whatever the extent's own.
            extent = self.parameterAsExtent(parameters, self.EXTENT, context, crs)
            edges = (extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum())
        try:
            # The extent is the pixels' edges, as QGIS's own interpolators
            # take it: a DEM given as extent is matched pixel for pixel.
            *corners, width = velmora.pixels(te=edges, tr=width, contours=contours)
        except (ValueError, MemoryError) as error:
            raise QgsProcessingException(self.tr("The raster cannot be laid out: {}").format(error))
        options = {"method": METHODS[self.parameterAsEnum(parameters, self.METHOD, context)]}
        if _given(parameters, self.MAX_DISTANCE):
            options["max_distance"] = self.parameterAsDouble(parameters, self.MAX_DISTANCE, context)
        if _given(parameters, self.BOUNDARY):
            options["clip"] = self._boundary(parameters, context, crs)
        try:
            layout = velmora.layout_raster(*corners, width)
        except (ValueError, MemoryError) as error:
            raise QgsProcessingException(self.tr("The raster cannot be laid out: {}").format(error))

        output = self.parameterAsOutputLayer(parameters, self.OUTPUT, context)
        states_output = self.parameterAsOutputLayer(parameters, self.STATES, context) or None
        data_type = DATA_TYPES[self.parameterAsEnum(parameters, self.DATA_TYPE, context)][1]
        wkt = crs.toWkt(QgsCoordinateReferenceSystem.WKT_PREFERRED_GDAL) if crs.isValid() else None
        rasters = []
        try:
            # velmora-grid's writer: the file takes its name only once complete.
            creation_options = self._creation_options(parameters, context)
            # The writers' warnings (leftovers of ended runs they removed) go to the log.
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                rasters.append(velmora.GridWriter(output, *corners, width, crs=wkt, dtype=data_type,
                                                  format=_driver_for(output), creation_options=creation_options))
                if states_output:
                    rasters.append(velmora.GridWriter(states_output, *corners, width, crs=wkt, states=True,
                                                      format=_driver_for(states_output)))
            for warning in caught:
                feedback.pushWarning(str(warning.message))
            feedback.setProgressText(
                self.tr("Gridding {} x {} nodes of {} segments…").format(
                    layout["columns"], layout["rows"], contours.segment_count
                )
            )
            summary = self._grid(velmora, contours, corners, width, options, layout, rasters, feedback)
            if summary is None:
                return {}
            for raster in rasters:
                raster.commit()
        except (ValueError, MemoryError, OSError, RuntimeError) as error:
            raise QgsProcessingException(str(error))
        finally:
            for raster in rasters:
                raster.abandon()

        blank, outside, low, high = summary
        nodes = layout["columns"] * layout["rows"]
        feedback.pushInfo(
            self.tr("{}: {} x {} nodes, {} with a height, {} blank{}{}").format(
                output,
                layout["columns"],
                layout["rows"],
                nodes - blank,
                blank,
                self.tr(" ({} of them outside the boundary)").format(outside) if "clip" in options else "",
                self.tr(", heights {} to {}").format(low, high) if blank < nodes else "",
            )
        )
        results = {self.OUTPUT: output}
        if states_output:
            results[self.STATES] = states_output
        return results

    def _velmora_module(self):
        try:
            import velmora
        except ImportError as missing:
            raise QgsProcessingException(
                self.tr(
                    "The Python module velmora cannot be imported ({}): install the velmora package, or put "
                    "the folder that holds the module on PYTHONPATH."
                ).format(missing)
            )
        return velmora

    def _geographic_warning(self, crs, zone):
        """Degrees gridded as if they were metres: what to reproject into."""
        return self.tr(
            "The layer is in longitude and latitude ({}): it is gridded as if degrees were map units, the "
            "pixel size is in degrees, and a degree of longitude is shorter than one of latitude away from "
            "the equator. Reproject it first (Vector › Reproject layer) to {}, the WGS 84 / UTM zone of its "
            "centre, to grid it in metres."
        ).format(crs.description(), zone)

    def _boundary(self, parameters, context, crs):
        """The boundary layer's polygons in the contours' coordinate system,
        as velmora.boundary() gives them: each polygon a list of (N, 2)
        rings, its outline first."""
        source = self.parameterAsSource(parameters, self.BOUNDARY, context)
        if source is None:
            raise QgsProcessingException(self.invalidSourceError(parameters, self.BOUNDARY))
        transform = None
        if crs.isValid() and source.sourceCrs().isValid() and source.sourceCrs() != crs:
            transform = QgsCoordinateTransform(source.sourceCrs(), crs, context.transformContext())
        polygons = []
        for feature in source.getFeatures(QgsFeatureRequest().setNoAttributes()):
            geometry = feature.geometry()
            if geometry is None or geometry.isNull():
                continue
            if transform is not None:
                geometry.transform(transform)
            _collect_polygons(geometry.constGet(), polygons)
        if not polygons:
            raise QgsProcessingException(
                self.tr("The boundary layer {} holds no polygon.").format(source.sourceName())
            )
        return polygons

    def _creation_options(self, parameters, context):
        """The NAME=VALUE creation options given, which replace the GeoTIFF
        defaults of the same name, as velmora-grid's -co does."""
        text = self.parameterAsString(parameters, self.CREATION_OPTIONS, context) or ""
        return [option.strip() for option in text.split("|") if option.strip()]

    def _height_field(self, source, field_name):
        """The index of the field that holds the heights, or None when they
        are the lines' Z: the field named, else the one numeric field named
        like a height, else Z where the geometries have it. Anything else
        fails with Processing's error listing the layer's fields."""
        fields = source.fields()
        listing = ", ".join(f"{field.name()} ({field.typeName()})" for field in fields) or self.tr("none")
        numeric = [field.name() for field in fields if field.isNumeric()]
        if field_name:
            index = fields.lookupField(field_name)
            if index < 0 or not fields.at(index).isNumeric():
                raise QgsProcessingException(
                    self.tr("The layer has no numeric field \"{}\". Its fields: {}").format(field_name, listing)
                )
        else:
            named = [name for name in numeric if name.lower() in HEIGHT_FIELD_NAMES]
            if len(named) > 1:
                raise QgsProcessingException(
                    self.tr("Several fields may hold the height ({}); choose one. The layer's fields: {}").format(
                        ", ".join(named), listing
                    )
                )
            if not named and not QgsWkbTypes.hasZ(source.wkbType()):
                raise QgsProcessingException(
                    self.tr(
                        "The layer has no numeric height field (none is named elev, elevation, height, hoehe, "
                        "z, contour or level) and its lines have no Z: choose the height field. The layer's "
                        "fields: {}"
                    ).format(listing)
                )
            if not named:
                return None
            index = fields.lookupField(named[0])
        return index

    def _read_contours(self, velmora, source, height_index, crs, feedback):
        """velmora.Contours of the source's features, ordered by id, with
        the count of features used and of those without a height."""
        request = QgsFeatureRequest()
        if height_index is None:
            request.setNoAttributes()
        else:
            request.setSubsetOfAttributes([height_index])
        total = source.featureCount()
        step = READING_SHARE / total if total > 0 else 0.0
        features = []
        without_height = 0
        for number, feature in enumerate(
            source.getFeatures(request, QgsProcessingFeatureSource.FlagSkipGeometryValidityChecks)
        ):
            if feedback.isCanceled():
                break
            parts = _vertex_arrays(feature.geometry())
            if not parts:
                continue
            height = _feature_height(feature, height_index, parts)
            if height is None:
                without_height += 1
            else:
                features.append((feature.id(), parts, height))
            feedback.setProgress(number * step)
        features.sort(key=lambda entry: entry[0])
        lines, heights = [], []
        for _, parts, height in features:
            lines.extend(part[:, :2] for part in parts)
            heights.extend([height] * len(parts))
        wkt = crs.toWkt(QgsCoordinateReferenceSystem.WKT_PREFERRED_GDAL) if crs.isValid() else None
        contours = velmora.Contours.from_lines(lines, heights, wkt or None)
        return contours, len(features), without_height

    def _grid(self, velmora, contours, corners, width, options, layout, rasters, feedback):
        """Grids the raster band by band, from north to south, into the
        open rasters. Returns (blank nodes, nodes outside the boundary, lowest,
        highest height), or
        None when cancelled."""
        columns, rows = layout["columns"], layout["rows"]
        band_rows = max(1, NODES_PER_BAND // columns // BAND_ROW_MULTIPLE) * BAND_ROW_MULTIPLE
        blank, outside, low, high = 0, 0, np.inf, -np.inf
        done = 0
        # The states tell the nodes outside a boundary from the other blank ones.
        with_states = len(rasters) > 1 or "clip" in options
        while done < rows:
            if feedback.isCanceled():
                return None
            count = min(band_rows, rows - done)
            # Windows count their rows from the south; this band's northern
            # row is the raster's row rows - 1 - done.
            window = (0, rows - done - count, columns, count)
            if with_states:
                heights, states = velmora.grid_with_states(contours, *corners, width, window, **options)
            else:
                heights, states = velmora.grid(contours, *corners, width, window, **options), None
            holes = np.isnan(heights)
            blank += int(holes.sum())
            if states is not None:
                outside += int((states == OUTSIDE_BOUNDARY).sum())
            if not holes.all():
                low = min(low, float(np.nanmin(heights)))
                high = max(high, float(np.nanmax(heights)))
            rasters[0].write(heights, row=done)
            if len(rasters) > 1:
                rasters[1].write(states, row=done)
            done += count
            feedback.setProgress(READING_SHARE + (100.0 - READING_SHARE) * done / rows)
        if feedback.isCanceled():
            return None
        return blank, outside, low, high


def _given(parameters, name):
    value = parameters.get(name)
    return value is not None and value != ""


def _vertex_arrays(geometry):
    """The lines of a geometry as (N, 2 or more) arrays of x, y (then Z, M
    where present): each line, each part of a multi-geometry and each ring
    of a polygon, in their order."""
    if geometry is None or geometry.isNull():
        return []
    parts = []
    _collect_lines(geometry.constGet(), parts)
    return parts


def _collect_lines(shape, parts):
    if QgsWkbTypes.isCurvedType(shape.wkbType()):
        shape = shape.segmentize(ARC_STEP, QgsLineString.MaximumAngle)
    if isinstance(shape, QgsLineString):
        parts.append(_line_vertices(shape))
    elif isinstance(shape, QgsPolygon):
        if shape.exteriorRing() is not None:
            parts.append(_line_vertices(shape.exteriorRing()))
        for ring in range(shape.numInteriorRings()):
            parts.append(_line_vertices(shape.interiorRing(ring)))
    elif isinstance(shape, QgsGeometryCollection):
        for member in range(shape.numGeometries()):
            _collect_lines(shape.geometryN(member), parts)
    # Points give no line.


def _collect_polygons(shape, polygons):
    """Adds the polygons of a geometry, each a list of (N, 2) rings, its
    outline first; lines and points give none."""
    if QgsWkbTypes.isCurvedType(shape.wkbType()):
        shape = shape.segmentize(ARC_STEP, QgsLineString.MaximumAngle)
    if isinstance(shape, QgsPolygon):
        if shape.exteriorRing() is not None:
            rings = [shape.exteriorRing()] + [shape.interiorRing(k) for k in range(shape.numInteriorRings())]
            polygons.append([_line_vertices(ring)[:, :2] for ring in rings])
    elif isinstance(shape, QgsGeometryCollection):
        for member in range(shape.numGeometries()):
            _collect_polygons(shape.geometryN(member), polygons)


def _line_vertices(line):
    """A line's vertices as an (N, 2) array of x, y, or (N, 3) with Z for a
    3D line, read from its WKB with the stored doubles unchanged: byte
    order, type, count, then x, y (Z) (M) of each vertex."""
    wkb = bytes(line.asWkb())
    order = "<" if wkb[0] == 1 else ">"
    count = int(np.frombuffer(wkb, dtype=order + "u4", count=1, offset=5)[0])
    dimensions = 2 + int(line.is3D()) + int(line.isMeasure())
    values = np.frombuffer(wkb, dtype=order + "f8", count=count * dimensions, offset=9)
    return values.reshape(count, dimensions)[:, : 2 + int(line.is3D())].astype(np.float64)


def _feature_height(feature, height_index, parts):
    """The feature's height: its field, or the one Z that every vertex of
    its lines shares; None when it has none."""
    if height_index is not None:
        value = feature.attribute(height_index)
        try:
            height = float(value)
        except (TypeError, ValueError):
            return None
        return height if np.isfinite(height) else None
    if any(part.shape[1] < 3 for part in parts):
        return None
    heights = np.concatenate([part[:, 2] for part in parts])
    if heights.size == 0 or not np.isfinite(heights[0]) or (heights != heights[0]).any():
        return None
    return float(heights[0])


def _driver_for(path):
    """The GDAL driver QGIS writes a file of this extension with; GTiff
    for a name without one."""
    extension = os.path.splitext(path)[1].lstrip(".")
    name = QgsRasterFileWriter.driverForExtension(extension) if extension else ""
    return name or "GTiff"
