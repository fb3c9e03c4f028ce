#!/usr/bin/env bash
# Checks the manual pages as the build made them: groff (all warnings on)
# and man render them without a single warning, within 80 columns, with the
# version of the build in their footer; velmora-grid(1) describes every
# option and every exit status that velmora-grid --help lists, and
# velmora-dask(1), when it is among the pages, every option that
# velmora-dask --help lists (VELMORA_DASK in the environment names the
# script, PYTHONPATH the folder of its module).
# Usage: check-manual-pages.sh VELMORA_GRID VERSION PAGE...
set -euo pipefail
grid=$1
version=$2
shift 2

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for page in "$@"; do
  name=$(basename "$page")
  if [ ! -s "$page" ]; then
    fail "$page is missing or empty"
    continue
  fi
  if ! groff -ww -z -man "$page" 2> "$work/groff.err" || [ -s "$work/groff.err" ]; then
    fail "groff -ww on $name: $(cat "$work/groff.err")"
  fi
  text=$work/$name.txt
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" > "$text" 2> "$work/man.err" \
     || [ -s "$work/man.err" ]; then
    fail "man --warnings on $name: $(cat "$work/man.err")"
  fi
  for heading in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -q "^$heading\$" "$text" || fail "$name has no $heading section"
  done
  grep -q "^Velmora $version " "$text" || fail "$name does not name version $version in its footer"
  long=$(awk 'length > 80' "$text")
  [ -z "$long" ] || fail "$name has lines wider than 80 columns: $long"
done

# Every option that a program's help names has an entry in its page.
# Usage: check_options NAME HELP PAGE_TEXT
check_options() {
  local name=$1 help=$2 page_text=$3 options option
  options=$(grep -o -- '--[a-z][a-z-]*' <<< "$help" | sort -u)
  [ -n "$options" ] || fail "$name --help lists no option"
  for option in $options; do
    grep -q -E -e "^       (-[a-z_]+, )?$option([^a-z-]|\$)" "$page_text" \
      || fail "$name(1) has no entry for $option"
  done
}

# velmora-grid(1) against the program's own help.
page_text=$work/velmora-grid.1.txt
if [ -s "$page_text" ]; then
  help=$("$grid" --help)
  check_options velmora-grid "$help" "$page_text"
  statuses=$(sed -n 's/^  \([0-9]\)  .*/\1/p' <<< "$help")
  [ -n "$statuses" ] || fail "velmora-grid --help lists no exit status"
  exit_section=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' "$page_text")
  for status in $statuses; do
    grep -q -E "^       $status +[A-Z]" <<< "$exit_section" \
      || fail "velmora-grid(1) does not explain exit status $status"
  done
else
  fail "velmora-grid.1 was not among the pages"
fi

# velmora-dask(1) against the script's own help.
page_text=$work/velmora-dask.1.txt
if [ -s "$page_text" ]; then
  if [ -z "${VELMORA_DASK:-}" ]; then
    fail "velmora-dask.1 is among the pages, but VELMORA_DASK names no script to compare it with"
  elif help=$("$VELMORA_DASK" --help 2> "$work/dask.err"); then
    check_options velmora-dask "$help" "$page_text"
  else
    fail "velmora-dask --help fails: $(cat "$work/dask.err")"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "manual pages: $# pages render without warnings and cover every option and exit status"
