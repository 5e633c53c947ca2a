#!/bin/sh
# The game's loader refuses a plug-in that needs DLLs the game does not ship
# (libstdc++-6.dll, libwinpthread-1.dll, ...), and looks the plug-in up by two
# undecorated exports. Checks both on the cross-built DLL, and that the DLL
# does not name the folder it was built in (the fatal report's source paths are
# relative, whatever the checkout).
set -eu
dll="$1"
root="${2:-}"
if [ ! -f "$dll" ]; then
  echo "missing: $dll is not built (make windows)"
  exit 1
fi
dump="$(x86_64-w64-mingw32-objdump -p "$dll")"

imports="$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
allowed="kernel32.dll user32.dll shell32.dll ole32.dll version.dll msvcrt.dll advapi32.dll ucrtbase.dll"
status=0
for name in $imports; do
  case " $allowed " in
    *" $name "*) ;;
    *) case "$name" in
         api-ms-win-*) ;;
         *) echo "not a Windows system DLL: $name"; status=1 ;;
       esac ;;
  esac
done

exports="$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)"
expected="$(printf 'SFSEPlugin_Load\nSFSEPlugin_Version\n')"
if [ "$exports" != "$expected" ]; then
  echo "exports are not exactly SFSEPlugin_Load and SFSEPlugin_Version:"
  printf '%s\n' "$exports"
  status=1
fi
if [ -n "$root" ] && grep -q -F -a "$root" "$dll"; then
  echo "the DLL holds the project's absolute path $root:"
  tr -c '[:print:]' '\n' <"$dll" | grep -F "$root" | sort -u | head -5
  status=1
fi
[ "$status" -eq 0 ] && echo "imports: $(echo $imports); exports: $(echo $exports)"
exit "$status"
