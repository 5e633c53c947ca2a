#!/bin/sh
# Runs the benchmarks of a release build and prints Google Benchmark's table,
# then one summary line (the last line on standard output) with this run's ratios.
set -eu
build="${1:-build/native-release}"
bench="$build/bench/quorvane_bench"
if [ ! -x "$bench" ]; then
  echo "bench: $bench not built (make release)" >&2
  exit 1
fi
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_out="$json" --benchmark_out_format=json
python3 - "$json" <<'PY'
import json, math, sys

runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type", "iteration") == "iteration"}

def ns(prefix):
    for name, run in runs.items():
        if name.split("/")[0] == prefix or name.startswith(prefix + "/"):
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
            return run["real_time"] * scale
    return math.nan

def frame(characters):
    for name, run in runs.items():
        parts = name.split("/")
        if parts[0] == "BM_Frame_World" and len(parts) > 1 and parts[1] == str(characters):
            return run["real_time"]
    return math.nan

ours = ns("BM_AddressLibraryLoad_Ours")
floor = ns("BM_AddressLibraryLoad_Floor")
plain = ns("BM_AddressLibraryLoad_Straightforward")
lookup = ns("BM_AddressLibraryLookup")
growth = frame(1000) / frame(100)
print(f"summary load/floor={ours / floor:.2f} straightforward/load={plain / ours:.1f} "
      f"lookup_ns={lookup:.1f} frame_growth_1000_vs_100={growth:.1f}")
PY
