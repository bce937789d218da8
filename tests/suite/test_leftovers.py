#!/usr/bin/env python3
"""The leftovers' check names what a run made in the temporary folder or the home, and only
that: not what was there before, not the kept caches."""

import os
import tempfile
import unittest

from tests.suite import leftovers


class LeftoversTest(unittest.TestCase):
    def test_new_names(self):
        with tempfile.TemporaryDirectory() as top:
            home, tmp = os.path.join(top, "home"), os.path.join(top, "tmp")
            for folder in ("home/.config/old", "home/.bashrc.d", "tmp/before"):
                os.makedirs(os.path.join(top, folder))
            before = leftovers.listing(home, tmp)
            for folder in (
                "home/.cache/pelinvort/web-deps",  # a kept cache, and the folder on its way
                "home/.config/chromium",
                "home/.local/share/applications",
                "home/Downloads",
                "home/.config/old/deeper",  # two levels down: not listed
                "tmp/wine-AbC123",
                "tmp/.X11-unix",  # the system's, made by the first X server
            ):
                os.makedirs(os.path.join(top, folder))
            found = leftovers.new_names(before, leftovers.listing(home, tmp), tmp)
            self.assertEqual(
                found,
                [
                    f"{tmp}/wine-AbC123",
                    "~/.config/chromium",
                    "~/.local",
                    "~/.local/share/applications",
                    "~/Downloads",
                ],
            )
            self.assertEqual(leftovers.new_names(before, before, tmp), [])


if __name__ == "__main__":
    unittest.main()
