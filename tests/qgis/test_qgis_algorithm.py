# SPDX-License-Identifier: MIT
"""The plugin inside one offscreen QGIS: loaded as QGIS loads plugins, its
algorithm's rasters against velmora-grid's for the same contours (from a
GeoPackage, from memory layers and from a selection), cancellation,
the errors of a layer without a height, and the maximum search distance."""
import os
import stat
import subprocess
import sys
import zipfile
from pathlib import Path

import numpy as np
import pytest
from osgeo import gdal, ogr, osr

from conftest import ALGORITHM, PLUGIN, assert_same_raster, read_raster, required

from qgis.core import (  # noqa: E402 (after conftest has prepared QGIS's folders)
    QgsApplication,
    QgsFeature,
    QgsGeometry,
    QgsLineString,
    QgsPoint,
    QgsProcessingContext,
    QgsProcessingException,
    QgsProcessingFeatureSourceDefinition,
    QgsProcessingFeedback,
    QgsVectorLayer,
    QgsWkbTypes,
)

PIXEL = 30.0


@pytest.fixture(scope="module")
def qgis():
    application = QgsApplication([], False)
    application.initQgis()
    yield application
    application.exitQgis()


@pytest.fixture(scope="module")
def plugin(qgis):
    """The plugin found in the build tree's plugin folder, loaded and its
    Processing part started as QGIS does at start-up."""
    import qgis.utils

    qgis.utils.plugin_paths = [required("VELMORA_QGIS_PLUGINS")]
    qgis.utils.updateAvailablePlugins()
    assert PLUGIN in qgis.utils.available_plugins
    assert qgis.utils.loadPlugin(PLUGIN)
    assert qgis.utils.startProcessingPlugin(PLUGIN)
    yield qgis.utils.plugins[PLUGIN]
    assert qgis.utils.unloadPlugin(PLUGIN)


def file_mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class RecordingFeedback(QgsProcessingFeedback):
    """Keeps every progress value; cancels once progress reaches cancel_at."""

    def __init__(self, cancel_at=None):
        super().__init__()
        self.progress = []
        self.warnings = []
        self.cancel_at = cancel_at
        self.progressChanged.connect(self._record)

    def pushWarning(self, warning):  # noqa: N802 (QGIS's method name)
        self.warnings.append(warning)
        super().pushWarning(warning)

    def _record(self, value):
        self.progress.append(value)
        if self.cancel_at is not None and value >= self.cancel_at:
            self.cancel()


def run_algorithm(parameters, feedback=None, context=None):
    """Checks the parameters as the dialog and qgis_process do, then runs the
    algorithm; its exceptions are raised."""
    algorithm = QgsApplication.processingRegistry().algorithmById(ALGORITHM)
    assert algorithm is not None
    context = context or QgsProcessingContext()
    feedback = feedback or QgsProcessingFeedback()
    ok, message = algorithm.checkParameterValues(parameters, context)
    assert ok, message
    results, ok = algorithm.run(parameters, context, feedback, {}, False)
    assert ok
    return results


def memory_copy(layer, uri):
    """The layer's features in a memory layer of the given URI, in their
    order. A layer with Z has the elev field as every vertex's Z and no
    field; one with M has a measure that changes from vertex to vertex."""
    copy = QgsVectorLayer(uri, "contours", "memory")
    assert copy.isValid()
    with_z, with_m = QgsWkbTypes.hasZ(copy.wkbType()), QgsWkbTypes.hasM(copy.wkbType())
    features = []
    for feature in layer.getFeatures():
        copied = QgsFeature(copy.fields())
        if with_z or with_m:
            assert not feature.geometry().isMultipart()
            vertices = []
            for number, vertex in enumerate(feature.geometry().vertices()):
                point = QgsPoint(vertex.x(), vertex.y())
                if with_z:
                    point.addZValue(feature["elev"])
                if with_m:
                    point.addMValue(float(number))
                vertices.append(point)
            copied.setGeometry(QgsGeometry(QgsLineString(vertices)))
        else:
            copied.setGeometry(feature.geometry())
        if copy.fields().lookupField("elev") >= 0:
            copied["elev"] = feature["elev"]
        features.append(copied)
    assert copy.dataProvider().addFeatures(features)[0]
    return copy


