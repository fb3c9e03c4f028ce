# SPDX-License-Identifier: MIT
"""velmora-dask on a real cluster on this machine: a scheduler and two
workers started as separate processes on 127.0.0.1, as on several
machines. The file written equals a local velmora-grid run, also when a
worker is killed while its tasks run; bad input fails before the cluster
is asked, with velmora-grid's exit status and message."""
import os
import signal
import socket
import subprocess
import sys
import time
from contextlib import contextmanager

import pytest
from distributed import Client

from conftest import assert_same_heights, corner_args, read_grid

# Bounds for processes that hang, not expected times: on a machine busy
# with other work (a load of 15 on 2 cores) Python, Dask and the processes
# they start take many times as long as on an idle one, and every wait here
# ends as soon as its condition is met.
STARTUP_SECONDS = 240


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def stop(process: subprocess.Popen) -> None:
    """Ends a process started in its own session, with whatever it started."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait(timeout=10)


@contextmanager
def local_cluster(folder, workers=2, preload=None):
    """A `dask scheduler` and `dask worker` processes on 127.0.0.1; yields
    (address, client, {name: process}), the workers' under their names and
    the scheduler's as "scheduler". preload: {worker name: a Python file
    that worker preloads}."""
    address = f"tcp://127.0.0.1:{free_port()}"
    common = ["--no-dashboard"]
    started = []
    logs = []

    def start(name, arguments):
        log = open(folder / f"{name}.log", "w")
        logs.append(log)
        process = subprocess.Popen([sys.executable, "-m", *arguments], stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        started.append(process)
        return process

    client = None
    try:
        scheduler = start("scheduler", ["distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                        "--port", address.rsplit(":", 1)[1], *common])
        preload = preload or {}

        def worker(name):
            preloads = ["--preload", str(preload[name])] if name in preload else []
            return start(name, ["distributed.cli.dask_worker", address, "--nthreads", "1", "--no-nanny",
                                "--host", "127.0.0.1", "--name", name, "--local-directory", str(folder),
                                *preloads, *common])

        named = {f"worker{k}": worker(f"worker{k}") for k in range(workers)}
        named["scheduler"] = scheduler
        client = Client(address, timeout=STARTUP_SECONDS)
        client.wait_for_workers(workers, timeout=STARTUP_SECONDS)
        yield address, client, named
    finally:
        if client is not None:
            client.close()
        for process in reversed(started):
            stop(process)
        for log in logs:
            log.close()


def logs_of(folder) -> str:
    return "\n".join(f"--- {log.name}\n{log.read_text()[-3000:]}" for log in sorted(folder.glob("*.log")))


def run_dask(velmora_dask, *arguments, timeout=900):
    return subprocess.run([velmora_dask, *map(str, arguments)], capture_output=True, text=True, timeout=timeout)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cluster")
    with local_cluster(folder) as (address, _, _):
        yield address, folder


@pytest.mark.parametrize("contours, options", [
    ("terrain", []),
    ("sample", corner_args(739000, 4044000, 746500, 4051250, 30) + ["--type", "Float64"]),
    ("terrain", ["-te", "1750100", "5900200", "1752800", "5902800", "-tr", "30", "20"]),
    ("terrain", ["--like", "DEM"]),
], ids=["terrain, Float32, the contours' extent", "sample, Float64, corners", "pixels 30 by 20",
        "the pixels of the DEM"])
def test_velmora_dask_writes_what_velmora_grid_writes(request, cluster, velmora_dask, run_grid, tmp_path, contours,
                                                      options):
    source = request.getfixturevalue(contours)
    options = options or ["--width", "25"]
    options = [str(source.parent / "dem.tif") if option == "DEM" else option for option in options]
    expected = run_grid(source, options)
    address, logs = cluster
    run = run_dask(velmora_dask, source, tmp_path / "dem.tif", *options, "--chunks", "96", "--scheduler", address)
    assert run.returncode == 0, run.stderr + logs_of(logs)
    written = read_grid(tmp_path / "dem.tif")
    assert (written.dtype, written.nodata, written.transform) == (expected.dtype, expected.nodata, expected.transform)
    assert written.crs == expected.crs
    assert_same_heights(written.heights, expected.heights)
    assert "nodes" in run.stderr


@pytest.mark.parametrize("output", ["/proc/velmora.tif", "{sample}/dem.tif", "{tmp}/missing/dem.tif"],
                         ids=["a folder nobody may create files in", "under a file", "a missing folder"])
def test_a_result_that_cannot_be_written_is_exit_status_4(cluster, sample, velmora_dask, tmp_path, output):
    output = output.format(sample=sample, tmp=tmp_path)
    address, logs = cluster
    run = run_dask(velmora_dask, sample, output, "--width", "40", "--scheduler", address)
    assert run.returncode == 4, run.stderr + logs_of(logs)
    message = [line for line in run.stderr.splitlines() if line.startswith("velmora-dask: ")]
    assert len(message) == 1 and output in message[0], run.stderr
    assert not os.path.exists(output)


def test_without_a_scheduler_a_local_cluster_does_the_work(sample, velmora_dask, run_grid, tmp_path):
    expected = run_grid(sample, ["--width", "40"])
    run = run_dask(velmora_dask, sample, tmp_path / "dem.tif", "--width", "40", "--chunks", "64")
    assert run.returncode == 0, run.stderr
    assert run.stderr.count("150 x 150 nodes") == 1          # one job, not one more per worker process
    assert_same_heights(read_grid(tmp_path / "dem.tif").heights, expected.heights)


# Preloaded by the worker that is to be killed: the first window it
# starts never ends, so the job is still waiting for it when the worker
# dies, however fast the other worker does the rest.
HOLD_THE_FIRST_WINDOW = """
import time
from pathlib import Path
from distributed import WorkerPlugin

