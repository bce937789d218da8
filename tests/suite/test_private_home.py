#!/usr/bin/env python3
"""A private home is the program's HOME, XDG folders and TMPDIR, and it is gone after: at its
close, at its process's exit, on SIGTERM, and, after a kill no process survives to clean
up, at the next home made in the same temporary folder."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from tests.harness.private_home import PrivateHome

# A process that makes a home, says its folder, then ends as `how` says.
CHILD = """
import os, signal, sys, time
from tests.harness.private_home import PrivateHome
home = PrivateHome("child")
print(home.root, flush=True)
how = sys.argv[1]
if how == "exit":
    sys.exit(0)
if how == "fail":
    raise RuntimeError("a test that fails")
time.sleep(60)  # until a signal ends it
"""
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class PrivateHomeTest(unittest.TestCase):
    def test_its_folders_and_its_close(self):
        with PrivateHome("test") as home:
            env = home.env({"PATH": "/usr/bin"})
            for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
                self.assertTrue(env[name].startswith(home.root + "/"), name)
                self.assertTrue(os.path.isdir(env[name]), name)
            for name in ("XDG_RUNTIME_DIR", "TMPDIR"):
                self.assertTrue(env[name].startswith(home.root + "/"), name)
            self.assertEqual(env["PATH"], "/usr/bin")
            # What a program writes there, as a browser writes its profile.
            done = subprocess.run(
                ["sh", "-c", 'mkdir -p "$HOME/Downloads" "$XDG_CONFIG_HOME/x" && echo "$TMPDIR"'],
                env=env,
                capture_output=True,
                text=True,
                check=True,
            )
            self.assertEqual(done.stdout.strip(), env["TMPDIR"])
            root = home.root
        self.assertFalse(os.path.exists(root))

    def test_gone_however_its_process_ends(self):
        for how in ("exit", "fail", "SIGTERM", "SIGKILL"):
            with self.subTest(how), tempfile.TemporaryDirectory() as tmp:
                env = dict(os.environ, TMPDIR=tmp, PYTHONPATH=ROOT)
                child = subprocess.Popen(
                    [sys.executable, "-c", CHILD, how],
                    env=env,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.DEVNULL,
                    text=True,
                )
                root = child.stdout.readline().strip()
                self.assertTrue(root.startswith(tmp + "/") and os.path.isdir(root), root)
                if how.startswith("SIG"):
                    child.send_signal(getattr(signal, how))
                child.wait(30)
                child.stdout.close()
                if how == "SIGKILL":
                    # Nothing ran in the killed process: the next home made there sweeps it.
                    self.assertTrue(os.path.isdir(root))
                    subprocess.run(
                        [sys.executable, "-c", CHILD, "exit"],
                        env=env,
                        check=True,
                        stdout=subprocess.DEVNULL,
                    )
                deadline = time.monotonic() + 10
                while os.path.exists(root) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(os.path.exists(root), how)
                self.assertEqual(os.listdir(tmp), [], how)


if __name__ == "__main__":
    unittest.main()
