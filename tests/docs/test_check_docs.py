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


if __name__ == "__main__":
    unittest.main()
