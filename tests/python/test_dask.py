# SPDX-License-Identifier: MIT
"""velmora.dask on a LocalCluster of two worker processes: the raster built
from windows equals the local run, the contours reach each worker once,
the files written equal velmora-grid's, and failures come through Dask
with the exceptions and messages they have locally."""
import os
import pickle
import stat

import numpy as np
import pytest
from distributed import Client, LocalCluster

import velmora
import velmora.dask as vdask
from conftest import assert_same_heights, corner_args, read_grid


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      host="127.0.0.1") as cluster, Client(cluster) as connected:
        yield connected


@pytest.fixture(scope="module")
def contours(sample):
    return velmora.read_contours(sample)


# (chunks, corners as offsets from the extent, width): chunks that divide
# the raster, that leave a narrow last row or column of chunks, of unequal
# sides, and one chunk larger than the raster.
CHUNKINGS = [
    (60, (0, 0, 0, 0), 50),
    (32, (-130, -20, 0, 0), 40),
    ((17, 45), (0, 0, 130, 90), 40),
    (4096, (0, 0, 0, 0), 60),
]


@pytest.mark.parametrize("chunks, offsets, width", CHUNKINGS, ids=["even", "narrow last", "unequal", "one chunk"])
@pytest.mark.parametrize("scatter", [True, False], ids=["scattered", "graph key"])
def test_dask_raster_equals_the_local_grid(client, contours, chunks, offsets, width, scatter):
    corners = [c + o for c, o in zip(contours.extent, offsets)]
    array = vdask.grid(contours, *corners, width, chunks=chunks, client=client if scatter else None)
    local = velmora.grid(contours, *corners, width)
    assert array.shape == local.shape and array.dtype == np.float64
    assert_same_heights(client.compute(array).result(), local)


def test_each_chunk_is_the_batch_tools_window(contours):
    """Chunk (i, j), counted from the north-west, is the window whose rows
    count from the south."""
    array = vdask.grid(contours, *contours.extent, 50, chunks=(50, 70))
    windows = {index: window for index, _, window in vdask.chunk_windows(*contours.extent, 50, chunks=(50, 70))}
    assert windows[(0, 0)] == (0, 70, 70, 50)    # 120 rows: the northern chunk starts at row 70
    assert windows[(2, 1)] == (70, 0, 50, 20)    # the southern chunk of 20 rows, last columns
    for (i, j), window in windows.items():
        block = array.blocks[i, j].compute(scheduler="sync")
        assert_same_heights(block, velmora.grid(contours, *contours.extent, 50, window=window))


def graph_values(array, kind) -> list:
    """The values of a kind that the array's graph holds, also inside tasks."""
    def found(value) -> list:
        if isinstance(value, kind):
            return [value]
        if isinstance(value, (tuple, list)):
            return [item for part in value for item in found(part)]
        return []
    return [item for task in dict(array.__dask_graph__()).values() for item in found(task)]


def test_contours_go_to_the_workers_once(client, contours):
    from distributed import Future

    chunks = vdask.grid(contours, *contours.extent, 50, chunks=30, client=client)
    assert chunks.npartitions == 16
    assert graph_values(chunks, velmora.Contours) == []      # scattered: the tasks name its key
    keys = {future.key for future in graph_values(chunks, Future)}
    assert len(keys) == 1
    assert len(client.who_has()[keys.pop()]) == 2            # on both workers before any task runs

    lazy = vdask.grid(contours, *contours.extent, 50, chunks=30)
    assert len(graph_values(lazy, velmora.Contours)) == 1    # one key that every task depends on


def test_grid_refuses_a_bad_raster_before_any_task(contours):
    with pytest.raises(ValueError) as local:
        velmora.grid(contours, *contours.extent, -5)
    with pytest.raises(ValueError) as distributed:
        vdask.grid(contours, *contours.extent, -5)
    assert str(distributed.value) == str(local.value)


@pytest.mark.parametrize("layout", ["gtiff", "cog", "tiles"])
def test_to_raster_files_get_the_umasks_mode_and_replace_older_ones_whole(client, contours, tmp_path, layout):
    """New files get the mode the umask gives; an older file keeps its mode
    and is replaced by a new one in one step: whoever has it open reads it
    whole as it was."""
    target = tmp_path / ("tiles" if layout == "tiles" else "dem.tif")
    files = [target / "c0_r0.tif", target / "mosaic.vrt"] if layout == "tiles" else [target]

    def run(umask):
        previous = os.umask(umask)
        try:
            vdask.to_raster(contours, *contours.extent, 100, target, chunks=32, client=client, layout=layout)
        finally:
            os.umask(previous)

    run(0o002)
    for file in files:
        assert stat.S_IMODE(os.stat(file).st_mode) == 0o664, file
    first = {file: file.read_bytes() for file in files}
    for file in files:
        os.chmod(file, 0o640)
    opened = {file: open(file, "rb") for file in files}
    try:
        inodes = {file: os.stat(file).st_ino for file in files}
        run(0o077)
        for file in files:
            assert stat.S_IMODE(os.stat(file).st_mode) == 0o640, file
            assert os.stat(file).st_ino != inodes[file], f"{file} was written in place"
            assert opened[file].read() == first[file]
            assert file.read_bytes() == first[file]
    finally:
        for handle in opened.values():
            handle.close()
    assert not [p.name for p in tmp_path.rglob(".velmora-*")]


