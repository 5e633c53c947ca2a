#!/bin/sh
# Plays Quorvane.dll end to end under Wine: the stand-in game process
# (harness/) loads the cross-built DLL like the loader and runs every case in a
# child process of its own. Prints one line per case and "P passed, F failed";
# exits 0 only when nothing failed.
#   scripts/e2e.sh [WINDOWS_BUILD_DIR] [harness options...]
# The Wine prefix lives in the build folder, made without Mono or Gecko; no
# display is needed.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build/windows}
[ $# -gt 0 ] && shift
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
WINE=${WINE:-/usr/lib/wine/wine64}
HARNESS="$BUILD/harness/quorvane-harness.exe"
DLL="$BUILD/src/Quorvane.dll"

if [ ! -x "$WINE" ]; then
  echo "e2e: no Wine at $WINE (scripts/setup.sh installs wine64)" >&2
  exit 77
fi
for f in "$HARNESS" "$DLL"; do
  if [ ! -f "$f" ]; then
    echo "e2e: $f is missing (build the windows preset first: make windows)" >&2
    exit 77
  fi
done

export WINEPREFIX="$BUILD/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

# Made once per build folder; the lock keeps a parallel run from racing the set-up.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "e2e: making the Wine prefix $WINEPREFIX" >&2
    "$WINE" wineboot --init >/dev/null 2>&1 || true
  fi
) 9>"$BUILD/wine-prefix.lock"

# Wine takes Windows paths; the whole Unix tree is drive Z:.
winpath() { printf 'Z:%s' "$1"; }

exec "$WINE" "$HARNESS" \
  --dll "$(winpath "$DLL")" \
  --steam "$(winpath "$BUILD/harness/steam_api64.dll")" \
  --scenarios "$(winpath "$ROOT/scenarios")" \
  --must-fail "$(winpath "$ROOT/tests/e2e")" \
  --work "$(winpath "$BUILD/e2e-run")" \
  "$@" 2>"$BUILD/e2e-wine.log"
