#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over every source file of src/,
# sim/, bench/ and fuzz/, from the compile database of a native build (default
# build/native-debug, made by `make native`). harness/ is built for Windows only
# and so is not in that database; its portable parts are the sim's. bench/ has a
# .clang-tidy of its own for the two checks its benchmarks break on purpose.
# Exits non-zero on any finding.
#   scripts/tidy.sh [BUILD_DIR]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/native-debug}
if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "tidy: no $BUILD/compile_commands.json (make native first)" >&2
  exit 2
fi
# clang 14 with libstdc++ 12 has no std::source_location; the fuzz build's shim supplies it.
exec run-clang-tidy -p "$BUILD" -j "${JOBS:-4}" -quiet \
  -extra-arg=-include -extra-arg="$ROOT/fuzz/compat/SourceLocation.h" "$ROOT/src/" "$ROOT/sim/" "$ROOT/bench/" \
  "$ROOT/fuzz/"
