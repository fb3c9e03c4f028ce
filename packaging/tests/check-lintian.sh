#!/usr/bin/env bash
# Runs lintian on the Debian package and fails on any error it reports.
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
#
# Suppressed, as it cannot apply to a package that cpack builds from the
# source tree: no-changelog. Debian's changelog records the uploads of a
# Debian source package (debian/changelog); a package built locally has
# none, and the project's changes are in its version history.
lintian --fail-on error --display-info --suppress-tags no-changelog "$deb"
echo "lintian: no error in $(basename "$deb")"
