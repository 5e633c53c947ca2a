#!/usr/bin/env python3
"""The companion data file's contract (docs/data-file.md) against the plug-in's tables, both ways.

The plug-in's side, read from the sources:
  - keywords: every constant of namespace keyword in src/vocabulary/EditorIDs.h;
  - records: every constant of namespace dummy there, and the data file's marker there (kDataFileMarker);
  - script functions: the name every command function of src/Utility/ConsoleCommands.cpp
    formats into a script call, and the game's debug.messagebox.
  - game forms by form ID: the human race and the Theft skill of src/host/GameTypes.h (one way).
The doc's side: the first cell of every row of the tables under the headings
"Records", "Keywords" and "Script functions", a name between backticks.
Each name must be on both sides, spelt the same.

    check_data_file.py SOURCE_ROOT
"""
import pathlib
import re
import sys


def namespace_constants(text, namespace):
    block = re.search(r'namespace %s \{(.*?)\n\} // namespace %s' % (namespace, namespace), text, re.S)
    return set(re.findall(r'constexpr std::string_view \w+ = "([^"]+)"', block.group(1)))


def code_names(root):
    ids = (root / 'src/vocabulary/EditorIDs.h').read_text()
    marker = re.findall(r'kDataFileMarker = "([^"]+)"', ids)
    commands = (root / 'src/Utility/ConsoleCommands.cpp').read_text()
    functions = set(re.findall(r'RunFormatted\(kScriptCall\w+,\s*"(\w+)"', commands))
    functions |= set(re.findall(r'cgf \\"(debug\.\w+)\\"', commands))
    return {
        'Keywords': namespace_constants(ids, 'keyword'),
        'Records': namespace_constants(ids, 'dummy') | set(marker),
        'Script functions': functions,
    }


def doc_names(text):
    names, section = {}, None
    for line in text.splitlines():
        heading = re.match(r'## (.+)', line)
        if heading:
            section = heading.group(1).strip()
            continue
        row = re.match(r'\| `([^`]+)` \|', line)
        if section and row:
            names.setdefault(section, []).append(row.group(1))
    return names


def main():
    root = pathlib.Path(sys.argv[1])
    code = code_names(root)
    doc = doc_names((root / 'docs/data-file.md').read_text())
    failures = []
    for section, names in code.items():
        if len(names) < 5:
            failures.append(f'the plug-in\'s {section.lower()} were not found in the sources ({sorted(names)})')
        listed = doc.get(section, [])
        for name in sorted(names - set(listed)):
            failures.append(f'{section}: the plug-in uses {name}, docs/data-file.md does not list it')
        for name in sorted(set(listed) - names):
            failures.append(f'{section}: docs/data-file.md lists {name}, which the plug-in does not use')
        for name in sorted({n for n in listed if listed.count(n) > 1}):
            failures.append(f'{section}: docs/data-file.md lists {name} twice')
    # The game's forms the plug-in names by form ID.
    game_types = (root / 'src/host/GameTypes.h').read_text()
    listed_ids = {int(i, 16) for i in doc.get('Game forms the plug-in uses by form ID', [])}
    for constant in ('kHumanRaceFormID', 'kTheftRankFormID'):
        found = re.search(r'%s = (0x[0-9A-Fa-f]+);' % constant, game_types)
        if not found or int(found.group(1), 16) not in listed_ids:
            failures.append(f'Game forms: docs/data-file.md does not list {constant} of src/host/GameTypes.h')
    for failure in failures:
        print('FAIL ' + failure)
    if failures:
        return 1
    print('ok: ' + ', '.join(f'{len(names)} {section.lower()}' for section, names in code.items()))
    return 0


if __name__ == '__main__':
    sys.exit(main())
