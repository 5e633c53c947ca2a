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

play() { # harness, dll, work folder, options...
  harness=$1 dll=$2 work=$3
  shift 3
  "$WINE" "$harness" \
    --dll "$(winpath "$dll")" \
    --steam "$(winpath "$(dirname "$harness")/steam_api64.dll")" \
    --scenarios "$(winpath "$ROOT/scenarios")" \
    --must-fail "$(winpath "$ROOT/tests/e2e")" \
    --work "$(winpath "$work")" \
    "$@" 2>>"$BUILD/e2e-wine.log"
}
: >"$BUILD/e2e-wine.log"
status=0
main=$(play "$HARNESS" "$DLL" "$BUILD/e2e-run" "$@") || status=1
main=$(printf '%s\n' "$main" | tr -d '\r')

# The start-up cases once more with the game installed in a folder outside the
# ANSI code page: the plug-in finds its executable by that folder's path.
# Skipped when options pick cases.
elsewhere=""
if [ $# -eq 0 ]; then
  install="$BUILD/e2e-install/Игры 日本"
  rm -rf "$BUILD/e2e-install"
  mkdir -p "$install/harness" "$install/src"
  cp "$HARNESS" "$BUILD/harness/steam_api64.dll" "$install/harness/"
  cp "$DLL" "$install/src/"
  elsewhere=$(play "$install/harness/quorvane-harness.exe" "$install/src/Quorvane.dll" "$install/e2e-run" \
    --only "start-up" | tr -d '\r' | sed -n 's/^\(ok\|FAIL\): /\1: game in a non-ANSI folder: /p') || status=1
fi

printf '%s\n' "$main" | grep -E '^(ok|FAIL): ' || true
[ -n "$elsewhere" ] && printf '%s\n' "$elsewhere"
passed=$(printf '%s\n%s\n' "$main" "$elsewhere" | grep -c '^ok: ' || true)
failed=$(printf '%s\n%s\n' "$main" "$elsewhere" | grep -c '^FAIL: ' || true)
# A harness that ended without its own summary or cases (a crash) is a failure too.
[ $# -eq 0 ] && [ -z "$elsewhere" ] && failed=$((failed + 1))
printf '%s\n' "$main" | grep -qE '^[0-9]+ passed, [0-9]+ failed$' || { status=1; failed=$((failed + 1)); }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && exit "$status"
exit 1
