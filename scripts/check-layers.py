#!/usr/bin/env python3
"""Checks that the includes of src/ follow the layer order.

    scripts/check-layers.py [SRC_DIR]     (default: the tree's src/)

Arrows point down only:
    main -> schedule -> pickpocket -> tracking -> equipment -> vocabulary, config
         -> Utility -> host -> platform
A file may include its own folder and any folder below it, never one above and
never a peer on its own level. Only platform (and main, for the DLL's entry
point) includes operating-system headers; a route (pickpocket, tracking,
equipment) never includes a platform header; nothing in src/ includes a header
from outside src/ (the simulated game, the tests). Prints one line per broken
rule and exits 1, or a one-line summary and exits 0.
"""

import os
import re
import sys

LEVELS = [
    ["main"],
    ["schedule"],
    ["pickpocket"],
    ["tracking"],
    ["equipment"],
    ["vocabulary", "config"],
    ["Utility"],
    ["host"],
    ["platform"],
]
RANK = {folder: level for level, folders in enumerate(LEVELS) for folder in folders}
ORDER = " -> ".join(", ".join(folders) for folders in LEVELS)
ROUTES = {"pickpocket", "tracking", "equipment"}

WINDOWS_HEADERS = {
    "windows.h", "winver.h", "winbase.h", "winuser.h", "winnt.h", "windef.h", "knownfolders.h",
    "shlobj.h", "shellapi.h", "objbase.h", "combaseapi.h", "processthreadsapi.h", "libloaderapi.h",
    "memoryapi.h", "synchapi.h", "tlhelp32.h", "psapi.h", "io.h", "direct.h",
}
POSIX_HEADERS = {
    "unistd.h", "dlfcn.h", "fcntl.h", "link.h", "pthread.h", "signal.h", "spawn.h", "elf.h",
    "dirent.h", "poll.h", "semaphore.h",
}
# Where the design lets operating-system headers in: the platform layer, and the
# DLL's own entry point in main.
WINDOWS_ALLOWED = {"platform", "main"}
POSIX_ALLOWED = {"platform"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl", ".rc", ".h.in", ".rc.in")


def is_os_header(name, headers):
    return name in headers or (headers is POSIX_HEADERS and name.startswith("sys/"))


def exists(path):
    """A generated header counts by its template beside the sources."""
    return os.path.isfile(path) or os.path.isfile(path + ".in")


def check_file(src, path, outside_headers):
    rel = os.path.relpath(path, src).replace(os.sep, "/")
    layer = rel.split("/", 1)[0]
    if "/" not in rel or layer not in RANK:
        return [f"{rel}: not in a layer folder of src/ ({ORDER})"]
    problems = []
    with open(path, encoding="utf-8", errors="replace") as handle:
        for number, line in enumerate(handle, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2).strip()
            where = f"{rel}:{number}"
            if not quoted:
                if is_os_header(name, WINDOWS_HEADERS) and layer not in WINDOWS_ALLOWED:
                    problems.append(f"{where}: {layer} includes <{name}>: only platform and main see Windows")
                elif is_os_header(name, POSIX_HEADERS) and layer not in POSIX_ALLOWED:
                    problems.append(f"{where}: {layer} includes <{name}>: only platform sees the operating system")
                elif name in outside_headers:
                    problems.append(f"{where}: {layer} includes <{name}> from outside src/")
                continue
            target = name.split("/", 1)[0] if "/" in name else None
            if target is None or not exists(os.path.join(src, name)):
                if exists(os.path.join(os.path.dirname(path), name)):
                    target = layer
                else:
                    problems.append(f"{where}: {layer} includes \"{name}\", which is not a header of src/")
                    continue
            if target not in RANK:
                problems.append(f"{where}: {layer} includes \"{name}\" from {target}, which is not a layer")
            elif target == layer:
                continue
            elif RANK[target] < RANK[layer]:
                problems.append(f"{where}: {layer} includes \"{name}\": {target} is above {layer} ({ORDER})")
            elif RANK[target] == RANK[layer]:
                problems.append(f"{where}: {layer} includes \"{name}\": {target} is its peer, not below it")
            elif layer in ROUTES and target == "platform":
                problems.append(f"{where}: route {layer} includes \"{name}\": routes call services, not the platform")
    return problems


def headers_outside(src):
    """Header names of the folders beside src/ that src/ must never reach."""
    names = set()
    root = os.path.dirname(os.path.abspath(src))
    for folder in ("sim", "tests", "harness"):
        base = os.path.join(root, folder)
        for directory, _, files in os.walk(base):
            for file in files:
                if file.endswith((".h", ".hpp")):
                    names.add(os.path.relpath(os.path.join(directory, file), base).replace(os.sep, "/"))
    return names


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    if not os.path.isdir(src):
        print(f"layers: no folder {src}", file=sys.stderr)
        return 2
    outside = headers_outside(src)
    problems, files = [], 0
    for directory, _, names in sorted(os.walk(src)):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                files += 1
                problems += check_file(src, os.path.join(directory, name), outside)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layers: {len(problems)} include(s) against the order in {files} files")
        return 1
    if files == 0:
        print(f"layers: no source files under {src}", file=sys.stderr)
        return 2
    print(f"layers: {files} files, every include follows {ORDER}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
