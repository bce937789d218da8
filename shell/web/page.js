// The page's side of the game: where its output goes, the keyboard's focus,
// and a failed start shown in words. Loaded before the game's scripts, which
// take their settings from `Module`.
"use strict";

var Module = (function () {
  const canvas = document.getElementById("canvas");
  const error = document.getElementById("error");
  // Space and the move keys, by their place on the keyboard, are the game's:
  // they never scroll the page or reach the browser.
  const gameKeys = new Set(["Space", "KeyD", "KeyA", "KeyW", "KeyS"]);
  // The move counts, a line each, for whoever reads the page; the console
  // gets them too.
  const lines = [];
  const times = []; // performance.now() as each line came
  let stopped = null;
  let firstFrame = null;

  function fail(line) {
    stopped = line;
    error.textContent = line;
    error.hidden = false;
    canvas.hidden = true;
  }

  window.addEventListener("keydown", (event) => {
    if (gameKeys.has(event.code)) event.preventDefault();
  });
  canvas.addEventListener("click", () => canvas.focus());
  canvas.focus();

  return {
    canvas,
    print(line) {
      lines.push(line);
      times.push(performance.now());
      console.log(line);
    },
    printErr(line) {
      console.error(line);
    },
    onStartupError: fail,
    onFirstFrame() {
      firstFrame = performance.now();
    },
    onAbort(what) {
      fail("pelinvort: the game stopped: " + what);
    },
    // For readers of the page (the tests, say): the lines printed since the
    // last call (with `timed`, as [line, milliseconds since navigation]), and
    // why the game stopped, if it did.
    takeLines(timed) {
      const taken = lines.splice(0);
      const at = times.splice(0);
      return timed ? taken.map((line, i) => [line, at[i]]) : taken;
    },
    stopped() {
      return stopped;
    },
    // Milliseconds from navigation to the first frame shown.
    firstFrame() {
      return firstFrame;
    },
  };
})();