def test_plugin_is_registered_and_its_metadata_accepted(plugin, monkeypatch):
    # The plugin manager's own reading of an installed plugin's folder.
    monkeypatch.syspath_prepend(os.path.join(QgsApplication.pkgDataPath(), "python"))
    from pyplugin_installer.installer_data import plugins

    folder = Path(required("VELMORA_QGIS_PLUGINS")) / PLUGIN
    installed = plugins.getInstalledPlugin(PLUGIN, str(folder), True)
    assert installed["error"] == "", installed["error_details"]
    assert installed["name"] == "Velmora"
    assert installed["version_installed"] == required("VELMORA_VERSION")
    assert Path(installed["icon"]).is_file()
    with zipfile.ZipFile(folder.parent / f"{PLUGIN}.zip") as packed:
        assert f"{PLUGIN}/LICENSE" in packed.namelist()

    algorithm = QgsApplication.processingRegistry().algorithmById(ALGORITHM)
    assert algorithm.displayName() == "Contours to elevation grid"
    help_text = algorithm.shortHelpString()
    for topic in ("ring", "triangulation", "state", "blank", "exact distances"):
        assert topic in help_text.lower()


@pytest.mark.parametrize(
    "parameters, options, nodes_per_band",
    [
        ({"DATA_TYPE": 1}, ["--type", "Float64"], None),
        ({"HEIGHT_FIELD": "elev"}, [], None),
        (
            {"DATA_TYPE": 1, "EXTENT": "1750130,1752870,5900240,5902790 [EPSG:2193]", "STATES": "states"},
            ["--type", "Float64", "--states", "states"],
            None,
        ),
        # 300 x 300 nodes in a band of 256 rows and one of 44.
        ({"DATA_TYPE": 1, "PIXEL_SIZE": 10.0}, ["--type", "Float64"], 300 * 256),
        ({"CREATION_OPTIONS": "COMPRESS=LZW| PREDICTOR=1"}, ["-co", "COMPRESS=LZW", "-co", "PREDICTOR=1"], None),
        ({"DATA_TYPE": 1, "METHOD": 1, "STATES": "states"},
         ["--type", "Float64", "--method", "distance", "--states", "states"], None),
        ({"DATA_TYPE": 1, "PIXEL_SIZE_Y": 12.5}, ["--type", "Float64"], None),
    ],
    ids=["a height field found by its name, Float64", "the height field named, Float32",
         "a typed extent and the states raster", "in bands of rows", "creation options", "exact distances",
         "pixels that are not square"],
)
def test_geopackage_layer_gives_velmora_grids_file(plugin, terrain, run_grid, tmp_path, monkeypatch, parameters,
                                                   options, nodes_per_band):
    from velmora_processing import contours_to_grid

    if nodes_per_band:
        monkeypatch.setattr(contours_to_grid, "NODES_PER_BAND", nodes_per_band)
    output = tmp_path / "grid.tif"
    given = {"INPUT": str(terrain), "PIXEL_SIZE": PIXEL, "OUTPUT": str(output), **parameters}
    expected_states = None
    if "STATES" in given:
        given["STATES"] = str(tmp_path / "states.tif")
        expected_states = tmp_path / "expected-states.tif"
        options = [str(expected_states) if o == "states" else o for o in options]
    if "EXTENT" in given:
        (xmin, xmax, ymin, ymax) = map(float, given["EXTENT"].split(" ")[0].split(","))
        options += ["-te", repr(xmin), repr(ymin), repr(xmax), repr(ymax)]
    options += ["-tr", given["PIXEL_SIZE"], given.get("PIXEL_SIZE_Y", given["PIXEL_SIZE"])]

    feedback = RecordingFeedback()
    results = run_algorithm(given, feedback)
    assert results["OUTPUT"] == str(output)
    expected = run_grid(terrain, options)
    assert_same_raster(read_raster(output), read_raster(expected))
    assert output.read_bytes() == expected.read_bytes(), "the same pixels, but not the same file"
    assert file_mode(output) == file_mode(expected)
    if expected_states is not None:
        assert results["STATES"] == given["STATES"]
        assert_same_raster(read_raster(given["STATES"]), read_raster(expected_states))
        assert Path(given["STATES"]).read_bytes() == expected_states.read_bytes()
    assert feedback.progress == sorted(feedback.progress) and feedback.progress[-1] == 100
    # Only the result (and what GDAL keeps beside it) is left in the folder.
    assert all(not entry.name.startswith(".") for entry in tmp_path.iterdir())


