#!/bin/sh
# Runs the benchmarks of a release build and prints Google Benchmark's table,
# then one summary line (the last line on standard output) with this run's ratios.
#
# Every benchmark runs REPETITIONS times (default 5), the repetitions of all
# rows interleaved in random order, so a change of load on a shared machine
# falls on every row alike; each figure is the median of its repetitions.
#
# Then the shipped DLL under Wine: the harness of the Windows build folder
# (WINDOWS_BUILD, default build/windows) loads Quorvane.dll from the archive
# (ARCHIVE, default dist/Quorvane.zip) in WINE_RUNS child processes (default 5)
# and compares the best LoadLibrary with the best floor of the same processes.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-build/native-release}"
repetitions="${REPETITIONS:-5}"
windows="${WINDOWS_BUILD:-$ROOT/build/windows}"
archive="${ARCHIVE:-$ROOT/dist/Quorvane.zip}"
wine_runs="${WINE_RUNS:-5}"
WINE=${WINE:-/usr/lib/wine/wine64}
bench="$build/bench/quorvane_bench"
if [ ! -x "$bench" ]; then
  echo "bench: $bench not built (make release)" >&2
  exit 1
fi
json="$(mktemp)"
stage="$(mktemp -d)"
trap 'rm -rf "$json" "$stage"' EXIT
"$bench" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json

wine_ratio=nan
wine_orders=""
harness="$windows/harness/quorvane-harness.exe"
if [ -x "$WINE" ] && [ -f "$harness" ] && [ -f "$archive" ]; then
  unzip -q "$archive" -d "$stage/archive"
  # A prefix of its own: the e2e run's children use the same mapping names.
  export WINEPREFIX="$windows/wine-prefix-bench" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$WINEPREFIX"
  [ -f "$WINEPREFIX/system.reg" ] || "$WINE" wineboot --init >/dev/null 2>&1 || true
  wine_out=$("$WINE" "$harness" --bench "$wine_runs" --dll "Z:$stage/archive/SFSE/Plugins/Quorvane.dll" \
    --work "Z:$stage/game" 2>&1 | tr -d '\r') || true
  printf '%s\n' "$wine_out" | grep -v '^wine_load[a-z_]*/floor=' || true
  wine_ratio=$(printf '%s\n' "$wine_out" | sed -n 's/^wine_load\/floor=//p' | tail -1)
  [ -n "$wine_ratio" ] || wine_ratio=nan
  for order in sorted blocks random; do
    value=$(printf '%s\n' "$wine_out" | sed -n "s/^wine_load_$order\/floor=//p" | tail -1)
    wine_orders="$wine_orders ${value:-nan}"
  done
else
  echo "bench: Wine, $harness or $archive missing: no Wine figure (make bench builds them)" >&2
fi

[ -n "$wine_orders" ] || wine_orders="nan nan nan"
python3 - "$json" "$wine_ratio" $wine_orders <<'PY'
import json, math, sys

medians = {}
heap_peak_kib = math.nan
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run.get("run_type") == "aggregate" and run.get("aggregate_name") == "median":
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
        medians[run["run_name"]] = run["real_time"] * scale
    # The most any load row held, over every repetition.
    if run.get("run_type") == "iteration" and "heap_peak_kib" in run:
        peak = run["heap_peak_kib"]
        heap_peak_kib = peak if math.isnan(heap_peak_kib) else max(heap_peak_kib, peak)

def ns(name):
    # Run names carry their arguments and options, e.g. "BM_Frame_World/100".
    for run_name, time in medians.items():
        parts = run_name.split("/")
        if parts[0] == name.split("/")[0] and all(p in parts[1:] for p in name.split("/")[1:]):
            return time
    return math.nan

def ratio(a, b):
    return a / b if b else math.nan

ours = ns("BM_AddressLibraryLoad_Ours")
floor = ns("BM_AddressLibraryLoad_Floor")
plain = ns("BM_AddressLibraryLoad_Straightforward")
lookup = ns("BM_AddressLibraryLookup")
growth = ratio(ns("BM_Frame_World/1000"), ns("BM_Frame_World/100"))
orders = " ".join(
    f"load_{order}/floor={ratio(ns('BM_AddressLibraryLoad_OursByOrder/' + order), ns('BM_AddressLibraryLoad_FloorByOrder/' + order)):.2f}"
    for order in ("sorted", "blocks", "random"))
wine_orders = " ".join(f"wine_load_{order}/floor={float(value):.2f}"
                       for order, value in zip(("sorted", "blocks", "random"), sys.argv[3:6]))
per_character = " ".join(f"frame_ns_per_character_{n}={ns(f'BM_Frame_World/{n}') / n:.0f}"
                         for n in (100, 1000, 10000))
print(f"summary load/floor={ratio(ours, floor):.2f} straightforward/load={ratio(plain, ours):.1f} "
      f"lookup_ns={lookup:.1f} frame_growth_1000_vs_100={growth:.1f} wine_load/floor={float(sys.argv[2]):.2f} "
      f"{wine_orders} {orders} load_heap_peak_kib={heap_peak_kib:.0f} {per_character}")
PY
