#!/bin/sh
# Builds the mod archive: entries under SFSE/Plugins, no Data/ prefix, so it unpacks
# into a game's Data folder: Quorvane.dll, Quorvane.ini, and the player's readme
# and the notices of the libraries built into the DLL (Quorvane-readme.txt and
# Quorvane-notices.txt, taken from the folder of the ini).
#   scripts/package.sh DLL INI OUT
# The archive is reproducible: the same inputs give the same bytes, whatever the
# files' own times, modes or the time zone.
set -eu
dll="$1"; ini="$2"; out="$3"
source_dir="$(dirname "$ini")"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/SFSE/Plugins" "$(dirname "$out")"
cp "$dll" "$stage/SFSE/Plugins/Quorvane.dll"
if [ -f "$ini" ]; then cp "$ini" "$stage/SFSE/Plugins/Quorvane.ini"; fi
for text in Quorvane-readme.txt Quorvane-notices.txt; do
  if [ -f "$source_dir/$text" ]; then cp "$source_dir/$text" "$stage/SFSE/Plugins/$text"; fi
done
chmod 644 "$stage"/SFSE/Plugins/*
# Zip keeps local times: one fixed time in one zone, and the entries in one order.
export TZ=UTC
find "$stage" -exec touch -h -d '2000-01-01 00:00:00' {} +
out_abs="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
rm -f "$out_abs"
(cd "$stage" && find SFSE -type f | LC_ALL=C sort | zip -q -X -D "$out_abs" -@)
echo "wrote $out"
