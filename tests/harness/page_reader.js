// What the tests and the benches read of the page, added after page.js by
// their own servers (harness.page.with_reader) and never served to players:
// the lines the game prints, kept for a reader (Module.takeLines), the frames
// run, when the first was shown, and why the game stopped, if it did.
"use strict";
(function () {
  if (!window.Module) return;
  const status = document.getElementById("status");
  // With no reader yet, only the last few seconds; once one has asked, what
  // it has not taken yet, up to a few minutes of frames.
  const KEPT_UNREAD = 1000;
  const KEPT_FOR_READER = 30000;
  let kept = KEPT_UNREAD;
  let lines = [];
  let times = []; // the start of each line's frame, on performance.now()'s clock
  let frameStart = 0;
  let frames = 0;
  let first = null;

  function keep(line) {
    lines.push(line);
    times.push(frameStart);
    // Dropped in batches, so that a line costs the same however many are kept.
    if (lines.length >= kept + (kept >> 1)) {
      lines = lines.slice(-kept);
      times = times.slice(-kept);
    }
  }

  // The console hears each line once the frame is done, in the same task: a
  // driver attached to the page captures the call stack of every message,
  // and from inside the frame that is the game's whole stack. A line printed
  // outside a frame goes at once.
  const unlogged = [];
  let inFrame = false;

  function logNow() {
    for (let i = 0; i < unlogged.length; ++i) console.log(unlogged[i]);
    unlogged.length = 0;
  }

  Module.print = function (line) {
    keep(line);
    if (inFrame) unlogged.push(line);
    else console.log(line);
  };
  const printErr = Module.printErr;
  Module.printErr = function (line) {
    logNow(); // after the lines before it
    printErr(line);
  };
  // Called by the game (shell/web/main.cpp) around each frame.
  Module.onFrameStart = function (now) {
    frameStart = now;
    ++frames;
    inFrame = true;
  };
  Module.onFrameEnd = function () {
    inFrame = false;
    logNow();
  };
  const shown = Module.onFirstFrame;
  Module.onFirstFrame = function () {
    if (first === null) first = performance.now();
    shown.call(Module);
  };
  // The lines printed since the last call (with `timed`, as [line,
  // milliseconds since navigation]).
  Module.takeLines = function (timed) {
    kept = KEPT_FOR_READER;
    const taken = lines;
    const at = times;
    lines = [];
    times = [];
    return timed ? taken.map((line, i) => [line, at[i]]) : taken;
  };
  // The line the page shows in the canvas's place once the game stopped.
  Module.stopped = function () {
    return status.classList.contains("failed") ? status.textContent : null;
  };
  Module.frames = function () {
    return frames;
  };
  // Milliseconds from navigation to the first frame shown.
  Module.firstFrame = function () {
    return first;
  };
})();
