#!/bin/sh
# Plays every scenario with two revisions of the tree and compares what they did:
# the runner's transcript (console lines and their effects, PASS or FAIL, exit
# status) and the plug-in's log lines with their time stripped.
#   scripts/compare-transcripts.sh REV_A [REV_B]
# REV_B defaults to HEAD; "." stands for the working tree as it is, uncommitted
# changes included. Each revision is exported (git archive) into its own
# temporary folder and built there (a plain debug build of quorvane-sim), so
# the checkout is not touched. The scenarios are those under scenarios/ in both
# revisions, each played by its own revision's copy; a file in one only is named.
# Log lines are compared with their source file but without its line number
# (LINE_NUMBERS=1 keeps them). The scenario's own steps (transcript lines
# starting ">> ") are left out on both sides, so a revision that only shows
# more of them compares the same; STEPS=1 compares them too. Exits 0 when everything is the same, 1 on any
# difference (the first differences are printed), 2 when a build fails.
# JOBS (default 4) builds in parallel; KEEP=1 keeps the temporary folder.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-4}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/compare-transcripts.sh REV_A [REV_B]   (REV_B: HEAD; \".\": the working tree)" >&2
  exit 2
fi
REV_A=$1
REV_B=${2:-HEAD}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-compare-XXXXXX")
if [ "${KEEP:-}" = 1 ]; then
  echo "compare: working in $WORK" >&2
else
  trap 'rm -rf "$WORK"' EXIT
fi

export_revision() { # revision, folder
  mkdir -p "$2/tree"
  if [ "$1" = "." ]; then
    (cd "$ROOT" && git ls-files -co --exclude-standard -z | tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$2/tree"
  else
    if ! git -C "$ROOT" rev-parse --verify --quiet "$1^{commit}" >/dev/null; then
      echo "compare: no revision $1" >&2
      exit 2
    fi
    git -C "$ROOT" archive "$1" | tar -xf - -C "$2/tree"
  fi
}

build_revision() { # revision, folder
  echo "compare: building $1" >&2
  if ! { cmake -S "$2/tree" -B "$2/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE= &&
         cmake --build "$2/build" -j "$JOBS" --target quorvane-sim; } >"$2/build.log" 2>&1; then
    tail -n 30 "$2/build.log" >&2
    echo "compare: the build of $1 failed (log: $2/build.log)" >&2
    exit 2
  fi
}

# Leaves out the step lines and a frame heading that only steps stood under.
without_steps() {
  if [ "${STEPS:-}" = 1 ]; then
    cat
  else
    awk '/^>> /{next} /^-- frame /{held=$0; next} /^(console: |    )/{if (held != "") print held} {held=""; print}'
  fi
}

# Plays one scenario in the revision's tree; writes NAME.transcript and NAME.log.
play() { # folder, scenario file name
  dir=$1 name=$2
  games="$dir/games/$name"
  mkdir -p "$games" "$dir/out"
  status=0
  (cd "$dir/tree" && QUORVANE_SIM_KEEP="$games" TMPDIR="$games" "$dir/build/sim/quorvane-sim" "scenarios/$name" \
    >"$dir/out/$name.stdout" 2>"$dir/out/$name.stderr") || status=$?
  {
    cat "$dir/out/$name.stdout"
    grep -v ': game folder kept at ' "$dir/out/$name.stderr" || true
    echo "exit status $status"
  } | sed "s|$games/quorvane-sim-[A-Za-z0-9]*|<game folder>|g" | without_steps >"$dir/out/$name.transcript"
  find "$games" -name '*.log' | LC_ALL=C sort | while IFS= read -r log; do
    echo "== ${log#"$games"/quorvane-sim-*/}"
    if [ "${LINE_NUMBERS:-}" = 1 ]; then
      sed 's/^\[[0-9/]* [0-9:.]*\]//' "$log"
    else
      sed 's/^\[[0-9/]* [0-9:.]*\]//; s/^\(\[[a-z]*\]([^:)]*\):[0-9]*)/\1)/' "$log"
    fi
  done | sed "s|$games/quorvane-sim-[A-Za-z0-9]*|<game folder>|g" >"$dir/out/$name.log"
}

for side in a b; do
  if [ "$side" = a ]; then rev=$REV_A; else rev=$REV_B; fi
  export_revision "$rev" "$WORK/$side"
  build_revision "$rev" "$WORK/$side"
done

(cd "$WORK/a/tree/scenarios" && ls -- *.toml) | LC_ALL=C sort >"$WORK/a.list"
(cd "$WORK/b/tree/scenarios" && ls -- *.toml) | LC_ALL=C sort >"$WORK/b.list"
LC_ALL=C comm -23 "$WORK/a.list" "$WORK/b.list" | sed "s/^/compare: only in $REV_A: /" >&2
LC_ALL=C comm -13 "$WORK/a.list" "$WORK/b.list" | sed "s/^/compare: only in $REV_B: /" >&2
LC_ALL=C comm -12 "$WORK/a.list" "$WORK/b.list" >"$WORK/common.list"

same=0 different=0 shown=0
while IFS= read -r name; do
  play "$WORK/a" "$name"
  play "$WORK/b" "$name"
  differs=0
  for kind in transcript log; do
    if ! cmp -s "$WORK/a/out/$name.$kind" "$WORK/b/out/$name.$kind"; then
      differs=1
      echo "DIFFERENT $name ($kind)"
      if [ "$shown" -lt 3 ]; then
        shown=$((shown + 1))
        diff -u --label "$REV_A/$name.$kind" --label "$REV_B/$name.$kind" \
          "$WORK/a/out/$name.$kind" "$WORK/b/out/$name.$kind" | head -n 40 || true
      fi
    fi
  done
  if [ "$differs" -eq 0 ]; then same=$((same + 1)); else different=$((different + 1)); fi
done <"$WORK/common.list"

echo "compare: $same scenarios the same, $different different ($REV_A against $REV_B)"
[ "$different" -eq 0 ] && [ "$same" -gt 0 ]
