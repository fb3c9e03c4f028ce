#!/usr/bin/env bash
# Checks a desktop entry with desktop-file-validate: no error and no
# warning (hints are allowed: listing both Science and Education as main
# categories is one), and that it starts velmora with its icon from the
# science and geography menus.
# Usage: check-desktop-entry.sh FILE.desktop
set -euo pipefail
entry=$1

if ! report=$(desktop-file-validate "$entry" 2>&1); then
  echo "FAIL: desktop-file-validate rejects $entry:" >&2
  echo "$report" >&2
  exit 1
fi
if grep -E ': (error|warning): ' <<< "$report" >&2; then
  echo "FAIL: desktop-file-validate finds fault with $entry" >&2
  exit 1
fi
for line in 'Type=Application' 'Exec=velmora' 'Icon=velmora' 'Terminal=false' \
            'Categories=Science;Geography;Education;'; do
  if ! grep -qxF "$line" "$entry"; then
    echo "FAIL: $entry lacks the line $line" >&2
    exit 1
  fi
done
echo "desktop entry: $entry is valid"