def test_a_dem_given_as_extent_is_matched_pixel_for_pixel(plugin, terrain, tmp_path):
    """The extent is the pixels' edges, as QGIS's own interpolators take it."""
    dem = gdal.Open(str(terrain.parent / "dem.tif"))
    west, cell, _, north, _, _ = dem.GetGeoTransform()
    east, south = west + dem.RasterXSize * cell, north - dem.RasterYSize * cell
    output = tmp_path / "grid.tif"
    run_algorithm({"INPUT": str(terrain), "EXTENT": f"{west!r},{east!r},{south!r},{north!r} [EPSG:2193]",
                   "PIXEL_SIZE": cell, "OUTPUT": str(output)})
    grid = gdal.Open(str(output))
    assert grid.GetGeoTransform() == dem.GetGeoTransform()
    assert (grid.RasterXSize, grid.RasterYSize) == (dem.RasterXSize, dem.RasterYSize)


def test_a_dem_of_pixels_that_are_not_square_is_matched_pixel_for_pixel(plugin, terrain, tmp_path):
    """The pixel size along x and along y, as QGIS's GDAL algorithms take them."""
    dem = gdal.GetDriverByName("GTiff").Create(str(tmp_path / "dem.tif"), 90, 120, 1, gdal.GDT_Float32)
    dem.SetGeoTransform((1_750_100.0, 30.0, 0.0, 5_902_900.0, 0.0, -20.0))
    west, north, east, south = 1_750_100.0, 5_902_900.0, 1_750_100.0 + 90 * 30, 5_902_900.0 - 120 * 20
    output = tmp_path / "grid.tif"
    run_algorithm({"INPUT": str(terrain), "EXTENT": f"{west!r},{east!r},{south!r},{north!r} [EPSG:2193]",
                   "PIXEL_SIZE": 30.0, "PIXEL_SIZE_Y": 20.0, "OUTPUT": str(output)})
    grid = gdal.Open(str(output))
    assert grid.GetGeoTransform() == dem.GetGeoTransform()
    assert (grid.RasterXSize, grid.RasterYSize) == (dem.RasterXSize, dem.RasterYSize)


def test_complete_grid_replaces_an_older_file_keeping_its_permissions(plugin, terrain, run_grid, tmp_path):
    output = tmp_path / "grid.tif"
    output.write_bytes(b"an older result")
    output.chmod(0o640)
    run_algorithm({"INPUT": str(terrain), "PIXEL_SIZE": PIXEL, "OUTPUT": str(output)})
    assert output.read_bytes() == run_grid(terrain, ["-tr", PIXEL, PIXEL]).read_bytes()
    assert file_mode(output) == 0o640
    assert [entry.name for entry in tmp_path.iterdir()] == ["grid.tif"]


