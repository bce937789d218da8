"""The import check on small trees made for each fault, and on one that has none.

usage: python3 -m tests.guard.test_imports
"""

import shutil
import tempfile
import textwrap
import unittest
from pathlib import Path

from tests.guard import imports

# A tree that imports one way: the harness's modules downward, the shared package on the
# harness, a test and a bench on both.
SOUND = {
    "tests/harness/__init__.py": "from . import game, xserver\n",
    "tests/harness/xserver.py": "import os\n",
    "tests/harness/game.py": "from .xserver import run\n\n\ndef f():\n    import json\n",
    "measure/__init__.py": "",
    "measure/fragment.py": "from tests import harness\n",
    "tests/e2e/test_a.py": "from measure import fragment\nfrom tests.harness import game\n",
    "bench/__init__.py": "",
    "bench/web.py": "from measure import fragment\nfrom tests.harness.game import run\n",
}

# (what, files changed from SOUND, the fault's file, line and words)
FAULTS = [
    (
        "a circle at the top",
        {"tests/harness/xserver.py": "from . import game\n"},
        ("tests/harness/game.py", 1, "in a circle of tests.harness.game, tests.harness.xserver"),
    ),
    (
        "a circle closed inside a function",
        {"tests/harness/xserver.py": "def selected():\n    from . import game\n"},
        ("tests/harness/xserver.py", 2, "imports tests.harness.game inside a function, in a"),
    ),
    (
        "an import of the tooling inside a function",
        {"bench/web.py": "def f():\n    from tests.harness import game\n"},
        ("bench/web.py", 2, "imports tests.harness.game inside a function: at the top"),
    ),
    (
        "a test that imports a bench",
        {"tests/e2e/test_a.py": "from bench import web\n"},
        ("tests/e2e/test_a.py", 1, "imports bench.web: the tests share with the benches"),
    ),
    (
        "the harness on the shared package",
        {"tests/harness/game.py": "from measure import fragment\n"},
        ("tests/harness/game.py", 1, "imports measure.fragment: the harness drives the game"),
    ),
    (
        "a module imported by name",
        {"tests/harness/game.py": "import importlib\n\nimportlib.import_module('x')\n"},
        ("tests/harness/game.py", 3, "imports a module by name"),
    ),
]


def tree(test, files):
    """A tree of `files` in a folder of its own, removed after `test`."""
    root = Path(tempfile.mkdtemp(prefix="pelinvort-imports-"))
    test.addCleanup(shutil.rmtree, root, ignore_errors=True)
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(textwrap.dedent(text))
    return root


class ImportsTest(unittest.TestCase):
    def test_a_tree_that_imports_one_way_passes(self):
        self.assertEqual(imports.faults(tree(self, SOUND)), [])

    def test_each_fault_is_told_where_it_is(self):
        for what, changed, (path, line, words) in FAULTS:
            with self.subTest(what):
                root = tree(self, {**SOUND, **changed})
                found = [(str(p.relative_to(root)), n, w) for p, n, w in imports.faults(root)]
                self.assertTrue(
                    any(p == path and n == line and words in w for p, n, w in found), found
                )


if __name__ == "__main__":
    unittest.main(verbosity=2)
