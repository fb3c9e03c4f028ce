#!/usr/bin/env bash
# Builds the Debian package with cpack into DIR, which is emptied first so
# that the checks after it never see a package of an earlier build.
# Usage: build-package.sh CPACK CPACK_CONFIG DIR
set -euo pipefail
cpack=$1
config=$2
dir=$3

rm -rf "$dir"
mkdir -p "$dir"
"$cpack" --config "$config" -G DEB -B "$dir"