@pytest.mark.parametrize(
    "uri",
    ["LineString?crs=EPSG:2193&field=elev:double", "LineStringZ?crs=EPSG:2193", "LineStringZM?crs=EPSG:2193",
     "LineStringM?crs=EPSG:2193&field=elev:double"],
    ids=["lines with a height field", "3D lines without fields", "3D lines with measures",
         "lines with measures and a height field"],
)
def test_memory_layer_grids_as_its_file(plugin, terrain, run_grid, tmp_path, uri):
    layer = memory_copy(QgsVectorLayer(str(terrain), "file", "ogr"), uri)
    output = tmp_path / "memory.tif"
    run_algorithm({"INPUT": layer, "PIXEL_SIZE": PIXEL, "DATA_TYPE": 1, "OUTPUT": str(output)})
    expected = run_grid(terrain, ["-tr", PIXEL, PIXEL, "--type", "Float64"])
    actual = read_raster(output)
    assert_same_raster(actual, read_raster(expected))
    assert actual.crs.GetAuthorityCode(None) == "2193"


@pytest.mark.parametrize("crs, centre, zone", [
    ("EPSG:4326", (15.0, 45.0), "EPSG:32633"),
    ("EPSG:4326", (-70.0, -33.0), "EPSG:32719"),
    ("EPSG:2193", (1751000.0, 5901000.0), None),
], ids=["degrees north of the equator", "degrees south of it", "metres"])
def test_a_layer_in_degrees_gets_a_warning_naming_its_utm_zone(plugin, tmp_path, crs, centre, zone):
    layer = QgsVectorLayer(f"LineString?crs={crs}&field=elev:double", "contours", "memory")
    size = 0.01 if zone else 1000.0
    for height, half in ((100.0, size), (110.0, size / 2)):
        ring = [QgsPoint(centre[0] + dx * half, centre[1] + dy * half) for dx, dy in
                ((-1, -1), (1, -1), (1, 1), (-1, 1), (-1, -1))]
        feature = QgsFeature(layer.fields())
        feature.setGeometry(QgsGeometry(QgsLineString(ring)))
        feature.setAttributes([height])
        assert layer.dataProvider().addFeatures([feature])[0]
    feedback = RecordingFeedback()
    run_algorithm({"INPUT": layer, "PIXEL_SIZE": size / 10, "OUTPUT": str(tmp_path / "grid.tif")}, feedback)
    about_degrees = [warning for warning in feedback.warnings if "longitude and latitude" in warning]
    if zone is None:
        assert not about_degrees
    else:
        assert len(about_degrees) == 1 and zone in about_degrees[0], feedback.warnings


HOLDS_A_GRID_WRITER = """
import sys, velmora
writer = velmora.GridWriter(sys.argv[1], 0, 0, 100, 100, 10)
print("open", flush=True)
sys.stdin.readline()
"""


