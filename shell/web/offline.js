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
  // Told by page.js once the game shows its first frame: a page that cannot
  // play never says it, and keeps nothing.
  window.addEventListener(
    "pelinvort-first-frame",
    () => {
      try {
        workers.register(worker).catch(() => {});
      } catch (error) {
        // Refused outright: the page plays on.
      }
    },
    { once: true }
  );
})();
