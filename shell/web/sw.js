// The page's service worker: it keeps one version of the game's files, whole,
// so that the page starts with the server gone. web-offline.sh writes below
// the files and their SHA-256 and names the version by them, so a new upload
// is a new worker. That worker fetches its own files, checked against their
// sums, into a cache of its own; it takes over once no page runs the older
// version, or when the only page of the game is loaded anew, and then drops
// the older version's cache. A page only ever gets the files of one version.
"use strict";

const VERSION = "";
const FILES = {};

const SCOPE = new URL(self.registration.scope);
// Caches are the origin's, shared with whatever else it hosts: this game's
// at this address are told apart by the prefix.
const PREFIX = `pelinvort ${SCOPE.href} `;
const CACHE = PREFIX + VERSION;

function address(name) {
  return new URL(name, SCOPE).href;
}

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The file as kept: its bytes and what describes them, not how they came
// (compressed, in chunks).
function keptResponse(response, bytes) {
  const headers = new Headers(response.headers);
  for (const name of ["Content-Encoding", "Content-Length", "Transfer-Encoding"]) {
    headers.delete(name);
  }
  return new Response(bytes, { status: 200, statusText: "OK", headers });
}

// This version's `name` from the server, or an error when the server holds
// another version's (an upload under way, a newer one). Asked first of the
// browser's cache, revalidated, which has the file from the visit that
// registered the worker; then of the server alone.
async function fetchChecked(name) {
  for (const cache of ["no-cache", "reload"]) {
    const response = await fetch(address(name), { cache, credentials: "same-origin" });
    if (!response.ok) throw new Error(`${name}: ${response.status} from the server`);
    const bytes = await response.arrayBuffer();
    if ((await sha256(bytes)) === FILES[name]) return keptResponse(response, bytes);
  }
  throw new Error(`${name} on the server is not version ${VERSION}'s`);
}

self.addEventListener("install", (event) => {
  event.waitUntil(
    (async () => {
      const names = Object.keys(FILES);
      const responses = await Promise.all(names.map(fetchChecked));
      const cache = await caches.open(CACHE);
      await Promise.all(names.map((name, i) => cache.put(address(name), responses[i])));
    })().catch(async (error) => {
      await caches.delete(CACHE); // never half a version; tried again on the next visit
      throw error;
    })
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
      }
      // The page that registered the worker has all its files already.
      await self.clients.claim();
    })()
  );
});

self.addEventListener("message", (event) => {
  if (event.data === "take over") self.skipWaiting();
});

// The game's file a request asks for, or null for anything else.
function fileOf(request) {
  const at = new URL(request.url);
  if (at.origin !== SCOPE.origin || !at.pathname.startsWith(SCOPE.pathname)) return null;
  let name;
  try {
    name = decodeURIComponent(at.pathname.slice(SCOPE.pathname.length));
  } catch (error) {
    return null;
  }
  if (name === "" && request.mode === "navigate") name = "index.html";
  return Object.prototype.hasOwnProperty.call(FILES, name) ? name : null;
}

// A newer version is kept and waits, and the page being loaded is the only
// one of the game: the newer version takes over and the load starts again,
// under it.
async function newerWaits() {
  const waiting = self.registration.waiting;
  if (!waiting || waiting.state !== "installed") return false;
  return (await self.clients.matchAll({ type: "window" })).length <= 1;
}

// What a load answers while the newer version takes over: a dark, empty page
// that loads the game again a second later. Not at once: the older version
// must be left idle for the newer one to take over, and a load it answers at
// once again and again may keep it busy.
const HANDING_OVER =
  '<!doctype html><meta charset="utf-8"><meta name="color-scheme" content="dark">' +
  "<title>Pelinvort</title>";

async function answer(request, name) {
  if (request.mode === "navigate" && (await newerWaits())) {
    self.registration.waiting.postMessage("take over");
    return new Response(HANDING_OVER, {
      headers: { "Content-Type": "text/html; charset=utf-8", Refresh: "1" },
    });
  }
  // Only this version's cache, and never made anew if a newer version has
  // dropped it.
  const kept = await caches.match(address(name), { cacheName: CACHE });
  if (kept) return kept;
  // Not kept (the cache cleared by hand, or dropped by a newer version while
  // this one ends): the server's copy, if it is still this version's.
  try {
    return await fetchChecked(name);
  } catch (error) {
    return Response.error();
  }
}

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  const name = fileOf(event.request);
  if (name !== null) event.respondWith(answer(event.request, name));
});