@pytest.mark.parametrize("layout, data_type, cli_type, method", [
    ("gtiff", "float32", "Float32", "rings"),
    ("gtiff", "float64", "Float64", "rings"),
    ("gtiff", "float64", "Float64", "distance"),
    ("cog", "float32", "Float32", "rings"),
    ("tiles", "float64", "Float64", "rings"),
])
def test_to_raster_writes_what_velmora_grid_writes(client, terrain, run_grid, tmp_path, layout, data_type, cli_type,
                                                   method):
    contours = velmora.read_contours(terrain)
    xmin, ymin, xmax, ymax = contours.extent
    corners = (xmin, ymin - 1500, xmax + 1500, ymax)
    # A largest distance keeps the far margin blank, so that the blank nodes are written too.
    reach = ["--max-distance", "1200", "--method", method]
    expected = run_grid(terrain, corner_args(*corners, 20) + ["--type", cli_type] + reach)
    target = tmp_path / ("tiles" if layout == "tiles" else "dem.tif")
    summary = vdask.to_raster(contours, *corners, 20, target, chunks=64, client=client, dtype=data_type, layout=layout,
                              max_distance=1200, method=method)
    written = read_grid(target / "mosaic.vrt" if layout == "tiles" else target)

    assert (written.dtype, written.nodata) == (data_type, vdask.NODATA) == (expected.dtype, expected.nodata)
    assert written.transform == expected.transform
    assert written.crs == expected.crs and written.crs.to_epsg() == 2193
    assert_same_heights(written.heights, expected.heights)
    assert summary["blank"] == np.isnan(expected.heights).sum() > 0
    assert not [p.name for p in tmp_path.iterdir() if p.name.startswith(".velmora-")]
    umask = os.umask(0)
    os.umask(umask)
    file = target / "c64_r0.tif" if layout == "tiles" else target
    assert stat.S_IMODE(os.stat(file).st_mode) == 0o666 & ~umask, "not the permissions velmora-grid gives"
    if layout == "tiles":
        tile = read_grid(target / "c64_r0.tif")    # the chunk of the second column at the southern edge
        rows, columns = tile.heights.shape
        window_args = ["--window", 64, 0, columns, rows]
        assert_same_heights(tile.heights, run_grid(terrain, corner_args(*corners, 20) + ["--type", cli_type]
                                                   + reach + window_args).heights)


@pytest.mark.parametrize("layout", ["gtiff", "tiles"])
def test_to_raster_lands_on_a_dems_pixels_that_are_not_square(client, terrain, run_grid, tmp_path, layout):
    """like= (or te= and tr=) gives velmora-grid --like's file: the DEM's size, geotransform and system."""
    import rasterio

    dem = tmp_path / "pattern.tif"
    profile = {"driver": "GTiff", "width": 90, "height": 70, "count": 1, "dtype": "float32", "crs": "EPSG:2193",
               "transform": rasterio.transform.from_origin(1_750_105.0, 5_902_880.0, 30, 40)}
    with rasterio.open(dem, "w", **profile) as target:
        target.write(np.zeros((70, 90), np.float32), 1)
    contours = velmora.read_contours(terrain)
    expected = run_grid(terrain, ["--like", dem])
    assert expected.transform == profile["transform"].to_gdal() and expected.heights.shape == (70, 90)
    target = tmp_path / ("tiles" if layout == "tiles" else "dem.tif")
    vdask.to_raster(contours, path=target, like=dem, chunks=32, client=client, layout=layout)
    written = read_grid(target / "mosaic.vrt" if layout == "tiles" else target)
    assert written.transform == expected.transform and written.crs == expected.crs
    assert_same_heights(written.heights, expected.heights)
    bounds = (1_750_105.0, 5_902_880.0 - 70 * 40, 1_750_105.0 + 90 * 30, 5_902_880.0)
    array = vdask.grid(contours, te=bounds, tr=(30, 40), chunks=(32, 50), client=client)
    assert_same_heights(client.compute(array).result(), velmora.grid(contours, like=dem))
    with pytest.raises(velmora.InputError, match="not both"):
        vdask.grid(contours, *contours.extent, 20, like=dem)


