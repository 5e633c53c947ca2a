#!/usr/bin/env python3
"""Every message box text of the plug-in is quoted in the troubleshooting guide,
and every text the guide quotes as a box is the plug-in's, exactly.

The guide quotes a box text in a fenced block whose info string is "box".

The product's box texts are found in src/ by one rule: a string literal
(adjacent literals joined, kPluginName standing for "Quorvane") that is
  - the first argument of Fail( or FatalReport(, alone or as the format of
    fmt::format( (the fatal reports at start-up);
  - the format returned by a function whose name ends in "Message";
  - the value of a constant whose name starts with "kMessage";
  - the text handed to CallPrintMessage( or CallDebugMessageBox(, also through
    a local string composed just before the call.
A box text added anywhere in one of these forms is caught.

    check_box_texts.py SOURCE_ROOT
"""
import pathlib
import re
import sys

TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<char>'(?:[^'\\\n]|\\.)*')
  | (?P<name>[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)
  | (?P<number>\d[\w.']*)
  | (?P<punct>\S)
''', re.S | re.X)

ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'"}
KNOWN_NAMES = {"kPluginName": "Quorvane"}


def tokens(text):
    out = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind == "comment":
            continue
        value = m.group(kind)
        if kind == "string":
            value = re.sub(r"\\(.)", lambda e: ESCAPES.get(e.group(1), e.group(1)), value[1:-1])
        out.append((kind, value))
    return out


def text_at(toks, i):
    """The text an expression starting at toks[i] composes from literals, or None."""
    if i + 1 < len(toks) and toks[i] == ("name", "fmt::format") and toks[i + 1] == ("punct", "("):
        i += 2
    if i + 1 < len(toks) and toks[i] == ("name", "std::string") and toks[i + 1] == ("punct", "("):
        i += 2
    parts, any_literal = [], False
    while i < len(toks):
        kind, value = toks[i]
        if kind == "string":
            parts.append(value)
            any_literal = True
        elif kind == "name" and value in KNOWN_NAMES:
            parts.append(KNOWN_NAMES[value])
        elif (kind, value) in {("punct", "+"), ("punct", ")")} and any_literal:
            pass
        else:
            break
        i += 1
    return "".join(parts) if any_literal else None


def product_texts(root):
    found = {}
    for path in sorted(pathlib.Path(root, "src").rglob("*.cpp")):
        toks = tokens(path.read_text(encoding="utf-8"))
        locals_ = {}
        for i, (kind, value) in enumerate(toks):
            if kind != "name" or i + 1 >= len(toks):
                continue
            nxt = toks[i + 1]
            text = None
            if value in {"Fail", "host::FatalReport", "FatalReport", "CallPrintMessage", "CallDebugMessageBox"} \
                    and nxt == ("punct", "("):
                text = text_at(toks, i + 2)
                if text is None and i + 2 < len(toks) and toks[i + 2][1] in locals_:
                    text = locals_[toks[i + 2][1]]
            elif value.endswith("Message") and nxt == ("punct", "("):
                # A definition: its body returns the text.
                depth, j = 0, i + 1
                while j < len(toks) and not (toks[j] == ("punct", "{") and depth == 0):
                    depth += {"(": 1, ")": -1}.get(toks[j][1], 0) if toks[j][0] == "punct" else 0
                    j += 1
                if j + 1 < len(toks) and toks[j] == ("punct", "{") and toks[j + 1] == ("name", "return"):
                    text = text_at(toks, j + 2)
            elif nxt == ("punct", "=") and (value.startswith("kMessage") or toks[i - 1] == ("name", "std::string")):
                composed = text_at(toks, i + 2)
                if composed is not None and value.startswith("kMessage"):
                    text = composed
                elif composed is not None:
                    locals_[value] = composed
            if text is not None:
                found.setdefault(text, f"{path.relative_to(root)}")
    return found


def guide_texts(path):
    text = path.read_text(encoding="utf-8")
    return [m.group(1) for m in re.finditer(r"^```box\n(.*?)\n```$", text, re.S | re.M)]


def main(root):
    product = product_texts(root)
    guide = guide_texts(pathlib.Path(root, "docs", "troubleshooting.md"))
    failed = False
    for text, where in product.items():
        if text not in guide:
            print(f"FAIL: the box text of {where} is not quoted in docs/troubleshooting.md:\n{text!r}")
            failed = True
    for text in guide:
        if text not in product:
            print(f"FAIL: docs/troubleshooting.md quotes a box text the plug-in does not show:\n{text!r}")
            failed = True
    if failed:
        sys.exit(1)
    print(f"ok: {len(product)} box texts, each quoted in the guide and nothing else quoted as one")


if __name__ == "__main__":
    main(sys.argv[1])
