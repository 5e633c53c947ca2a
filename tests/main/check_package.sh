#!/bin/sh
# The mod archive unpacks into a game's Data folder: its entries are exactly the
# plug-in files under SFSE/Plugins (the DLL, the settings file, the player's
# readme and the libraries' notices), with no Data/ prefix and no folder entries,
# each as it stands in the tree. Packed again from copies with other times and
# modes, it is the same archive, byte for byte.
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
expected="SFSE/Plugins/Quorvane-notices.txt SFSE/Plugins/Quorvane-readme.txt SFSE/Plugins/Quorvane.dll SFSE/Plugins/Quorvane.ini "
if [ "$entries" != "$expected" ]; then
  echo "archive entries: $entries"
  echo "expected:        $expected"
  exit 1
fi
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$work/Quorvane.zip")
for name in Quorvane.ini Quorvane-readme.txt Quorvane-notices.txt; do
  if ! cmp -s "$work/unpacked/SFSE/Plugins/$name" "$root/package/$name"; then
    echo "SFSE/Plugins/$name differs from package/$name"
    exit 1
  fi
done
if ! cmp -s "$work/unpacked/SFSE/Plugins/Quorvane.dll" "$dll"; then
  echo "SFSE/Plugins/Quorvane.dll differs from $dll"
  exit 1
fi

mkdir "$work/copies"
for name in Quorvane.ini Quorvane-readme.txt Quorvane-notices.txt; do
  cp "$root/package/$name" "$work/copies/$name"
done
cp "$dll" "$work/copies/Quorvane.dll"
chmod 600 "$work/copies/"*
touch -d '2031-07-15 13:14:15' "$work/copies/"*
TZ=Pacific/Kiritimati "$root/scripts/package.sh" "$work/copies/Quorvane.dll" "$work/copies/Quorvane.ini" \
  "$work/again.zip" >/dev/null
if ! cmp -s "$work/Quorvane.zip" "$work/again.zip"; then
  echo "packing again from copies with other times and modes gave another archive"
  exit 1
fi
echo "entries: $entries"
