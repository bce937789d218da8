// The page's side of the game: it loads the game's files and says how far it
// got, fits the canvas to the window, hands the game only its own keys, says
// when the keyboard is elsewhere, turns touches into the game's keys, and
// puts a failure in words where the canvas was. Loaded before the game's
// scripts, which take their settings from `Module`. The game's output goes to
// the console; what a test or a bench reads of the page is added by its own
// server (tests/harness/page_reader.js), never served to players.
"use strict";

var Module = (function () {
  const canvas = document.getElementById("canvas");
  const page = document.querySelector("main");
  const stage = document.getElementById("stage");
  const status = document.getElementById("status");
  const away = document.getElementById("away");
  const keysHelp = document.getElementById("keys");
  const touchHelp = document.getElementById("touch");
  const W = canvas.width;
  const H = canvas.height;

  // "loading" until the first frame, then "running"; "stopped" for good once
  // something failed (the first failure is the one shown).
  let phase = "loading";
  let loadingLine = "Loading Pelinvort…";
  let keysWhileLoading = false;

  function say(line) {
    status.textContent = line;
    status.hidden = false;
  }

  function fail(line, detail) {
    if (phase === "stopped") return;
    phase = "stopped";
    if (detail) console.error(detail);
    console.error(line);
    // The line takes the canvas's place, in the stage's box, and the help
    // under it goes: its keys do nothing now.
    canvas.hidden = true;
    away.hidden = true;
    page.classList.add("failed");
    status.classList.add("failed");
    status.setAttribute("role", "alert");
    say(line);
    fit();
  }

  // --- Fit: each canvas pixel a whole number of screen pixels, as many as
  // there is room for, so that every one is as sharp as the next; a window
  // smaller than the canvas gets it scaled down whole. The lines under it go
  // where they would take room the canvas needs; the note over the canvas
  // then says what they would.
  function fit() {
    // The layout viewport, measured with the canvas out of the way: a phone
    // widens innerWidth to the content's own width, and the content may add
    // scroll bars that the fitted canvas will not need.
    page.classList.remove("bare");
    stage.style.width = stage.style.height = "0px";
    const room = document.documentElement;
    const width = room.clientWidth;
    let height = room.clientHeight;
    let below = 8;
    for (const help of [keysHelp, touchHelp]) if (help.offsetHeight) below += help.offsetHeight + 10;
    if (Math.min(width / W, (height - below) / H) >= Math.min(1, width / W)) {
      height -= below;
    } else {
      page.classList.add("bare");
    }
    const fitted = Math.min(width / W, height / H);
    const ratio = window.devicePixelRatio || 1;
    // Screen pixels a canvas pixel takes; the tolerance for ratios such as 1.1,
    // whose multiples come out a hair below whole numbers.
    const whole = Math.floor(fitted * ratio + 1e-6);
    if (fitted >= 1 && whole >= 1) {
      stage.style.width = (W * whole) / ratio + "px";
      stage.style.height = (H * whole) / ratio + "px";
    } else {
      const shownWidth = Math.max(1, Math.floor(W * fitted));
      stage.style.width = shownWidth + "px";
      stage.style.height = Math.floor((shownWidth * H) / W) + "px";
    }
    // Centred, the canvas may sit between two screen pixels, which smears it:
    // nudged onto whole ones.
    stage.style.left = stage.style.top = "0px";
    const box = stage.getBoundingClientRect();
    stage.style.left = onScreenPixel(box.left, ratio) - box.left + "px";
    stage.style.top = onScreenPixel(box.top, ratio) - box.top + "px";
  }

  // The place nearest `at` (CSS pixels) on a whole screen pixel that layout
  // holds exactly: engines keep places in 64ths or 60ths of a CSS pixel, and
  // a place they round comes out a hair off the screen's pixels, a blur.
  // Quarters are both; some ratios have none near, and get the nearest pixel.
  function onScreenPixel(at, ratio) {
    const nearest = Math.round(at * ratio);
    for (let off = 0; off <= 16; off++) {
      for (const pixel of [nearest - off, nearest + off]) {
        const place = pixel / ratio;
        if (Math.abs(place * 4 - Math.round(place * 4)) < 1e-6) return Math.round(place * 4) / 4;
      }
    }
    return nearest / ratio;
  }

  // A new pixel ratio (browser zoom, another screen) may come without a resize.
  function followPixelRatio() {
    if (!window.matchMedia) return;
    const same = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    const changed = () => {
      same.removeEventListener("change", changed);
      fit();
      followPixelRatio();
    };
    if (same.addEventListener) same.addEventListener("change", changed);
  }

  // --- The keyboard. SDL is told to listen on the canvas (main.cpp), so the
  // game hears only keys aimed at it; this filter, ahead of SDL on the way
  // down, hands it only Space and D, A, W, S by their place, with no Ctrl,
  // Alt or Meta (those are the browser's: Ctrl+D, Ctrl+W, Alt+D). Everything
  // else, Tab included, never reaches SDL, so the browser does with it what it
  // always does. Shift is no modifier here: Shift+D in a browser does nothing.
  const gameKeys = new Map([
    ["Space", [" ", 32]],
    ["KeyD", ["d", 68]],
    ["KeyA", ["a", 65]],
    ["KeyW", ["w", 87]],
    ["KeyS", ["s", 83]],
  ]);

  function isGameKey(event) {
    return gameKeys.has(event.code) && !event.ctrlKey && !event.altKey && !event.metaKey;
  }

  // The game's keys SDL has heard go down. SDL hears only the canvas: a key
  // let go once the canvas has lost the keyboard would stay down for it, and
  // its next press would pass for a repeat. They are let go as it loses it
  // (lookAtFocus).
  const held = new Set();

  function keyFilter(event) {
    if (event.target !== canvas) {
      // Let go where the focus has gone, before the page has seen it go (a
      // window without the system's keyboard moves it without events).
      if (event.type === "keyup" && held.delete(event.code)) sendKey("keyup", event.code);
      return;
    }
    if (event.type === "keyup" ? !gameKeys.has(event.code) : !isGameKey(event)) {
      event.stopPropagation();
      return;
    }
    event.preventDefault(); // no scrolling, no typing, whatever SDL does
    if (event.type === "keyup") held.delete(event.code);
    if (event.type !== "keydown") return;
    held.add(event.code);
    if (phase === "loading") acknowledgeEarlyKey();
    if (event.isTrusted) {
      windowFocused = true; // the keys reach it: its window has them
      showKeyboard(true);
    }
  }
  for (const type of ["keydown", "keypress", "keyup"]) {
    window.addEventListener(type, keyFilter, true);
  }

  // A game key's event, as a keyboard's would be, for SDL on the canvas.
  function sendKey(type, code) {
    const [key, keyCode] = gameKeys.get(code);
    const event = new KeyboardEvent(type, {
      code,
      key,
      keyCode,
      which: keyCode,
      bubbles: true,
      cancelable: true,
    });
    // For engines whose events take no keyCode from their init.
    if (event.keyCode !== keyCode) Object.defineProperty(event, "keyCode", { value: keyCode });
    canvas.dispatchEvent(event);
  }

  function letGoOfKeys() {
    const down = [...held];
    held.clear();
    for (const code of down) sendKey("keyup", code);
  }

  // A key before the game runs starts nothing; it is answered, not dropped.
  function acknowledgeEarlyKey() {
    if (!keysWhileLoading) {
      keysWhileLoading = true;
      say(loadingLine + EARLY_KEY);
    }
  }
  const EARLY_KEY = " · not ready yet: press Space once the game shows";

  // --- Whether the game has the keyboard, and the note over it when not.
  let hasKeyboard = false;

  function showKeyboard(has) {
    hasKeyboard = has;
    // Written only when it changes: a write, even of the same value, may
    // cost the browser a new style and picture of the page.
    const hide = phase !== "running" || hasKeyboard;
    if (away.hidden !== hide) away.hidden = hide;
  }

  // Whether the page's window has the system's keyboard: asked once, then
  // followed by its events. A page of its own in a visible tab is taken to
  // have it (a headless browser's never is given it); a framed one has it
  // only when the browser says so. A click or tap in the page gives it.
  let windowFocused = document.hasFocus() || (window.top === window && !document.hidden);

  function lookAtFocus() {
    const has = document.activeElement === canvas && windowFocused;
    if (!has) letGoOfKeys();
    showKeyboard(has);
  }
  canvas.addEventListener("focus", lookAtFocus);
  canvas.addEventListener("blur", lookAtFocus);
  window.addEventListener("focus", () => {
    windowFocused = true;
    lookAtFocus();
  });
  window.addEventListener("blur", () => {
    windowFocused = document.hasFocus();
    lookAtFocus();
  });
  window.addEventListener(
    "pointerdown",
    (event) => {
      if (event.isTrusted) windowFocused = true;
    },
    true,
  );
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) windowFocused = false;
    lookAtFocus();
  });
  // A window without the system's keyboard moves its own focus without
  // focus events (Firefox): looked at now and then as well.
  setInterval(lookAtFocus, 250);

  // Whether the canvas may take the keyboard on load without taking it from
  // anyone: a page of its own, a frame that has it, or one whose host (of the
  // same site, where it can be asked) has nothing focused. Otherwise the note
  // asks for a click.
  function keyboardIsFree() {
    if (window.top === window || document.hasFocus()) return true;
    try {
      const host = window.parent.document;
      return !host.activeElement || host.activeElement === host.body;
    } catch (error) {
      return false; // another site's page: it may have a field in use
    }
  }

  function takeKeyboard() {
    // A frame's canvas may take the focus while the browser's keyboard stays
    // where it was (Firefox, its address bar, say): the frame asks for it too.
    if (window.top !== window) window.focus();
    canvas.focus();
    lookAtFocus(); // no focus event when the canvas had it already
  }
  canvas.addEventListener("click", takeKeyboard);
  away.addEventListener("click", takeKeyboard);
  away.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    takeKeyboard();
  });

  // --- Touch: a tap on the canvas is Space, a swipe one of the four moves,
  // sent to the game as the same key events a keyboard makes.
  const SWIPE = 24; // CSS pixels a finger travels before it is a swipe
  let touch = null;

  function showTouchHelp() {
    if (!touchHelp.hidden) return;
    touchHelp.hidden = false;
    away.firstChild.textContent = "Tap or click here to play";
    fit();
  }

  function press(code) {
    if (phase !== "running") {
      acknowledgeEarlyKey();
      return;
    }
    sendKey("keydown", code);
    sendKey("keyup", code);
  }

  canvas.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "mouse") return;
    event.preventDefault();
    showTouchHelp();
    canvas.focus();
    touch = { id: event.pointerId, x: event.clientX, y: event.clientY, moved: false };
    if (canvas.setPointerCapture) canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!touch || touch.id !== event.pointerId || touch.moved) return;
    const dx = event.clientX - touch.x;
    const dy = event.clientY - touch.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < SWIPE) return;
    touch.moved = true;
    if (Math.abs(dx) >= Math.abs(dy)) press(dx > 0 ? "KeyD" : "KeyA");
    else press(dy > 0 ? "KeyS" : "KeyW");
  });
  canvas.addEventListener("pointerup", (event) => {
    if (!touch || touch.id !== event.pointerId) return;
    if (!touch.moved) press("Space");
    touch = null;
  });
  canvas.addEventListener("pointercancel", () => {
    touch = null;
  });
  const coarse = window.matchMedia ? window.matchMedia("(any-pointer: coarse)") : null;
  if ((coarse && coarse.matches) || navigator.maxTouchPoints > 0) showTouchHelp();
  if (coarse && coarse.addEventListener) {
    coarse.addEventListener("change", () => coarse.matches && showTouchHelp());
  }

  window.addEventListener("resize", fit);
  fit();
  followPixelRatio();
  if (keyboardIsFree()) canvas.focus();

  // --- Loading: the game's code and data fetched here, so that the page can
  // say how far it is and, when a file cannot be had, why, in words.
  const module = {
    canvas,
    print(line) {
      console.log(line);
    },
    printErr(line) {
      console.error(line);
    },
    onStartupError(line) {
      fail(line);
    },
    onFirstFrame() {
      if (phase !== "loading") return;
      phase = "running";
      status.hidden = true;
      lookAtFocus();
      // For what waits until the game plays (offline.js).
      window.dispatchEvent(new Event("pelinvort-first-frame"));
    },
    onAbort(what) {
      if (wasmForbidden) fail(FORBIDDEN, what);
      else fail("Pelinvort stopped on an error it cannot get past. Reload the page to play again.", what);
    },
    // The data package, fetched with the code (see pelinvort-data.js).
    getPreloadedPackage(name, size) {
      const data = fetched[name];
      if (data && data.byteLength !== size) fail(damaged(name));
      return data || null;
    },
  };
  const fetched = {};

  function cannotLoad(name, what, remedy) {
    return `Pelinvort could not load: ${name} ${what}. Reload later, or ask whoever runs this site to ${remedy}.`;
  }

  function damaged(name) {
    return cannotLoad(name, "is damaged", "upload the game's whole folder again");
  }

  // CRC-32, zlib's: the packer (web-pack.sh) writes each file's into
  // pelinvort-data.js, so that a file damaged on its way to the site is
  // named as such, not left to fail somewhere in the game.
  let crcTable = null;

  function crc32(bytes) {
    if (!crcTable) {
      crcTable = new Int32Array(256);
      for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c;
      }
    }
    let c = -1;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  }

  function checkFiles(files) {
    const sums = module.fileSums || {};
    for (const [name, bytes] of Object.entries(files)) {
      if (name in sums && crc32(bytes) !== sums[name]) throw new LoadError(damaged(name));
    }
  }

  // Errors a player can read, for each way a file can fail to come.
  class LoadError extends Error {}
  // A sandboxed frame's fetch refused: the files come as a script instead.
  class FramedAway extends Error {}

  const FORBIDDEN =
    "Pelinvort cannot run here: this site's security policy forbids WebAssembly. Ask whoever " +
    "runs this site to allow it ('wasm-unsafe-eval' in its Content-Security-Policy).";

  function fromFile() {
    return new LoadError(
      "Pelinvort cannot run from a file opened on this computer: the browser will not let it " +
        "read its own files. Serve its folder instead (for example `python3 -m http.server` in " +
        "it) and open the address that prints."
    );
  }

  // A frame sandboxed without allow-same-origin has an origin of its own,
  // which the site's files are not of: the browser hands them to the page by
  // fetch only where the site allows every origin, and as scripts always.
  const opaque = window.origin === "null" && location.protocol !== "file:";

  function framedAway() {
    return new LoadError(
      "Pelinvort could not load: its frame is sandboxed without allow-same-origin, which keeps " +
        "the game's files from it, and pelinvort-framed.js did not come either. Ask whoever " +
        "runs this site to upload the game's whole folder, to add allow-same-origin to the " +
        'frame\'s sandbox, or to send the header "Access-Control-Allow-Origin: *" with its files.'
    );
  }

  function dropped(name) {
    return new LoadError(
      `Pelinvort could not load: the connection dropped while ${name} was loading. ` +
        "Check it and reload the page."
    );
  }

  // `progress` hears the bytes come as they are unpacked, whatever the server
  // sends over the wire (gzip, say).
  async function download(name, progress) {
    let response;
    try {
      response = await fetch(name, { credentials: "same-origin" });
    } catch (error) {
      if (location.protocol === "file:") throw fromFile();
      if (opaque) throw new FramedAway();
      throw new LoadError(
        `Pelinvort could not load ${name}: the connection failed. Check it and reload the page.`
      );
    }
    if (!response.ok) {
      const what =
        response.status === 404 ? "is missing from this site" : `was refused (error ${response.status})`;
      throw new LoadError(cannotLoad(name, what, "upload the game's whole folder"));
    }
    const type = response.headers.get("Content-Type");
    progress(name, 0);
    try {
      if (!response.body || !response.body.getReader) {
        const whole = await response.arrayBuffer();
        progress(name, whole.byteLength);
        return { bytes: new Uint8Array(whole), type };
      }
      const reader = response.body.getReader();
      const parts = [];
      let got = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        got += value.byteLength;
        progress(name, got);
      }
      // A link that drops may end the body early without an error (WebKit): cut
      // short of what the server said it sends, as it sends it.
      const sent = Number(response.headers.get("Content-Length"));
      if (!response.headers.get("Content-Encoding") && sent && got < sent) throw dropped(name);
      const bytes = new Uint8Array(got);
      let at = 0;
      for (const part of parts) {
        bytes.set(part, at);
        at += part.byteLength;
      }
      return { bytes, type };
    } catch (error) {
      throw error instanceof LoadError ? error : dropped(name);
    }
  }

  // Why a script did not run, asked of the server once it has failed.
  async function scriptFailure(name) {
    if (location.protocol === "file:") return fromFile().message;
    try {
      const response = await fetch(name, { method: "HEAD", credentials: "same-origin" });
      const type = (response.headers.get("Content-Type") || "no type").split(";")[0];
      if (response.status === 404) {
        return cannotLoad(name, "is missing from this site", "upload the game's whole folder");
      }
      if (response.ok && !/javascript|ecmascript/i.test(type)) {
        return cannotLoad(
          name,
          `comes as ${type}, which the browser will not run`,
          "serve .js files as JavaScript"
        );
      }
    } catch (error) {
      // Unreachable now: said below as any other failure.
    }
    return cannotLoad(name, "could not be loaded", "check that it is there and served as JavaScript");
  }

  function addScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = name;
      script.async = false;
      script.onload = resolve;
      script.onerror = () => scriptFailure(name).then((line) => reject(new LoadError(line)));
      document.body.appendChild(script);
    });
  }

  // An error thrown while the game's scripts start (one served as something
  // else than the script, say) stops the loading in words too.
  window.addEventListener("error", (event) => {
    const script = /pelinvort(-data)?\.js/.exec(event.filename || "");
    if (phase === "loading" && script) {
      fail(
        `Pelinvort could not start: ${script[0]} on this site is damaged. Reload later, or ask ` +
          "whoever runs this site to upload the game's whole folder again.",
        event.message
      );
    }
  });

  // In a frame sandboxed without its origin, where the browser hands the page
  // the site's files only as scripts: both, base64 in one (web-pack.sh).
  async function framedFiles(names) {
    try {
      await addScript("pelinvort-framed.js");
    } catch (error) {
      throw framedAway();
    }
    const files = module.framedFiles;
    delete module.framedFiles;
    return names.map((name) => {
      const text = atob(files[name]);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      return { bytes, type: null };
    });
  }

  // The sizes of the game's files as built (web-pack.sh writes them into the
  // page), for the loading line's total.
  function builtSizes() {
    const sizes = {};
    const words = (status.dataset.sizes || "").split(" ");
    for (let i = 0; i + 1 < words.length; i += 2) sizes[words[i]] = Number(words[i + 1]);
    return sizes;
  }

  // Some engines (WebKit) refuse the game's code only as they start it: the
  // policy's own report says why.
  let wasmForbidden = false;
  document.addEventListener("securitypolicyviolation", (event) => {
    if (/eval/.test(event.blockedURI) && /^script-src/.test(event.effectiveDirective)) {
      wasmForbidden = true;
    }
  });

  // A policy that forbids compiling WebAssembly (no 'wasm-unsafe-eval' in a
  // Content-Security-Policy) or a browser without it: said before any file
  // is fetched. An empty module compiles wherever the game's would.
  function canCompile() {
    if (typeof WebAssembly !== "object") return false;
    try {
      const empty = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);
      new WebAssembly.Instance(new WebAssembly.Module(empty));
      return !wasmForbidden;
    } catch (error) {
      return false;
    }
  }

  async function load() {
    if (location.protocol === "file:") throw fromFile();
    if (!canCompile()) {
      throw new LoadError(
        typeof WebAssembly !== "object"
          ? "Pelinvort cannot run in this browser: it has no WebAssembly, or it is turned off. " +
            "Turn it on, or play in another browser."
          : FORBIDDEN
      );
    }
    const names = ["pelinvort.wasm", "pelinvort.data"];
    const sizes = builtSizes();
    const done = {};
    function progress(name, got) {
      done[name] = got;
      const all = names.reduce((sum, n) => sum + (sizes[n] || 0), 0);
      const have = names.reduce((sum, n) => sum + (done[n] || 0), 0);
      const known = names.every((n) => sizes[n]) && have <= all;
      const kB = (bytes) => Math.round(bytes / 1024);
      loadingLine = known
        ? `Loading Pelinvort… ${kB(have)} of ${kB(all)} kB`
        : `Loading Pelinvort… ${kB(have)} kB`;
      if (phase === "loading") say(loadingLine + (keysWhileLoading ? EARLY_KEY : ""));
    }
    let code, data;
    try {
      [code, data] = await Promise.all(names.map((name) => download(name, progress)));
    } catch (error) {
      if (!(error instanceof FramedAway)) throw error;
      [code, data] = await framedFiles(names);
    }
    const magic = [0x00, 0x61, 0x73, 0x6d];
    if (code.bytes.length < 4 || magic.some((b, i) => code.bytes[i] !== b)) {
      const type = (code.type || "no type").split(";")[0];
      throw new LoadError(
        cannotLoad("pelinvort.wasm", `is not the game's code (it came as ${type})`, "upload the game's whole folder")
      );
    }
    if (code.type && !/application\/wasm/i.test(code.type)) {
      // The page reads the bytes itself, so the type changes nothing here.
      console.warn(`pelinvort.wasm came as ${code.type}; a server should send .wasm files as application/wasm`);
    }
    module.wasmBinary = code.bytes.buffer;
    fetched["pelinvort.data"] = data.bytes.buffer;
    loadingLine = "Starting Pelinvort…";
    say(loadingLine + (keysWhileLoading ? EARLY_KEY : ""));
    await addScript("pelinvort-data.js");
    if (phase === "stopped") return;
    checkFiles({ "pelinvort.wasm": code.bytes, "pelinvort.data": data.bytes });
    await addScript("pelinvort.js");
  }

  load().catch((error) => {
    if (error instanceof LoadError) fail(error.message);
    else fail("Pelinvort could not load. Reload the page to try again.", String(error));
  });

  return module;
})();
