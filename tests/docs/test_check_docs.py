#!/usr/bin/env python3
"""The docs' check finds a broken link, a missing heading and figures changed by hand."""

import tempfile
import unittest
from pathlib import Path

from tests.docs import check_docs

FRAGMENT = "#### Title\n\nMeasured by `x` at commit abc on a machine.\n\n| a |\n|---|\n| 1 |\n"
BLOCK = (
    "<!-- figures/f.md -->\nMeasured by `x` at commit abc on a machine.\n\n| a |\n|---|\n| 1 |\n"
)
END = "<!-- end of figures/f.md -->\n"


class CheckDocsTest(unittest.TestCase):
    def faults(self, readme, page="# Page\n\n## Its part\n"):
        with tempfile.TemporaryDirectory() as root:
            (Path(root) / "docs" / "figures").mkdir(parents=True)
            (Path(root) / "docs" / "figures" / "f.md").write_text(FRAGMENT)
            (Path(root) / "docs" / "page.md").write_text(page)
            (Path(root) / "README.md").write_text(readme)
            return check_docs.faults(Path(root))

    def test_faults(self):
        cases = [
            ("links that reach", "[p](docs/page.md#its-part) ![i](docs/figures/f.md)\n", []),
            (
                "a missing file",
                "[p](docs/gone.md)\n",
                ["README.md: link docs/gone.md: no such file"],
            ),
            (
                "a missing heading",
                "[p](docs/page.md#other)\n",
                ["README.md: link docs/page.md#other: no such heading"],
            ),
            ("the fragment as written", BLOCK + END, []),
            (
                "a figure typed by hand",
                BLOCK.replace("| 1 |", "| 2 |") + END,
                ["README.md: figures/f.md differs from the fragment"],
            ),
            ("a fragment that is not there", BLOCK.replace("f.md", "g.md") + END, ["no such"]),
        ]
        for what, readme, expected in cases:
            with self.subTest(what):
                found = self.faults(readme)
                self.assertEqual(len(found), len(expected), found)
                for fault, start in zip(found, expected):
                    self.assertIn(start, fault)


# A tree whose testing.md describes its one step, its folder's label and its one e2e file.
RUN = 'step() { :; }\nstep "build"\n'
TESTING = (
    "# Testing\n\n## The whole suite\n\n- **build**: the build.\n\n"
    "## Labels\n\n- `unit`: the rules.\n\n"
    "## The end-to-end tests, file by file\n\n- `test_a.py`: a.\n"
)


class DescribedTest(unittest.TestCase):
    def described(self, change=None, labels=()):
        with tempfile.TemporaryDirectory() as top:
            root = Path(top)
            for name, text in (
                ("tests/run.sh", RUN),
                ("docs/testing.md", TESTING),
                ("tests/unit/CMakeLists.txt", ""),
                ("tests/e2e/test_a.py", ""),
            ):
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            if change:
                change(root)
            return check_docs.described(root, labels)

    def test_what_is_not_described(self):
        def add(name, text=""):
            return lambda root: (root / name).parent.mkdir(parents=True, exist_ok=True) or (
                root / name
            ).write_text(text)

        def append(name, text):
            return lambda root: (root / name).write_text((root / name).read_text() + text)

        cases = [
            ("all described", None, (), []),
            ("a new step", append("tests/run.sh", 'step "lint"\n'), (), ['step "lint"']),
            ("a new folder's label", add("tests/new/CMakeLists.txt"), (), ["label new"]),
            ("a build's label", None, ("unit", "web"), ["label web"]),
            ("a new e2e file", add("tests/e2e/test_b.py"), (), ["tests/e2e/test_b.py"]),
            (
                "a described step gone from the script",
                add("tests/run.sh"),
                (),
                ['the step "build" is not one of'],
            ),
            (
                "a described file that is gone",
                lambda root: (root / "tests/e2e/test_a.py").unlink(),
                (),
                ["test_a.py is not in tests/e2e/"],
            ),
        ]
        for what, change, labels, expected in cases:
            with self.subTest(what):
                found = self.described(change, labels)
                self.assertEqual(len(found), len(expected), found)
                for fault, words in zip(found, expected):
                    self.assertIn(words, fault)


if __name__ == "__main__":
    unittest.main()
