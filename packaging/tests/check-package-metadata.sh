#!/usr/bin/env bash
# Checks what lintian leaves unchecked in the Debian package's metadata:
# - the changelog is for the package's own version and is signed by its
#   Maintainer, with a date in the RFC 2822 form that dpkg reads, and
#   compressed without a name or time stamp;
# - the copyright file is the source's packaging/copyright, in the
#   machine-readable format with every licence it names written out and
#   every licence written out named, the code under Expat (MIT), the
#   sample's notice kept, and its Expat text word for word the permission
#   notice of LICENSE;
# - write-changelog.cmake dates the changelog from SOURCE_DATE_EPOCH or the
#   release date it is given, never from the clock, and refuses dates that
#   are not dates.
# Usage: check-package-metadata.sh DEB_DIR VERSION
set -euo pipefail
deb_dir=$1
version=$2
packaging=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_dir=$(dirname "$packaging")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

deb=$deb_dir/velmora_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "FAIL: there is no package $deb" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg -x "$deb" "$root"
doc=$root/usr/share/doc/velmora

# The changelog.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
changelog=$doc/changelog.gz
if [ ! -f "$changelog" ]; then
  fail "usr/share/doc/velmora/changelog.gz is missing"
else
  gunzip -c "$changelog" > "$work/changelog"
  # No name or time stamp of its own (gzip -n), so that it is the same in
  # every build; lintian only warns of that.
  gzip_header=$(od -An -tx1 -N8 "$changelog" | tr -d ' \n')
  [ "${gzip_header:6:10}" = 0000000000 ] \
    || fail "changelog.gz keeps a file name or time stamp (gzip header $gzip_header)"
  if ! dpkg-parsechangelog -l "$work/changelog" > /dev/null 2> "$work/parse.err" \
     || [ -s "$work/parse.err" ]; then
    fail "dpkg-parsechangelog finds fault with the changelog: $(cat "$work/parse.err")"
  fi
  entry() { dpkg-parsechangelog -l "$work/changelog" -S "$1"; }
  [ "$(entry Source)" = velmora ] || fail "the changelog is for '$(entry Source)', not velmora"
  [ "$(entry Version)" = "$version" ] \
    || fail "the changelog's entry is for version '$(entry Version)', not $version"
  [ "$(entry Maintainer)" = "$maintainer" ] \
    || fail "the changelog is signed by '$(entry Maintainer)', not the Maintainer '$maintainer'"
  date=$(entry Date)
  if ! seconds=$(date -u -d "$date" +%s 2> /dev/null); then
    fail "the changelog's date '$date' is no date"
  elif [ "$(LC_ALL=C date -u -R -d "@$seconds")" != "$date" ]; then
    fail "the changelog's date '$date' is not in RFC 2822 form, UTC"
  fi
fi

# The copyright file.
copyright=$doc/copyright
if ! cmp -s "$copyright" "$packaging/copyright"; then
  fail "usr/share/doc/velmora/copyright is not packaging/copyright"
fi
head -n 1 "$copyright" \
  | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file does not start with the Format line of the machine-readable format"
# The paragraphs of the machine-readable format, which lintian does not
# check in a binary package: every Files paragraph names its copyright and
# licence, every licence it names has its text, and every licence text is
# named. The code is under Expat (MIT); the sample keeps its notice.
awk 'BEGIN { RS = ""; FS = "\n" }
     function field(name,   i) {
       for (i = 1; i <= NF; i++) if (index($i, name ": ") == 1) return substr($i, length(name) + 3)
       return ""
     }
     function has_text(name,   i) {
       for (i = 1; i <= NF; i++) if (index($i, name ": ") == 1) return i < NF && $(i + 1) ~ /^ /
       return 0
     }
     NR == 1 { next }
     $1 ~ /^Files: / {
       files = substr($1, 8)
       if (field("Copyright") == "") print "the paragraph of " files " has no Copyright"
       licence = field("License")
       if (licence == "") print "the paragraph of " files " has no License"
       else if (!has_text("License")) used[licence] = files
       if (files == "*") code_licence = licence
       next
     }
     $1 ~ /^License: / { if (NF > 1) texts[substr($1, 10)] = 1; else print "License " substr($1, 10) " has no text"; next }
     { print "a paragraph that is neither Files nor License: " $1 }
     END {
       for (name in used) if (!(name in texts)) print "License " name " of " used[name] " has no text"
       for (name in texts) if (!(name in used)) print "no file is under License " name
       if (code_licence != "Expat") print "Files: * is under \"" code_licence "\", not Expat"
     }' "$copyright" > "$work/dep5.faults"