def local_and_remote(client, function, *args, **kwargs):
    """The exception that function(*args) raises here and on a worker."""
    with pytest.raises(Exception) as local:
        function(*args, **kwargs)
    with pytest.raises(Exception) as remote:
        client.submit(function, *args, pure=False, **kwargs).result(timeout=600)
    return local.value, remote.value


def test_bad_input_fails_through_dask_as_it_fails_locally(client, contours, tmp_path):
    empty = tmp_path / "empty.bna"
    empty.write_text("")
    cases = [
        (velmora.read_contours, (str(tmp_path / "missing.bna"),), {}, velmora.MissingFileError),
        (velmora.read_contours, (str(empty),), {}, velmora.InputError),
        (velmora.grid, (contours, *contours.extent, 500), {"window": (10, 10, 5, 5)}, velmora.InputError),
        (vdask.to_raster, (contours, *contours.extent, 0, str(tmp_path / "x.tif")), {}, velmora.InputError),
    ]
    for function, args, kwargs, error in cases:
        local, remote = local_and_remote(client, function, *args, **kwargs)
        assert type(local) is type(remote) is error
        assert str(remote) == str(local) and str(local)


def test_picklable_through_the_cluster(client, contours):
    back = client.submit(lambda c: pickle.loads(pickle.dumps(c)), contours).result(timeout=600)
    assert (back.extent, back.segment_count, back.crs) == (contours.extent, contours.segment_count, contours.crs)


def test_clip_reaches_the_chunks_and_the_file(client, terrain, run_grid, tmp_path):
    """A boundary read on the client cuts every chunk as velmora-grid
    -clipsrc cuts its grid; the workers never see the boundary's file."""
    contours = velmora.read_contours(terrain)
    xmin, ymin, xmax, ymax = contours.extent
    wkt = (f"POLYGON (({xmin + 300.5} {ymin + 200.5}, {xmax - 100.5} {ymin + 900.5}, "
           f"{xmin + 1200.5} {ymax - 100.5}, {xmin + 300.5} {ymin + 200.5}))")
    (tmp_path / "area.csv").write_text(f'WKT,name\n"{wkt}",a\n')
    corners = (xmin, ymin, xmax, ymax)
    expected = run_grid(terrain, corner_args(*corners, 20) + ["--type", "Float64", "-clipsrc", wkt])
    assert np.isnan(expected.heights).sum() > expected.heights.size / 4

    array = vdask.grid(contours, *corners, 20, chunks=48, client=client, clip=tmp_path / "area.csv")
    assert_same_heights(client.compute(array).result(), expected.heights)
    summary = vdask.to_raster(contours, *corners, 20, tmp_path / "dem.tif", chunks=48, client=client,
                              dtype="float64", clip=wkt)
    assert_same_heights(read_grid(tmp_path / "dem.tif").heights, expected.heights)
    assert summary["blank"] == np.isnan(expected.heights).sum()
    outside = ~velmora.nodes_inside(contours, *corners, 20, wkt)
    assert summary["outside"] == outside.sum() > 0
    assert np.all(np.isnan(expected.heights[outside]))


def test_velmora_dask_clipsrc_counts_the_nodes_outside(client, terrain, run_grid, tmp_path, capsys):
    contours = velmora.read_contours(terrain)
    xmin, ymin, xmax, ymax = contours.extent
    wkt = (f"POLYGON (({xmin + 250.5} {ymin + 300.5}, {xmax - 200.5} {ymin + 500.5}, "
           f"{xmin + 1500.5} {ymax - 300.5}, {xmin + 250.5} {ymin + 300.5}))")
    output = tmp_path / "dem.tif"
    status = vdask.main([str(terrain), str(output), "--width", "30", "--chunks", "40", "--scheduler",
                         client.scheduler.address, "-clipsrc", wkt])
    assert status == 0, capsys.readouterr().err
    expected = run_grid(terrain, corner_args(*contours.extent, 30) + ["-clipsrc", wkt])
    assert_same_heights(read_grid(output).heights, expected.heights)
    outside = int((~velmora.nodes_inside(contours, *contours.extent, 30, wkt)).sum())
    assert f"blank ({outside} of them outside the boundary)" in capsys.readouterr().err

    for options, words in ((["-clipsrc", "LINESTRING (0 0, 1 1)"], "holds no polygon"),
                           (["-clipsrc", str(tmp_path / "none.gpkg")], "Cannot open the boundary file"),
                           (["-clipsrcwhere", "id = 1"], "give -clipsrc as well")):
        never = tmp_path / "never.tif"
        assert vdask.main([str(terrain), str(never), "--width", "30", *options]) == vdask.EXIT_USAGE
        assert words in capsys.readouterr().err
        assert not never.exists()
