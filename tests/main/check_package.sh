#!/bin/sh
# The mod archive unpacks into a game's Data folder: its entries are exactly the
# plug-in files under SFSE/Plugins, with no Data/ prefix and no folder entries.
set -eu
root="$1"; dll="$2"
if [ ! -f "$dll" ]; then
  echo "missing: $dll is not built (make windows)"
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/scripts/package.sh" "$dll" "$root/package/Quorvane.ini" "$work/Quorvane.zip" >/dev/null
entries="$(unzip -Z1 "$work/Quorvane.zip" | sort | tr '\n' ' ')"
expected="SFSE/Plugins/Quorvane.dll "
if [ -f "$root/package/Quorvane.ini" ]; then expected="${expected}SFSE/Plugins/Quorvane.ini "; fi
if [ "$entries" != "$expected" ]; then
  echo "archive entries: $entries"
  echo "expected:        $expected"
  exit 1
fi
echo "entries: $entries"
