#!/bin/sh
# Runs every libFuzzer target for FUZZ_SECONDS (default 60) each, starting from
# the seed corpus in fuzz/corpus/<target>. New interesting inputs collect in
# build/fuzz/corpus/<target>; a crash, a sanitizer report or a broken invariant
# leaves its input in build/fuzz/findings/<target>/ (emptied at the start of
# each run). Copy a finding into fuzz/corpus/<target>/ once it is fixed: make
# test replays that folder.
# Exits 1 when any target found something.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds="${FUZZ_SECONDS:-60}"
jobs="${JOBS:-8}"
build="$root/build/fuzz"
targets="settings_file setting_value address_library console_lines scenario_file"

# clang 14 with libstdc++ 12 has no std::source_location; the shim supplies it.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link -include $root/fuzz/compat/SourceLocation.h" \
    -DQUORVANE_SANITIZE=address,undefined -DQUORVANE_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

# The settings target works in a private folder under TMPDIR; libFuzzer may end
# without running exit handlers, so those folders are kept here and cleared.
export TMPDIR="$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

found=0
summary=""
for target in $targets; do
    work="$build/corpus/$target"
    findings="$build/findings/$target"
    log="$build/$target.log"
    rm -rf "$findings"
    mkdir -p "$work" "$findings"
    echo "fuzz: $target for ${seconds}s"
    # The settings file is read on a stack of its own; everything else of a load
    # runs on the caller's, here held to 1 MiB (a Windows thread's default) so
    # that 64 KB inputs show any other recursion that would outgrow a game thread.
    limits=""
    if [ "$target" = settings_file ]; then
        limits="-max_len=65536"
    fi
    status=0
    (
        if [ "$target" = settings_file ]; then ulimit -s 1024; fi
        exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 $limits \
            -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus/$target"
    ) >"$log" 2>&1 || status=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    count="$(find "$findings" -type f | wc -l)"
    summary="$summary$(printf '%-16s %10s executions, %s findings' "$target" "${runs:-?}" "$count")
"
    if [ "$status" -ne 0 ] || [ "$count" -ne 0 ]; then
        found=1
        grep -a -m 5 -E "invariant broken|ERROR|runtime error|Assertion" "$log" || true
        echo "fuzz: $target: see $log and $findings"
    fi
done
printf '\n%s' "$summary"
exit "$found"
