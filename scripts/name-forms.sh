#!/bin/sh
# Forms by name in scenario files. The console and log texts of a scenario may
# write a form as {Guard} (0x100001) or {Guard:dec} (1048577); quorvane-sim
# --name-forms writes a file's literal form IDs that way and --expand writes
# them out again.
#   scripts/name-forms.sh rewrite [FILE...]
#       rewrites each file in place (default: every file in scenarios/, tests/e2e/
#       and tests/runner/), each only after its expansion was found to equal its
#       old bytes; a file the reader cannot parse is left as it is.
#   scripts/name-forms.sh check REV [FILE...]
#       shows, for every such file that differs from REV, that its expansion
#       equals REV's file byte for byte. Exits 1 on any file that does not.
# SIM names the simulator (default: the native debug build's).
set -eu
cd "$(dirname "$0")/.."
SIM=${SIM:-build/native-debug/sim/quorvane-sim}
if [ ! -x "$SIM" ]; then
  echo "name-forms: no simulator at $SIM (make native)" >&2
  exit 2
fi
mode=${1:-}
[ $# -gt 0 ] && shift
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-name-forms-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

files() {
  if [ $# -gt 0 ]; then printf '%s\n' "$@"; else ls scenarios/*.toml tests/e2e/*.toml tests/runner/*.toml; fi
}

case "$mode" in
rewrite)
  changed=0
  for file in $(files "$@"); do
    if ! "$SIM" --name-forms "$file" >"$tmp/named" 2>"$tmp/error"; then
      echo "name-forms: left as it is: $(cat "$tmp/error")"
      continue
    fi
    cmp -s "$tmp/named" "$file" && continue
    # A file that already names forms is not rewritten again (its braces would be doubled).
    if ! "$SIM" --expand "$file" >"$tmp/expanded" 2>/dev/null || ! cmp -s "$tmp/expanded" "$file"; then
      echo "name-forms: $file already names forms; left as it is"
      continue
    fi
    if ! "$SIM" --expand "$tmp/named" >"$tmp/expanded" || ! cmp -s "$tmp/expanded" "$file"; then
      echo "name-forms: $file would not expand back to its bytes; left as it is" >&2
      exit 1
    fi
    cp "$tmp/named" "$file"
    changed=$((changed + 1))
  done
  echo "name-forms: $changed files rewritten"
  ;;
check)
  rev=${1:?usage: scripts/name-forms.sh check REV [FILE...]}
  shift
  same=0 different=0
  for file in $(files "$@"); do
    git show "$rev:$file" >"$tmp/old" 2>/dev/null || continue
    cmp -s "$tmp/old" "$file" && continue
    if "$SIM" --expand "$file" >"$tmp/expanded" && cmp -s "$tmp/expanded" "$tmp/old"; then
      echo "same bytes: $file"
      same=$((same + 1))
    else
      echo "DIFFERENT: $file expands to other bytes than $rev's"
      diff "$tmp/old" "$tmp/expanded" | head -n 10 || true
      different=$((different + 1))
    fi
  done
  echo "name-forms: $same files expand to $rev's bytes, $different do not"
  [ "$different" -eq 0 ]
  ;;
*)
  echo "usage: scripts/name-forms.sh rewrite [FILE...] | check REV [FILE...]" >&2
  exit 2
  ;;
esac
