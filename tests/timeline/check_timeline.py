#!/usr/bin/env python3
"""Plays a scenario with --timeline and checks the picture against the run.

The transcript (standard output) gives every console line, every change and
every scenario step (">> " lines) with its frame: from it follow the marks
each lane must carry (check requests and their answers among them), the stage
each followed body must show at the frames its stage keyword or its script
checks were asked, the keys held and the menus open over the passes. The
scenario file gives the loading screens and the start-up.

    check_timeline.py SIM SCENARIO OUT.svg
    check_timeline.py --soak SIM FRAMES OUT.svg
"""
import re
import subprocess
import sys
import tomllib
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
PLAYER = 0x14


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def parse_transcript(text):
    """(frame, console line) in the order issued, (frame, change) and (frame, step)."""
    frame, lines, changes, steps = 0, [], [], []
    for line in text.splitlines():
        if line.startswith("-- frame "):
            frame = int(line[len("-- frame "):])
        elif line.startswith("console: "):
            lines.append((frame, line[len("console: "):]))
        elif line.startswith("    "):
            changes.append((frame, line.strip()))
        elif line.startswith(">> "):
            steps.append((frame, line[len(">> "):]))
    return lines, changes, steps


SCRIPT = re.compile(r'^cgf "zzQuorvane\.(\w+)" "?(\d+)"?')
REF = re.compile(r"^0x([0-9a-f]+)\.(\w+)(?: (0x[0-9a-f]+))?")


ANSWER = re.compile(r"^\+ keyword (QVCandidateCheckReady|QVCorpseCheckReady) on .*\(0x([0-9a-f]+)\)$")
REQUESTS = {"AddKeywordForCandidates", "AddKeywordForLoot", "AddKeywordForCorpses"}


def expected_marks(console, changes):
    marks = {}

    def add(form_id, kind, frame):
        key = (form_id, kind, frame)
        marks[key] = marks.get(key, 0) + 1

    for i, (frame, line) in enumerate(console):
        script = SCRIPT.match(line)
        if script:
            function, ref = script.group(1), int(script.group(2))
            kind = {"UnequipItem2": "strip", "DropObject2": "strip", "ChangingCorpse": "corpse-look",
                    "StealItemFromOtherInventory": "pickpocket"}.get(function)
            if function in REQUESTS:
                kind = "check-request"
            if kind:
                add(ref, kind, frame)
            continue
        ref = REF.match(line)
        if ref and ref.group(2) == "UnequipItem" and int(ref.group(1), 16) != PLAYER:
            following = console[i + 1][1] if i + 1 < len(console) else ""
            character = int(ref.group(1), 16)
            if following.startswith(f'cgf "zzQuorvane.StealItemFromOtherInventory" "{character}" '):
                continue
            stolen = following == f"0x14.additem {ref.group(3)} 1"
            add(character, "strip" if stolen else "loot", frame)
    for frame, change in changes:
        answer = ANSWER.match(change)
        if answer:
            add(int(answer.group(2), 16), "check-answer", frame)
    return marks


# Console lines issued in the pass that leaves the body at this stage.
STAGE_LINES = [
    (re.compile(r'^cgf "zzQuorvane\.AddKeywordForLoot" "(\d+)"$'), 2),
    (re.compile(r'^cgf "zzQuorvane\.AddKeywordForCorpses" "(\d+)"$'), 5),
    (re.compile(r'^cgf "zzQuorvane\.QVAddKeywordFromSFSE" "(\d+)" "QVStateLooted"$'), 4),
    (re.compile(r'^cgf "zzQuorvane\.QVAddKeywordFromSFSE" "(\d+)" "QVStateCorpsed"$'), 6),
]


def expected_stages(console):
    stages = {}
    for frame, line in console:
        for pattern, stage in STAGE_LINES:
            m = pattern.match(line)
            if m:
                stages[(int(m.group(1)), frame)] = stage
    return stages


def frames_of(text):
    first, last = text.split("-")
    return int(first), (None if last == "end" else int(last))


def read_svg(path):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        fail(f"{path} is not well-formed XML: {error}")
    if root.tag != SVG + "svg":
        fail(f"root element is {root.tag}")
    return root


def lanes_of(root):
    lanes = {}
    for g in root.iter(SVG + "g"):
        if g.get("class") != "lane":
            continue
        form_id = int(g.get("data-form-id"), 16)
        marks, stages = {}, []
        for rect in g.iter(SVG + "rect"):
            if rect.get("class") == "mark":
                first, last = frames_of(rect.get("data-frames"))
                marks[(form_id, rect.get("data-kind"), first)] = int(rect.get("data-count"))
            elif rect.get("class") == "stage":
                first, last = frames_of(rect.get("data-frames"))
                stages.append((first, last, int(rect.get("data-stage"))))
        lanes[form_id] = (g.get("data-lane"), marks, stages)
    return lanes


