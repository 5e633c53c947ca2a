#!/bin/sh
# Builds the mod archive: entries SFSE/Plugins/Quorvane.dll and SFSE/Plugins/Quorvane.ini,
# no Data/ prefix, so it unpacks into a game's Data folder.
set -eu
dll="$1"; ini="$2"; out="$3"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/SFSE/Plugins" "$(dirname "$out")"
cp "$dll" "$stage/SFSE/Plugins/Quorvane.dll"
if [ -f "$ini" ]; then cp "$ini" "$stage/SFSE/Plugins/Quorvane.ini"; fi
out_abs="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
rm -f "$out_abs"
(cd "$stage" && zip -q -X -D -r "$out_abs" SFSE)
echo "wrote $out"