def test_leftovers_of_ended_runs_are_removed_with_a_warning_and_a_running_writers_kept(plugin, tmp_path):
    layer = QgsVectorLayer("LineString?crs=EPSG:2193&field=elev:double", "contours", "memory")
    for height, half in ((100.0, 1000.0), (110.0, 500.0)):
        ring = [QgsPoint(1751000.0 + dx * half, 5901000.0 + dy * half) for dx, dy in
                ((-1, -1), (1, -1), (1, 1), (-1, 1), (-1, -1))]
        feature = QgsFeature(layer.fields())
        feature.setGeometry(QgsGeometry(QgsLineString(ring)))
        feature.setAttributes([height])
        assert layer.dataProvider().addFeatures([feature])[0]
    output = tmp_path / "grid.tif"
    running = subprocess.Popen([sys.executable, "-c", HOLDS_A_GRID_WRITER, str(output)], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        assert running.stdout.readline().strip() == "open"
        held = [p for p in tmp_path.iterdir() if p.name.startswith(".velmora-")]
        leftover = tmp_path / ".velmora-Ab12Cd"  # a run killed while it wrote: nobody holds it
        leftover.mkdir()
        (leftover / "grid.tif").write_bytes(b"half a grid")
        feedback = RecordingFeedback()
        run_algorithm({"INPUT": layer, "PIXEL_SIZE": 100.0, "OUTPUT": str(output)}, feedback)
        assert [w for w in feedback.warnings if "unfinished" in w] == [
            f"removed 1 unfinished result(s) of runs that ended: {leftover}"]
        assert not leftover.exists()
        assert len(held) == 1 and held[0].is_dir()
    finally:
        running.kill()
        running.wait()
    assert output.is_file()


# Contours around two summits of a 600 m square, as multi-part lines and as
# polygons with holes and several parts: every part and every ring is a
# contour of its feature's height.
SHAPES = {
    "MultiLineString": [
        (10, "MULTILINESTRING ((0 0, 600 0, 600 600), (600 600, 0 600, 0 0))"),
        (20, "MULTILINESTRING ((60 60, 280 60, 280 540, 60 540, 60 60), (320 60, 540 60, 540 540, 320 540, 320 60))"),
        (30, "LINESTRING (130 200, 210 200, 210 400, 130 400, 130 200)"),
    ],
    "MultiPolygon": [
        (10, "POLYGON ((0 0, 600 0, 600 600, 0 600, 0 0), (290 280, 310 280, 310 320, 290 320, 290 280))"),
        (20, "MULTIPOLYGON (((60 60, 280 60, 280 540, 60 540, 60 60)), ((320 60, 540 60, 540 540, 320 540, 320 60)))"),
        (30, "POLYGON ((130 200, 210 200, 210 400, 130 400, 130 200), (160 280, 180 280, 180 320, 160 320, 160 280))"),
    ],
}


@pytest.mark.parametrize("kind", SHAPES)
def test_multi_part_lines_and_polygon_rings_grid_as_velmora_grid_reads_them(plugin, run_grid, tmp_path, kind):
    contours = tmp_path / "shapes.gpkg"
    source = ogr.GetDriverByName("GPKG").CreateDataSource(str(contours))
    system = osr.SpatialReference()
    system.ImportFromEPSG(32633)
    layer = source.CreateLayer("shapes", system, getattr(ogr, f"wkb{kind}"))
    layer.CreateField(ogr.FieldDefn("elev", ogr.OFTReal))
    for height, wkt in SHAPES[kind]:
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("elev", height)
        feature.SetGeometry(ogr.ForceTo(ogr.CreateGeometryFromWkt(wkt), getattr(ogr, f"wkb{kind}")))
        layer.CreateFeature(feature)
    source = None

    output = tmp_path / "grid.tif"
    run_algorithm({"INPUT": str(contours), "PIXEL_SIZE": 20.0, "DATA_TYPE": 1, "OUTPUT": str(output)})
    expected = run_grid(contours, ["-tr", 20.0, 20.0, "--type", "Float64"])
    assert output.read_bytes() == expected.read_bytes()


def test_selected_features_only(plugin, terrain, run_grid, tmp_path):
    layer = memory_copy(QgsVectorLayer(str(terrain), "file", "ogr"), "LineString?crs=EPSG:2193&field=elev:double")
    layer.selectByExpression('"elev" % 40 = 0')
    assert 0 < layer.selectedFeatureCount() < layer.featureCount()
    context = QgsProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    output = tmp_path / "selected.tif"
    run_algorithm(
        {"INPUT": QgsProcessingFeatureSourceDefinition(layer.id(), selectedFeaturesOnly=True), "PIXEL_SIZE": PIXEL,
         "DATA_TYPE": 1, "OUTPUT": str(output)},
        context=context,
    )
    subset = tmp_path / "subset.gpkg"
    assert gdal.VectorTranslate(str(subset), str(terrain), where="CAST(elev AS INTEGER) % 40 = 0") is not None
    expected = read_raster(run_grid(subset, ["-tr", PIXEL, PIXEL, "--type", "Float64"]))
    actual = read_raster(output)
    assert_same_raster(actual, expected)
    whole = read_raster(run_grid(terrain, ["-tr", PIXEL, PIXEL, "--type", "Float64"]))
    assert actual.values.shape != whole.values.shape or not np.array_equal(actual.values, whole.values)


@pytest.mark.parametrize("cancel_at", [0.1, 50.0, 100.0], ids=["while reading", "halfway", "after the last band"])
def test_cancelling_leaves_no_output(plugin, terrain, tmp_path, monkeypatch, cancel_at):
    from velmora_processing import contours_to_grid

    # Bands of a few rows, so that the run reports progress many times.
    monkeypatch.setattr(contours_to_grid, "NODES_PER_BAND", 200)
    output = tmp_path / "grid.tif"
    output.write_bytes(b"an older result")
    states = tmp_path / "states.tif"
    feedback = RecordingFeedback(cancel_at=cancel_at)
    results = run_algorithm(
        {"INPUT": str(terrain), "PIXEL_SIZE": PIXEL, "OUTPUT": str(output), "STATES": str(states)}, feedback
    )
    assert feedback.isCanceled()
    assert "OUTPUT" not in results
    assert output.read_bytes() == b"an older result"
    assert sorted(entry.name for entry in tmp_path.iterdir()) == ["grid.tif"]


def layer_with_fields(fields, with_z=False):
    uri = ("LineStringZ" if with_z else "LineString") + "?crs=EPSG:2193" + "".join(f"&field={f}" for f in fields)
    layer = QgsVectorLayer(uri, "lines", "memory")
    feature = QgsFeature(layer.fields())
    feature.setGeometry(QgsGeometry.fromWkt("LineString (0 0, 100 100)"))
    assert layer.dataProvider().addFeatures([feature])[0]
    return layer


@pytest.mark.parametrize(
    "fields, height_field, expected",
    [
        (["name:string", "id:integer"], None, ["no numeric height field", "name (", "id ("]),
        (["elev:string", "id:integer"], "elev", ["no numeric field \"elev\"", "elev (", "id ("]),
        (["elev:double", "height:integer", "label:string"], None, ["Several fields", "elev (", "height (", "label ("]),
    ],
    ids=["no height-like field and no Z", "a text field named", "two fields named like a height"],
)
def test_layer_without_a_numeric_height_field_is_refused_with_its_fields(plugin, tmp_path, fields, height_field,
                                                                         expected):
    parameters = {"INPUT": layer_with_fields(fields), "PIXEL_SIZE": PIXEL, "OUTPUT": str(tmp_path / "grid.tif")}
    if height_field:
        parameters["HEIGHT_FIELD"] = height_field
    with pytest.raises(QgsProcessingException) as raised:
        run_algorithm(parameters)
    message = str(raised.value.args[0])
    for text in expected:
        assert text in message
    assert list(tmp_path.iterdir()) == []


def test_maximum_search_distance_blanks_far_nodes(plugin, terrain, run_grid, tmp_path):
    import velmora

    contours = velmora.read_contours(terrain)
    try:
        velmora.grid(contours, *contours.extent, 500.0, max_distance=100.0)
    except NotImplementedError as unwired:
        pytest.skip(f"the module cannot limit the search yet: {unwired}")
    distance = 2 * PIXEL
    output, states = tmp_path / "limited.tif", tmp_path / "states.tif"
    run_algorithm({"INPUT": str(terrain), "PIXEL_SIZE": PIXEL, "MAX_DISTANCE": distance, "DATA_TYPE": 1,
                   "OUTPUT": str(output), "STATES": str(states)})
    expected_states = tmp_path / "expected-states.tif"
    expected = run_grid(terrain, ["-tr", PIXEL, PIXEL, "--type", "Float64", "--max-distance", distance,
                                  "--states", expected_states])
    assert output.read_bytes() == expected.read_bytes()
    assert states.read_bytes() == expected_states.read_bytes()
    limited = read_raster(output)
    unlimited = read_raster(run_grid(terrain, ["-tr", PIXEL, PIXEL, "--type", "Float64"]))
    assert (limited.values == limited.nodata).sum() > (unlimited.values == unlimited.nodata).sum()


class InfoFeedback(QgsProcessingFeedback):
    """Keeps the lines the algorithm reports."""

    def __init__(self):
        super().__init__()
        self.infos = []

    def pushInfo(self, info):  # noqa: N802 (QGIS's method name)
        self.infos.append(info)
        super().pushInfo(info)


def boundary_layer(crs, rings):
    """A memory layer of one polygon with a hole."""
    layer = QgsVectorLayer(f"Polygon?crs={crs}", "boundary", "memory")
    assert layer.isValid()
    feature = QgsFeature(layer.fields())
    wkt = "POLYGON (" + ", ".join("(" + ", ".join(f"{x!r} {y!r}" for x, y in ring) + ")" for ring in rings) + ")"
    feature.setGeometry(QgsGeometry.fromWkt(wkt))
    assert layer.dataProvider().addFeatures([feature])[0]
    return layer, wkt


def test_boundary_layer_cuts_the_grid_as_velmora_grid_clipsrc(plugin, terrain, run_grid, tmp_path):
    west, south = 1_750_000.0, 5_900_000.0
    rings = [[(west + 310.3, south + 250.7), (west + 2700.9, south + 410.1), (west + 2410.5, south + 2650.3),
              (west + 350.1, south + 2480.9), (west + 310.3, south + 250.7)],
             [(west + 1210.1, south + 1190.3), (west + 1790.7, south + 1230.9), (west + 1490.5, south + 1805.1),
              (west + 1210.1, south + 1190.3)]]
    layer, wkt = boundary_layer("EPSG:2193", rings)
    context = QgsProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    output, states = tmp_path / "cut.tif", tmp_path / "states.tif"
    feedback = InfoFeedback()
    run_algorithm({"INPUT": str(terrain), "PIXEL_SIZE": PIXEL, "DATA_TYPE": 1, "BOUNDARY": layer.id(),
                   "OUTPUT": str(output), "STATES": str(states)}, feedback=feedback, context=context)
    expected_states = tmp_path / "expected-states.tif"
    expected = run_grid(terrain, ["-tr", PIXEL, PIXEL, "--type", "Float64", "-clipsrc", wkt,
                                  "--states", expected_states])
    assert output.read_bytes() == expected.read_bytes()
    assert states.read_bytes() == expected_states.read_bytes()
    state_values = read_raster(states).values
    outside = int((state_values == 6).sum())
    assert 0.2 * state_values.size < outside < 0.8 * state_values.size
    assert any(f"({outside} of them outside the boundary)" in info for info in feedback.infos), feedback.infos

    # The same polygon in longitude and latitude is moved into the contours'
    # system first: the same nodes, but for any that rounding puts across an edge.
    source, target = osr.SpatialReference(), osr.SpatialReference()
    source.ImportFromEPSG(2193)
    target.ImportFromEPSG(4326)
    target.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    source.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    transform = osr.CoordinateTransformation(source, target)
    degrees = [[transform.TransformPoint(x, y)[:2] for x, y in ring] for ring in rings]
    layer_in_degrees, _ = boundary_layer("EPSG:4326", degrees)
    context.temporaryLayerStore().addMapLayer(layer_in_degrees)
    moved = tmp_path / "moved-states.tif"
    run_algorithm({"INPUT": str(terrain), "PIXEL_SIZE": PIXEL, "DATA_TYPE": 1, "BOUNDARY": layer_in_degrees.id(),
                   "OUTPUT": str(tmp_path / "moved.tif"), "STATES": str(moved)}, context=context)
    differing = (read_raster(moved).values == 6) != (state_values == 6)
    assert differing.sum() <= 4


def test_boundary_layer_without_polygons_is_refused(plugin, terrain, tmp_path):
    layer = QgsVectorLayer("Polygon?crs=EPSG:2193", "empty", "memory")
    context = QgsProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    with pytest.raises(QgsProcessingException, match="holds no polygon"):
        run_algorithm({"INPUT": str(terrain), "PIXEL_SIZE": PIXEL, "BOUNDARY": layer.id(),
                       "OUTPUT": str(tmp_path / "never.tif")}, context=context)
    assert not (tmp_path / "never.tif").exists()
