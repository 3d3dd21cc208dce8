#!/usr/bin/env python3
"""The layering check on small trees written for each case: a tree that keeps
its layers passes; each deliberately wrong include is named by its file and
line, with the rule it breaks, and nothing else is."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "check_layers.py")

# A tree that keeps its layers: every kind of include the rules allow.
CLEAN = {
    "platform/win/window.h": '#include "platform/com/variant.h"\n',
    "platform/com/variant.h": "#include <string>\n",
    "platform/dsp/fft.cpp": '#include "fft.h"\n#include "../com/variant.h"\n',
    "platform/dsp/fft.h": "",
    "framework/kit.h": '#include "platform/win/window.h"\n#include "framework/records.h"\n',
    "framework/records.h": "",
    "host/pages/page.h": '#include "framework/kit.h"\n#include "host/model/common.h"\n',
    "host/model/common.h": '#include "platform/com/variant.h"\n',
    "host/app/main.cpp": '#include "host/pages/page.h"\n#include "host/model/common.h"\n',
    "components/controls/common/scale.h": '#include "framework/kit.h"\n',
    "components/indicators/common/vessel.h": '#include "components/controls/common/scale.h"\n',
    "components/indicators/ORVColba/colba.cpp": '#include "../common/vessel.h"\n',
    # A group's tests may include what they drive, another group's included.
    "components/controls/tests/vessel_tests.cpp": '#include "components/indicators/common/vessel.h"\n',
    "host/model/tests/model_tests.cpp": '#include "host/app/main.cpp"\n',
}

# Each case: files added to the clean tree, and the lines named as
# (file, line, a words of the rule).
CASES = [
    ("a platform layer including the framework",
     {"platform/daqlib/daqlib.cpp": '#include <cstdio>\n#include "framework/ansi.h"\n'},
     [("platform/daqlib/daqlib.cpp", 2, "a layer of platform/ includes only platform/")]),
    ("a platform layer including a component group by a relative path",
     {"platform/unit/programs/stalta.cpp": '#include "../../../components/controls/common/scale.h"\n'},
     [("platform/unit/programs/stalta.cpp", 1, "a layer of platform/ includes only platform/")]),
    ("a platform layer's test including the host",
     {"platform/win/tests/window_tests.cpp": '#include "host/pages/page.h"\n'},
     [("platform/win/tests/window_tests.cpp", 1, "a layer of platform/ includes only platform/")]),
    ("the framework including the host and a component group",
     {"framework/visual.h": '#include "host/pages/page.h"\n#include <vector>\n#  include <components/controls/common/scale.h>\n'},
     [("framework/visual.h", 1, "framework/ includes only platform/ and framework/"),
      ("framework/visual.h", 3, "framework/ includes only platform/ and framework/")]),
    ("two folders of the host including each other",
     {"host/model/links.h": '\n#include "host/pages/page.h"\n'},
     [("host/model/links.h", 2, "closes the cycle host/model -> host/pages -> host/model"),
      ("host/pages/page.h", 2, "closes the cycle host/pages -> host/model -> host/pages")]),
    ("three component groups in a ring, a fourth group outside it",
     {"components/controls/common/dial.cpp": '#include "components/plots/common/chart.h"\n',
      "components/plots/common/chart.h": '#include "components/indicators/common/vessel.h"\n',
      "components/io/OrvTextLog/textlog.cpp": '#include "components/controls/common/scale.h"\n'},
     [("components/controls/common/dial.cpp", 1,
       "closes the cycle components/controls -> components/plots -> components/indicators -> components/controls"),
      ("components/indicators/common/vessel.h", 1,
       "closes the cycle components/indicators -> components/controls -> components/plots -> components/indicators"),
      ("components/plots/common/chart.h", 1,
       "closes the cycle components/plots -> components/indicators -> components/controls -> components/plots")]),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


def named(output):
    """The (file, line, rule) of each line the check printed."""
    out = []
    for line in output.splitlines():
        rel, number, rest = line.split(":", 2)
        out.append((rel, int(number), rest.strip().rsplit(": #include", 1)[0]))
    return sorted(out)


class CheckLayers(unittest.TestCase):
    def tree(self, extra=None):
        root = tempfile.mkdtemp(prefix="layers-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root]))
        write_tree(root, {**CLEAN, **(extra or {})})
        return root

    def test_a_tree_that_keeps_its_layers_passes(self):
        result = run(self.tree())
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_each_wrong_include_is_named_with_its_rule(self):
        for title, extra, expected in CASES:
            with self.subTest(title):
                result = run(self.tree(extra))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(named(result.stdout), sorted(expected), result.stdout)

    def test_the_line_names_the_include_as_written(self):
        result = run(self.tree({"platform/sound/alsa.cpp": '#include "framework/ansi.h"  // the code page\n'}))
        self.assertEqual(result.stdout.strip(),
                         'platform/sound/alsa.cpp:1: a layer of platform/ includes only platform/: '
                         '#include "framework/ansi.h"')

    def test_an_include_inside_a_comment_is_no_include(self):
        extra = {"platform/win/old.cpp": textwrap.dedent('''\
            // #include "framework/kit.h"
            /* the earlier form read
            #include "host/pages/page.h"
            */
            const char* kPath = "framework/ // not a comment";
            ''')}
        result = run(self.tree(extra))
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_a_known_offence_is_let_be_until_it_goes(self):
        root = self.tree({"platform/daqlib/daqlib.cpp": '#include "framework/ansi.h"\n'})
        known = os.path.join(root, "known.txt")
        with open(known, "w", encoding="utf-8") as f:
            f.write('# being taken down\n\nplatform/daqlib/daqlib.cpp: #include "framework/ansi.h"\n')
        result = run("--known", known, root)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        # Another wrong include is named all the same.
        write_tree(root, {"platform/dataserver/bus.cpp": '#include "framework/ansi.h"\n'})
        result = run("--known", known, root)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(named(result.stdout), [("platform/dataserver/bus.cpp", 1, "a layer of platform/ includes only platform/")])
        # Once the known one is mended, its line in the list is named.
        os.remove(os.path.join(root, "platform/dataserver/bus.cpp"))
        write_tree(root, {"platform/daqlib/daqlib.cpp": '#include "platform/text/cp1251.h"\n'})
        result = run("--known", known, root)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"{known}:3: no longer offends", result.stdout)

    def test_wrong_arguments(self):
        root = self.tree()
        for args in (["--known"], [root, root], ["--other", root], [os.path.join(root, "no-such-folder")],
                     ["--known", os.path.join(root, "missing.txt"), root]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 2)


if __name__ == "__main__":
    unittest.main()
