#!/usr/bin/env python3
"""Every log line that the troubleshooting guide quotes is one the plug-in can write.

The guide quotes log lines in fenced blocks whose info string is "log" (indented
or not, the indent of the fence taken off each line), one line each, with or without the time, level and source prefix of the log file. A
quoted line holds where it matches, as a whole, one of the product's message
formats: a string literal of src/ (adjacent literals joined, kName and
kPluginName standing for "Quorvane", one format per line of a literal with line
breaks), whose "{}" placeholders stand for any text. The guide may keep a
placeholder as "{}" or show a value in its place. A console command's line
("  ConsoleCommand: " and the command) also needs the command to match one of
the product's formats, and a companion-script call to name a function the
product calls.

    check_log_lines.py SOURCE_ROOT
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from check_box_texts import tokens  # noqa: E402

NAMES = {"kName": "Quorvane", "kPluginName": "Quorvane"}
PREFIX = re.compile(r"^\[[^\]]*\]\[[a-z]+\]\([^()]*\) ")
PLACEHOLDER = re.compile(r"\{[^{}]*\}")
CONSOLE = "  ConsoleCommand: "
SCRIPT_CALL = re.compile(r'^cgf "zzQuorvane\.(\w+)"')


def product_literals(root):
    literals = set()
    for path in sorted(pathlib.Path(root, "src").rglob("*")):
        if path.suffix not in {".cpp", ".h", ".in"}:
            continue
        toks = tokens(path.read_text(encoding="utf-8"))
        i = 0
        while i < len(toks):
            if toks[i][0] != "string":
                i += 1
                continue
            parts = []
            while i < len(toks) and (toks[i][0] == "string" or (toks[i][0] == "name" and toks[i][1] in NAMES)):
                parts.append(toks[i][1] if toks[i][0] == "string" else NAMES[toks[i][1]])
                i += 1
            literals.update("".join(parts).split("\n"))
    return literals


def shape(literal):
    """The regular expression a message made from this format matches; None for a bare placeholder."""
    if not PLACEHOLDER.sub("", literal).strip():
        return None
    pieces = PLACEHOLDER.split(literal.replace("{{", "\0").replace("}}", "\1"))
    pieces = [re.escape(p).replace("\0", r"\{").replace("\1", r"\}") for p in pieces]
    return re.compile("^" + "(.*)".join(pieces) + "$", re.S)


def matching(line, shapes):
    return [literal for literal, pattern in shapes if pattern.match(line)]


def problems_of(line, shapes, literals):
    if not matching(line, shapes):
        return "no message of the plug-in has this form"
    if line.startswith(CONSOLE):
        command = line[len(CONSOLE):]
        if not matching(command, [(l, p) for l, p in shapes if not l.startswith(CONSOLE)]):
            return "no console command of the plug-in has this form"
        call = SCRIPT_CALL.match(command)
        if call and call.group(1) not in literals:
            return f'the plug-in calls no script function "{call.group(1)}"'
    return None


def guide_lines(path):
    text = path.read_text(encoding="utf-8")
    for block in re.finditer(r"^( *)```log\n(.*?)\n\1```$", text, re.S | re.M):
        indent = block.group(1)
        for line in block.group(2).split("\n"):
            yield PREFIX.sub("", line[len(indent):] if line.startswith(indent) else line)


def main(root):
    literals = product_literals(root)
    shapes = [(l, p) for l in sorted(literals) if (p := shape(l)) is not None]
    quoted = list(guide_lines(pathlib.Path(root, "docs", "troubleshooting.md")))
    failed = False
    for line in quoted:
        problem = problems_of(line, shapes, literals)
        if problem:
            print(f"FAIL: docs/troubleshooting.md quotes a log line the plug-in cannot write ({problem}):\n{line!r}")
            failed = True
    if not quoted:
        print("FAIL: docs/troubleshooting.md quotes no log line")
        failed = True
    if failed:
        sys.exit(1)
    print(f"ok: {len(quoted)} quoted log lines, each of a form the plug-in writes")


if __name__ == "__main__":
    main(sys.argv[1])
