#!/bin/sh
# Runs the benchmarks of a release build and prints Google Benchmark's table,
# then one summary line (the last line on standard output) with this run's ratios.
#
# Every benchmark runs REPETITIONS times (default 5), the repetitions of all
# rows interleaved in random order, so a change of load on a shared machine
# falls on every row alike; each figure is the median of its repetitions.
set -eu
build="${1:-build/native-release}"
repetitions="${REPETITIONS:-5}"
bench="$build/bench/quorvane_bench"
if [ ! -x "$bench" ]; then
  echo "bench: $bench not built (make release)" >&2
  exit 1
fi
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json
python3 - "$json" <<'PY'
import json, math, sys

medians = {}
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run.get("run_type") == "aggregate" and run.get("aggregate_name") == "median":
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
        medians[run["run_name"]] = run["real_time"] * scale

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
print(f"summary load/floor={ratio(ours, floor):.2f} straightforward/load={ratio(plain, ours):.1f} "
      f"lookup_ns={lookup:.1f} frame_growth_1000_vs_100={growth:.1f}")
PY
