#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test suite
# (GUI tests under Xvfb). With --sanitize the build and the tests run
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  # Benchmarks under the sanitizers would measure nothing useful.
  cmake_args+=(-DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF)
fi

step() { echo "==> $*"; }
step "Checking the Debian packages Velmora needs..."
tools/install-deps.sh
step "Configuring the build in $build_dir/..."
cmake -S . -B "$build_dir" "${cmake_args[@]}" --log-level=WARNING
step "Building the programs, the tests and the package files (the first time takes several minutes)..."
cmake --build "$build_dir" -j "$(nproc)"
step "Testing: every suite, the manual pages and the Debian package..."
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
