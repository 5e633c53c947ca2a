#!/bin/sh
# Checks every C++ file of the tree against .clang-format without changing any:
# prints each file that differs and exits 1 if there is one.
#   scripts/check-format.sh [FILE...]      (default: every tracked .h/.hpp/.cpp)
# To apply the style to a file: clang-format -i FILE
set -eu
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$FORMAT" >/dev/null 2>&1; then
  echo "check-format: no $FORMAT (scripts/setup.sh installs clang-format)" >&2
  exit 2
fi

if [ $# -eq 0 ]; then
  set -- $(git ls-files '*.h' '*.hpp' '*.cpp' 2>/dev/null || find src sim harness tests bench fuzz -name '*.h' -o -name '*.hpp' -o -name '*.cpp')
fi

total=0 differ=0
for file in "$@"; do
  total=$((total + 1))
  if ! "$FORMAT" --dry-run -Werror --style=file "$file" >/dev/null 2>&1; then
    echo "not formatted: $file"
    differ=$((differ + 1))
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "check-format: $differ of $total files differ from .clang-format"
  exit 1
fi
echo "check-format: $total files follow .clang-format"
