#!/usr/bin/env bash
# Runs lintian on the Debian package, with no tag suppressed, and fails on
# any error it reports, and on any tag at all, down to the informational
# and pedantic ones, about the changelog, the copyright file or a static
# library: the first two are written for the package, and the packaging
# strips static libraries as Debian does. Then check-package-metadata.sh
# checks what lintian leaves out of the changelog and the copyright file.
# Usage: check-lintian.sh DEB_DIR VERSION
set -euo pipefail
deb_dir=$1
version=$2
deb=$deb_dir/velmora_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "FAIL: there is no package $deb" >&2
  exit 1
fi

# lintian's exit status says whether it found tags at the level given to
# --fail-on; every tag it reports is printed for the log.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
lintian --fail-on error --display-info --pedantic "$deb" > "$report" || status=$?
cat "$report"
if [ "$status" -ne 0 ]; then
  echo "FAIL: lintian finds errors in $(basename "$deb") (exit status $status)" >&2
  exit 1
fi
# A tag line reads "W: velmora: tag-name [details]".
if grep -E '^[A-Z]: velmora[^:]*: [a-z0-9-]*(changelog|copyright|dep5|static)' "$report" >&2; then
  echo "FAIL: lintian finds fault with the changelog, the copyright file or a static library" >&2
  exit 1
fi
echo "lintian: no error in $(basename "$deb"), and nothing about its changelog, copyright file or static libraries"

bash "$(dirname "${BASH_SOURCE[0]}")/check-package-metadata.sh" "$deb_dir" "$version"