class HoldTheFirstWindow(WorkerPlugin):
    def transition(self, key, start, finish, **kwargs):
        if finish == "executing" and "velmora-grid" in str(key):
            Path({marker!r}).write_text(str(key))
            while True:         # until the worker is killed
                time.sleep(1)

async def dask_setup(worker):
    await worker.plugin_add(HoldTheFirstWindow(), name="hold-the-first-window")
"""


@contextmanager
def velmora_dask_with_a_window_held(velmora_dask, sample, tmp_path, result, options, workers=1, holder="worker0"):
    """velmora-dask gridding the sample into `result` on a local cluster
    whose worker `holder` holds the first window it takes: yields (job,
    monitor, the cluster's processes) once the window is held, and kills
    the job if it still runs at the end."""
    marker = tmp_path / "held-window"
    hold = tmp_path / "hold_the_first_window.py"
    hold.write_text(HOLD_THE_FIRST_WINDOW.format(marker=str(marker)))
    with local_cluster(tmp_path, workers=workers, preload={holder: hold}) as (address, monitor, processes):
        job = subprocess.Popen([velmora_dask, str(sample), str(result), *options, "--scheduler", address],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + STARTUP_SECONDS
            while not marker.exists():
                assert job.poll() is None, f"velmora-dask ended before {holder} took a window: " + job.stderr.read()
                assert time.monotonic() < deadline, f"{holder} got no window to work on\n" + logs_of(tmp_path)
                time.sleep(0.02)
            yield job, monitor, processes
        finally:
            if job.poll() is None:
                job.kill()
                job.wait()


def test_a_killed_worker_changes_nothing(sample, velmora_dask, run_grid, tmp_path):
    options = ["--width", "8"]               # 562,500 nodes in 361 windows
    expected = run_grid(sample, options)
    with velmora_dask_with_a_window_held(velmora_dask, sample, tmp_path, tmp_path / "dem.tif",
                                         options + ["--chunks", "40"], workers=2,
                                         holder="worker1") as (job, monitor, workers):
        os.killpg(workers["worker1"].pid, signal.SIGKILL)
        workers["worker1"].wait(timeout=10)
        _, errors = job.communicate(timeout=900)
        assert job.returncode == 0, errors + logs_of(tmp_path)
        assert len(monitor.scheduler_info()["workers"]) == 1
    written = read_grid(tmp_path / "dem.tif")
    assert written.transform == expected.transform
    assert_same_heights(written.heights, expected.heights)


def older_result(tmp_path):
    """A folder holding an older dem.tif for a run to replace."""
    output = tmp_path / "out"
    output.mkdir()
    (output / "dem.tif").write_bytes(b"older")
    return output


def test_a_stopped_run_leaves_no_unfinished_file(sample, velmora_dask, tmp_path):
    """SIGTERM while velmora-dask waits for a window (held by its worker)
    removes the unfinished file and leaves an older result as it was."""
    output = older_result(tmp_path)
    with velmora_dask_with_a_window_held(velmora_dask, sample, tmp_path, output / "dem.tif",
                                         ["--width", "40", "--chunks", "64"]) as (job, _, _):
        job.send_signal(signal.SIGTERM)
        job.wait(timeout=60)
    assert job.returncode == -signal.SIGTERM
    assert sorted(entry.name for entry in output.iterdir()) == ["dem.tif"]
    assert (output / "dem.tif").read_bytes() == b"older"


def test_a_lost_scheduler_fails_naming_the_file_and_changes_nothing(sample, velmora_dask, tmp_path):
    """The scheduler killed while velmora-dask waits for a window (held by
    its worker): exit status 4, a message naming the file being written
    and saying that it was not changed, the older file as it was."""
    output = older_result(tmp_path)
    with velmora_dask_with_a_window_held(velmora_dask, sample, tmp_path, output / "dem.tif",
                                         ["--width", "40", "--chunks", "64"]) as (job, _, processes):
        os.killpg(processes["scheduler"].pid, signal.SIGKILL)
        processes["scheduler"].wait(timeout=10)
        _, errors = job.communicate(timeout=900)
    assert job.returncode == 4, errors
    message = [line for line in errors.splitlines() if line.startswith("velmora-dask: ")][-1]
    assert message.startswith(f"velmora-dask: the Dask scheduler went away while {output / 'dem.tif'} was being "
                              f"written; no file was changed"), errors
    assert sorted(entry.name for entry in output.iterdir()) == ["dem.tif"]
    assert (output / "dem.tif").read_bytes() == b"older"


@pytest.mark.parametrize("input_name, options, status", [
    ("missing.bna", ["--width", "5"], 3),
    ("empty.bna", ["--width", "5"], 3),
    ("sample", ["--width", "0"], 2),
    ("sample", ["--width", "5", "--xmin=1e300", "--xmax=-1e300"], 2),
    ("sample", ["--width", "5", "-tr", "5", "5"], 2),
    ("sample", ["--xmin", "739000", "-tr", "5", "5"], 2),
    ("sample", ["--like", "missing.tif"], 2),
], ids=["missing file", "no contours", "zero width", "corners too far apart", "width and pixels",
        "corners and pixels", "no such raster to take the pixels of"])
def test_bad_input_fails_as_velmora_grid_fails(request, velmora_dask, velmora_grid, tmp_path, input_name, options,
                                                status):
    """These fail before the cluster is asked: no scheduler is running."""
    (tmp_path / "empty.bna").write_text("")
    source = request.getfixturevalue("sample") if input_name == "sample" else tmp_path / input_name
    unused = f"tcp://127.0.0.1:{free_port()}"
    ours = run_dask(velmora_dask, source, tmp_path / "dem.tif", *options, "--scheduler", unused,
                    timeout=STARTUP_SECONDS)
    theirs = subprocess.run([velmora_grid, str(source), str(tmp_path / "ref.tif"), *options],
                            capture_output=True, text=True, timeout=STARTUP_SECONDS)
    assert ours.returncode == theirs.returncode == status
    message = ours.stderr.strip().splitlines()[-1]
    assert message.startswith("velmora-dask: ")
    assert message.removeprefix("velmora-dask: ") in theirs.stderr
    assert not (tmp_path / "dem.tif").exists()
