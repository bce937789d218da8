// Keeps the game for play without the server: once the game has shown its
// first frame, the page registers its service worker (sw.js), which then
// fetches its own copy of the game's files, after the game's loading and
// never beside it. Where no worker can be had (a frame of an opaque origin,
// a browser without them, a page opened from a file) nothing happens: the
// page plays as it would without this.
"use strict";

(function () {
  let workers = null;
  try {
    workers = window.isSecureContext ? navigator.serviceWorker : null;
  } catch (error) {
    // An opaque origin: Chromium will not even say whether there are workers.
  }
  if (!workers) return;
  // Beside this script, wherever the page's address puts the page itself.
  const worker = new URL("sw.js", document.currentScript.src).href;
  const look = setInterval(() => {
    const game = window.Module;
    if (!game || !game.firstFrame) {
      // No page.js by the time the page has loaded: nothing will run.
      if (document.readyState === "complete") clearInterval(look);
    } else if (game.stopped && game.stopped() !== null) {
      clearInterval(look); // a page that cannot play keeps nothing
    } else if (game.firstFrame() !== null) {
      clearInterval(look);
      try {
        workers.register(worker).catch(() => {});
      } catch (error) {
        // Refused outright: the page plays on.
      }
    }
  }, 250);
})();
