// Runs after the page's own handlers (bubble phase on the window), so a
// click the page already handled is left alone.
(() => {
  "use strict";
  const SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start ? start.closest("a") : null;
    if (!link || !link.href) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, window.location.href);
    } catch {
      return;
    }
    if (!SCHEMES.has(url.protocol)) return;
    event.preventDefault();
    window.__larkpen.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
