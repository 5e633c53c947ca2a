#!/usr/bin/env python3
"""The layer check on small planted trees: each case adds one file to a clean
tree and expects the check to refuse it (or accept it) with the named reason."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

# A tree that follows the order: each layer includes its own folder and one below.
CLEAN = {
    "src/main/Plugin.cpp": '#include "schedule/Worker.h"\n#include <windows.h>\n',
    "src/schedule/Worker.h": '#pragma once\n#include "pickpocket/PickpocketRoute.h"\n',
    "src/pickpocket/PickpocketRoute.h": '#pragma once\n#include "tracking/NearbyScan.h"\n',
    "src/tracking/NearbyScan.h": '#pragma once\n#include "equipment/Stripping.h"\n',
    "src/equipment/Stripping.h": '#pragma once\n#include "host/GameTypes.h"\n',
    "src/equipment/Stripping.cpp": '#include "equipment/Stripping.h"\n#include "vocabulary/Keywords.h"\n'
                                   '#include "config/Settings.h"\n#include <vector>\n',
    "src/vocabulary/Keywords.h": '#pragma once\n#include "Utility/Log.h"\n',
    "src/config/Settings.h": '#pragma once\n#include "Utility/Log.h"\n',
    "src/Utility/Log.h": '#pragma once\n#include "host/GameTypes.h"\n#include "platform/Platform.h"\n',
    "src/host/GameTypes.h": '#pragma once\n#include "platform/Platform.h"\n',
    "src/host/Operations.h": '#pragma once\n#include "GameTypes.h"\n',
    "src/platform/Platform.h": '#pragma once\n#include <string>\n',
    "src/platform/win32/Platform.cpp": '#include "platform/Platform.h"\n#include <windows.h>\n',
    "src/platform/portable/Platform.cpp": '#include "platform/Platform.h"\n#include <dlfcn.h>\n#include <sys/mman.h>\n',
    "sim/World.h": "#pragma once\n",
}

CASES = [
    # (name, planted files, expected exit, expected text)
    ("clean tree passes", {}, 0, "every include follows"),
    ("upward include: equipment reaches back into tracking",
     {"src/equipment/Stripping.cpp": '#include "tracking/NearbyScan.h"\n'}, 1,
     'equipment/Stripping.cpp:1: equipment includes "tracking/NearbyScan.h": tracking is above equipment'),
    ("upward include two layers up: host into Utility",
     {"src/host/Walks.cpp": '#include <vector>\n#include "Utility/Log.h"\n'}, 1,
     'host/Walks.cpp:2: host includes "Utility/Log.h": Utility is above host'),
    ("peer include: config and vocabulary share a level",
     {"src/config/SettingsFile.cpp": '#include "vocabulary/Keywords.h"\n'}, 1,
     'config includes "vocabulary/Keywords.h": vocabulary is its peer'),
    ("route includes windows.h",
     {"src/tracking/KeyRoute.cpp": "#include <windows.h>\n"}, 1,
     "tracking/KeyRoute.cpp:1: tracking includes <windows.h>"),
    ("service includes a POSIX header",
     {"src/Utility/Pause.cpp": "#include <unistd.h>\n"}, 1, "Utility includes <unistd.h>"),
    ("route includes a platform header",
     {"src/pickpocket/PickpocketRoute.cpp": '#include "platform/Platform.h"\n'}, 1,
     'route pickpocket includes "platform/Platform.h"'),
    ("route includes a sim header by quotes",
     {"src/equipment/DummySuits.cpp": '#include "World.h"\n'}, 1,
     'equipment includes "World.h", which is not a header of src/'),
    ("route includes a sim header by angle brackets",
     {"src/equipment/DummySuits.cpp": "#include <World.h>\n"}, 1, "includes <World.h> from outside src/"),
    ("a folder outside the order",
     {"src/misc/Helpers.cpp": '#include "host/GameTypes.h"\n'}, 1, "misc/Helpers.cpp: not in a layer folder"),
    ("include written with spaces and under a condition",
     {"src/vocabulary/Keywords.cpp": '#if defined(X)\n#  include "schedule/Worker.h"\n#endif\n'}, 1,
     'vocabulary/Keywords.cpp:2: vocabulary includes "schedule/Worker.h": schedule is above vocabulary'),
]


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for name, planted, expected_exit, expected_text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                plant(root, CLEAN)
                plant(root, planted)
                run = subprocess.run([sys.executable, CHECKER, os.path.join(root, "src")],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, expected_exit, run.stdout + run.stderr)
                self.assertIn(expected_text, run.stdout)

    def test_missing_tree_is_an_error_not_a_pass(self):
        with tempfile.TemporaryDirectory() as root:
            run = subprocess.run([sys.executable, CHECKER, os.path.join(root, "src")],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 2)


if __name__ == "__main__":
    unittest.main()
