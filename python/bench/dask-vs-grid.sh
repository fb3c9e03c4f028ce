#!/usr/bin/env bash
# Times one raster made by velmora-grid alone and by velmora-dask on a
# scheduler and two single-threaded workers of this machine (127.0.0.1),
# each process under /usr/bin/time -v, so that the wall time of both and
# the peak memory of every worker can be read from the logs.
#
# usage: python/bench/dask-vs-grid.sh BUILD_DIR CONTOURS OUT_DIR [velmora-grid options...]
#   e.g. python/bench/dask-vs-grid.sh build /tmp/velmora-bench/contours-200k.bna /tmp/dask-bench \
#          --width 0.6 --xmin 100000 --ymin 200000 --xmax 106000 --ymax 206000
# Writes OUT_DIR/grid.tif, OUT_DIR/dask.tif and OUT_DIR/*.time (the
# reports of /usr/bin/time -v), and prints the figures.
set -euo pipefail
build=$(cd "$1" && pwd)
contours=$2
out=$3
shift 3
mkdir -p "$out"
python=/usr/bin/python3
export PYTHONPATH=$build/python${PYTHONPATH:+:$PYTHONPATH}
timed() { local name=$1; shift; /usr/bin/time -v -o "$out/$name.time" "$@"; }
figure() { sed -n "s/^\t$2: //p" "$out/$1.time"; }

echo "velmora-grid..."
timed grid "$build/velmora-grid" "$contours" "$out/grid.tif" --quiet "$@"

port=$($python -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pids=()
# Each pid is /usr/bin/time's; the scheduler or worker is its child.
cleanup() { for pid in "${pids[@]}"; do pkill -P "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
timed scheduler $python -m distributed.cli.dask_scheduler --host 127.0.0.1 --port "$port" --no-dashboard \
  > "$out/scheduler.log" 2>&1 &
pids+=($!)
for k in 1 2; do
  timed "worker$k" $python -m distributed.cli.dask_worker "tcp://127.0.0.1:$port" --nthreads 1 --no-nanny \
    --host 127.0.0.1 --no-dashboard --local-directory "$out" > "$out/worker$k.log" 2>&1 &
  pids+=($!)
done
$python - "$port" <<'PY'
import sys
from distributed import Client
with Client(f"tcp://127.0.0.1:{sys.argv[1]}", timeout=60) as client:
    client.wait_for_workers(2, timeout=60)
PY
echo "velmora-dask..."
timed dask "$build/python/velmora-dask" "$contours" "$out/dask.tif" --scheduler "tcp://127.0.0.1:$port" "$@"
# A clean shutdown lets /usr/bin/time report on the scheduler and workers.
$python -c 'import sys; from distributed import Client; Client(sys.argv[1], timeout=30).shutdown()' \
  "tcp://127.0.0.1:$port" || true
wait
pids=()

$python - "$out/grid.tif" "$out/dask.tif" <<'PY'
import sys
import numpy as np
import rasterio
with rasterio.open(sys.argv[1]) as a, rasterio.open(sys.argv[2]) as b:
    same = a.transform == b.transform and a.crs == b.crs and a.nodata == b.nodata
    for _, window in a.block_windows(1):
        same = same and np.array_equal(a.read(1, window=window), b.read(1, window=window))
print("the two files hold the same grid" if same else "THE FILES DIFFER")
PY
for run in grid dask worker1 worker2 scheduler; do
  echo "$run: wall $(figure "$run" 'Elapsed (wall clock) time (h:mm:ss or m:ss)')," \
       "user $(figure "$run" 'User time (seconds)') s, system $(figure "$run" 'System time (seconds)') s," \
       "peak $(( $(figure "$run" 'Maximum resident set size (kbytes)') / 1024 )) MB"
done
