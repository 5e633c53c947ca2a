#!/usr/bin/env python3
"""Reads the shipped Quorvane.ini with Python's own TOML reader, independent of
the plug-in's, and checks every setting is a string equal to the built-in default.
The defaults are taken from the C++ test table so the two cannot drift apart."""
import re
import sys
import tomllib

ini, state_header = sys.argv[1], sys.argv[2]
entry = re.compile(r'\{"(\w+)", "(\w+)", Kind::k\w+, "([^"]*)"\}')
defaults = entry.findall(open(state_header, encoding="utf-8").read())
if len(defaults) != 33:
    sys.exit(f"expected 33 defaults in {state_header}, found {len(defaults)}")

with open(ini, "rb") as f:
    document = tomllib.load(f)

failures = []
found = sum(len(table) for table in document.values() if isinstance(table, dict))
if found != 33 or len(document) != 5:
    failures.append(f"{len(document)} tables and {found} settings, expected 5 and 33")
for category, name, value in defaults:
    got = document.get(category, {}).get(name)
    if not isinstance(got, str) or got != value:
        failures.append(f"{category}.{name} = {got!r}, expected the string {value!r}")
if failures:
    sys.exit("\n".join(failures))
print(f"{ini}: 33 settings, all strings equal to the defaults")