[ ! -s "$work/dep5.faults" ] || fail "the copyright file: $(cat "$work/dep5.faults")"
grep -qF 'Copyright (c) 2012- Matplotlib Development Team; All Rights Reserved.' "$copyright" \
  || fail "the copyright file lost the notice of the sample's source"
grep -qE '^Files: (.* )?samples/jacksboro\.bna( |$)' "$copyright" \
  || fail "the copyright file has no paragraph for samples/jacksboro.bna"

# The text of the stand-alone License: Expat paragraph, its lines unindented
# and its '.' lines empty, against LICENSE from its permission notice on.
awk 'BEGIN { RS = ""; FS = "\n" }
     $1 == "License: Expat" && NF > 1 { for (i = 2; i <= NF; i++) print $i }' "$copyright" \
  | sed -e 's/^ //' -e 's/^\.$//' > "$work/expat"
sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" > "$work/license"
[ -s "$work/expat" ] || fail "the copyright file has no License: Expat paragraph with its text"
[ -s "$work/license" ] || fail "LICENSE holds no permission notice"
diff -u "$work/license" "$work/expat" > "$work/license.diff" \
  || fail "the copyright file's Expat text differs from LICENSE:"$'\n'"$(cat "$work/license.diff")"
grep -qxF 'Copyright (c) 2026 Velmora developers' "$source_dir/LICENSE" \
  || fail "LICENSE lacks the line 'Copyright (c) 2026 Velmora developers'"

# write-changelog.cmake on its own.
write_changelog() {  # RELEASE_DATE OUTPUT [VAR=VALUE...]: the environment for it
  local release_date=$1 output=$2
  shift 2
  env -u SOURCE_DATE_EPOCH "$@" cmake -DTEMPLATE="$packaging/changelog.in" -DOUTPUT="$output" \
    -DVERSION=7.3.1 "-DMAINTAINER=A Tester <tester@example.invalid>" \
    -DRELEASE_DATE="$release_date" -P "$packaging/write-changelog.cmake"
}
signature() { tail -n 1 "$1"; }
expect_signature() {  # FILE DATE
  local wanted=" -- A Tester <tester@example.invalid>  $2"
  [ "$(signature "$1")" = "$wanted" ] || fail "write-changelog.cmake signs '$(signature "$1")', not '$wanted'"
}
for case in '2026-12-15|Tue, 15 Dec 2026 00:00:00 +0000' '2000-02-29|Tue, 29 Feb 2000 00:00:00 +0000' \
            '2100-03-01|Mon, 01 Mar 2100 00:00:00 +0000' '1970-01-01|Thu, 01 Jan 1970 00:00:00 +0000'; do
  release_date=${case%%|*}
  if write_changelog "$release_date" "$work/written" > "$work/cmake.log" 2>&1; then
    expect_signature "$work/written" "${case#*|}"
    head -n 1 "$work/written" | grep -qxF 'velmora (7.3.1) unstable; urgency=medium' \
      || fail "write-changelog.cmake heads its entry '$(head -n 1 "$work/written")'"
  else
    fail "write-changelog.cmake fails on RELEASE_DATE $release_date: $(cat "$work/cmake.log")"
  fi
done
if write_changelog 2001-01-01 "$work/written" SOURCE_DATE_EPOCH=1700000000 > "$work/cmake.log" 2>&1; then
  expect_signature "$work/written" 'Tue, 14 Nov 2023 22:13:20 +0000'
else
  fail "write-changelog.cmake fails with SOURCE_DATE_EPOCH set: $(cat "$work/cmake.log")"
fi
if write_changelog 2026-12-15 "$work/written" SOURCE_DATE_EPOCH= > "$work/cmake.log" 2>&1; then
  expect_signature "$work/written" 'Tue, 15 Dec 2026 00:00:00 +0000'
else
  fail "write-changelog.cmake fails with SOURCE_DATE_EPOCH empty: $(cat "$work/cmake.log")"
fi
for bad in 2026-02-30 2026-13-01 1969-12-31 15.12.2026; do
  if write_changelog "$bad" "$work/refused" > /dev/null 2>&1; then
    fail "write-changelog.cmake takes '$bad' for a release date"
  fi
done
if write_changelog 2026-12-15 "$work/refused" SOURCE_DATE_EPOCH=yesterday > /dev/null 2>&1; then
  fail "write-changelog.cmake takes SOURCE_DATE_EPOCH=yesterday"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package metadata: the changelog is for $version and signed by $maintainer; the copyright file matches LICENSE"
