// Runs after page.js: where it did not come, the loading line says so rather
// than "Loading" for ever (a site's security policy may forbid the inline
// handler this would otherwise be).
"use strict";
if (!window.Module) {
  const status = document.getElementById("status");
  status.className = "failed";
  status.setAttribute("role", "alert");
  status.textContent =
    "Pelinvort could not load: this site has no page.js. Reload later, or ask whoever runs " +
    "this site to upload the game\u2019s whole folder.";
  document.querySelector("main").classList.add("failed");
}