def check_scenario(sim, scenario_path, out):
    run = subprocess.run([sim, "--timeline", out, scenario_path], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"the run failed ({run.returncode}): {run.stdout[-2000:]}{run.stderr}")
    console, changes, steps = parse_transcript(run.stdout)
    with open(scenario_path, "rb") as f:
        scenario = tomllib.load(f)
    frames = scenario.get("scenario", {}).get("frames", 30)
    root = read_svg(out)
    if int(root.get("data-frames")) != frames or root.get("data-frames-per-column") != "1":
        fail(f"drawn {root.get('data-frames')} frames, {root.get('data-frames-per-column')} per column")
    lanes = lanes_of(root)
    names = {c["form_id"]: c["id"] for c in scenario.get("character", []) if "form_id" in c}

    seen = {}
    for name, marks, _ in lanes.values():
        seen.update(marks)
    wanted = expected_marks(console, changes)
    if seen != wanted:
        fail(f"marks {sorted(seen.items())} but the transcript gives {sorted(wanted.items())}")

    stages = expected_stages(console)
    followed = {form_id for form_id, _ in stages}
    marked = {form_id for form_id, _, _ in wanted}
    if set(lanes) != followed | marked:
        fail(f"lanes {sorted(map(hex, lanes))}, expected {sorted(map(hex, followed | marked))}")
    for form_id, (name, _, _) in lanes.items():
        if form_id in names and names[form_id] != name:
            fail(f"lane {hex(form_id)} is named {name}, not {names[form_id]}")
    for (form_id, frame), stage in stages.items():
        drawn = [s for first, last, s in lanes[form_id][2] if first <= frame <= last]
        if drawn != [stage]:
            fail(f"{lanes[form_id][0]} at frame {frame} is drawn at stage {drawn}, expected {stage}")

    check_tracks(root, scenario, steps, frames)
    print(f"ok: {scenario_path}: {len(lanes)} lanes, {sum(wanted.values())} marks, {len(stages)} stages checked")


def drawn_tracks(root, kind):
    """{name: [(first, last)]} of the rows of that kind."""
    tracks = {}
    for g in root.iter(SVG + "g"):
        if g.get("class") == kind:
            tracks[g.get("data-" + kind)] = sorted(frames_of(r.get("data-frames")) for r in g.iter(SVG + "rect")
                                                   if r.get("class", "").startswith(kind + "-"))
    return tracks


def spans(events, frames):
    """[(first, last)] over the passes from (frame, on) events: on at f, off at g covers f to g - 1."""
    out, since = [], None
    for frame, on in sorted(events, key=lambda event: event[0]):
        if on and since is None:
            since = frame
        elif not on and since is not None:
            if frame > since:
                out.append((since, frame - 1))
            since = None
    if since is not None and since < frames:
        out.append((since, frames - 1))
    return out


TAP = re.compile(r"^tap (\S+)(?: for (\d+) frames)?$")


def check_tracks(root, scenario, steps, frames):
    settings = scenario.get("scenario", {})
    boot = 1 if settings.get("loader_order") == "ui-after-all-messages" else 0
    menus, keys = {}, {}
    if settings.get("boot", True):
        menus["HUDMenu"] = [(boot, True)]
    for frame, step in steps:
        words = step.split(" ")
        tap = TAP.match(step)
        if words[0] in ("open_menu", "close_menu") and words[1] != "LoadingMenu":
            menus.setdefault(words[1], []).append((frame, words[0] == "open_menu"))
        elif tap:
            hold = int(tap.group(2) or 1)
            keys.setdefault(tap.group(1), []).extend([(frame, True), (frame + hold, False)])
        elif words[0] in ("key_down", "key_up"):
            keys.setdefault(words[1], []).append((frame, words[0] == "key_down"))
    for kind, wanted in (("menu", menus), ("key", keys)):
        drawn = {name: rows for name, rows in drawn_tracks(root, kind).items() if rows}
        expected = {name: spans(events, frames) for name, events in wanted.items()}
        expected = {name: rows for name, rows in expected.items() if rows}
        if drawn != expected:
            fail(f"{kind}s drawn over {drawn}, the transcript gives {expected}")

    loading = set()
    for element in root.iter():
        if element.get("class") == "loading-screen":
            loading.add(frames_of(element.get("data-frames"))[0])
    wanted_loading = {boot} if settings.get("boot", True) else set()
    for step in scenario.get("step", []):
        if step["do"] == "loading_screen":
            wanted_loading.add(step["frame"])
    if loading != wanted_loading:
        fail(f"loading screens at {sorted(loading)}, expected {sorted(wanted_loading)}")


def check_soak(sim, frames, out):
    run = subprocess.run([sim, "--soak", str(frames), "--seed", "4", "--timeline", out], capture_output=True, text=True)
    if run.returncode != 0 or "PASS soak" not in run.stdout:
        fail(f"the soak failed: {run.stdout[-2000:]}{run.stderr}")
    root = read_svg(out)
    per_column = int(root.get("data-frames-per-column"))
    columns = -(-frames // per_column)
    if int(root.get("data-frames")) != frames or per_column < 2 or columns > 1200:
        fail(f"{frames} frames drawn at {per_column} per column")
    lanes = lanes_of(root)
    kinds = {kind for _, marks, _ in lanes.values() for (_, kind, _) in marks}
    if not lanes or not {"strip", "loot"} <= kinds:
        fail(f"{len(lanes)} lanes with marks of {sorted(kinds)}")
    for name, marks, stages in lanes.values():
        for (_, _, first) in marks:
            if first % per_column:
                fail(f"{name}: a mark at frame {first} does not start a column")
        for first, last, _ in stages:
            if first % per_column or (last + 1) % per_column and last != frames - 1:
                fail(f"{name}: a stage over frames {first}-{last} does not fill whole columns")
    if not any(e.get("class") == "loading-screen" for e in root.iter()):
        fail("no loading screen drawn")
    print(f"ok: soak of {frames} frames: {len(lanes)} lanes at {per_column} frames per column")


if __name__ == "__main__":
    if sys.argv[1] == "--soak":
        check_soak(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        check_scenario(sys.argv[1], sys.argv[2], sys.argv[3])
