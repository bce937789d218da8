"""Debian's headless Chromium through chromedriver (python3-selenium, chromium-driver)."""

import json
import os
import re

from .browser import SeleniumBrowser, program
from .private_home import PrivateHome
from .xserver import HarnessError, detached


def missing_tools():
    missing = []
    for name, setting, package in (
        ("chromium", "PELINVORT_CHROMIUM", "chromium"),
        ("chromedriver", "PELINVORT_CHROMEDRIVER", "chromium-driver"),
    ):
        try:
            program(name, setting)
        except HarnessError:
            missing.append((name, package))
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append(("selenium", "python3-selenium"))
    return missing


class ChromiumBrowser(SeleniumBrowser):
    """Headless Chromium with a profile of its own, gone after."""

    engine = "chromium"

    def __init__(self, width=800, height=600, console=False):
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service

        super().__init__(width, height, console)
        self.touching = False
        # Its home and temporary folder of its own (GTK's dconf, the crash reports' folder,
        # ~/Downloads), the profile in it.
        self.home = PrivateHome("chromium")
        self.profile = os.path.join(self.home.root, "profile")
        options = Options()
        options.binary_location = program("chromium", "PELINVORT_CHROMIUM")
        flags = [
            "--headless=new",
            "--disable-gpu",
            # A closed network: nothing fetched beside the page.
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--force-device-scale-factor=1",
            # A container's /dev/shm may be too small for the renderer's shared memory.
            "--disable-dev-shm-usage",
            f"--window-size={width},{height}",
            f"--user-data-dir={self.profile}",
        ]
        # Chromium will not start as root with its sandbox on.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        for flag in flags:
            options.add_argument(flag)
        # chromedriver's own defaults: every console message written to Chromium's log on
        # stderr too, at a cost per message no player's browser pays; a hidden page's
        # timers left at full speed, which no player's browser does.
        options.add_experimental_option(
            "excludeSwitches",
            [
                "enable-logging",
                "disable-background-timer-throttling",
                "disable-backgrounding-occluded-windows",
            ],
        )
        # The console's messages kept for console(): a cost of its own per message.
        if console:
            options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.service = Service(
            program("chromedriver", "PELINVORT_CHROMEDRIVER"),
            env=self.home.env(),
            popen_kw=detached(),
        )

        def start():
            self.driver = webdriver.Chrome(service=self.service, options=options)
            # The window's size is set above; its viewport may be less.
            self.resize(width, height)

        self._starting(start)

    def emulate(self, width, height, ratio, mobile=False):
        metrics = {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile}
        self._do(self.driver.execute_cdp_cmd, "Emulation.setDeviceMetricsOverride", metrics)

    def stop_emulating(self):
        self._do(self.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})

    def touch(self, points):
        # Chromium's own touch events, through its DevTools: WebDriver's touch pointers
        # reach a headless page as mouse events.
        if not self.touching:
            self._do(
                self.driver.execute_cdp_cmd,
                "Emulation.setTouchEmulationEnabled",
                {"enabled": True, "maxTouchPoints": 1},
            )
            self.touching = True
        (x, y), rest = points[0], points[1:]
        send = self.driver.execute_cdp_cmd
        self._do(send, "Input.dispatchTouchEvent", _touch("touchStart", x, y))
        for x, y in rest:
            self._do(send, "Input.dispatchTouchEvent", _touch("touchMove", x, y))
        self._do(send, "Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def console(self):
        if not self.console_on:
            raise HarnessError("chromium: opened without console=True, it keeps no console")
        seen = []
        for entry in self._do(self.driver.get_log, "browser"):
            text = entry["message"]
            # "URL LINE:COLUMN "text"": the logged string, JSON-quoted.
            quoted = re.search(r'\d+:\d+ (".*")$', text)
            seen.append((entry["level"], json.loads(quoted.group(1)) if quoted else text))
        return seen


def _touch(kind, x, y):
    return {"type": kind, "touchPoints": [{"x": x, "y": y}]}
