// Keeps the shell's key mark (key_drain.h) from the page: a key press of no
// key, which the shell sends behind the keys still queued in the window to
// learn when the page has had them. No page handler sees it, so none can use
// it up: the web view gives the mark back to the shell only when the page
// leaves it unused. It runs in the bridge's own world, before any page script.
window.addEventListener(
  "keydown",
  (event) => {
    if (event.key === "Unidentified" && event.code === "Unidentified") event.stopImmediatePropagation();
  },
  true,
);
