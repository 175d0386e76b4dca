#include "platform/linux/shell/page_scripts.h"

namespace larkpen::shell {

// A call travels as one JSON text {cmd, args, channels}; the reply is one
// JSON text {ok, value | error, marks}. marks gives, for each channel the
// call named, how many messages the shell sent on it before answering, so
// the promise settles only after those messages were handled, whatever the
// order in which the two roads deliver them. Messages carry their sequence
// number and are held until the ones before them have been handled.
const char* const kBridgeScript = R"JS((() => {
  "use strict";
  if (window.__larkpen) return;
  const post = window.webkit.messageHandlers.larkpen;
  const PREFIX = "__CHANNEL__:";
  // The close listener's channel must outlive the listen call.
  const KEEPS_CHANNELS = new Set(["plugin:event|listen"]);
  const channels = new Map();
  let nextId = 1;

  function channelIds(value, found) {
    if (typeof value === "string") {
      if (value.startsWith(PREFIX)) {
        const id = Number(value.slice(PREFIX.length));
        if (Number.isInteger(id) && id > 0) found.add(id);
      }
    } else if (Array.isArray(value)) {
      for (const item of value) channelIds(item, found);
    } else if (value !== null && typeof value === "object") {
      for (const key of Object.keys(value)) channelIds(value[key], found);
    }
    return found;
  }

  function settleWhenDelivered(marks, settle) {
    const waiting = [];
    for (const [id, count] of Object.entries(marks || {})) {
      const channel = channels.get(Number(id));
      if (channel && channel.next < count) waiting.push({ channel, count });
    }
    if (waiting.length === 0) return settle();
    const check = () => {
      if (waiting.every((w) => w.channel.next >= w.count || w.channel.released)) {
        for (const w of waiting) w.channel.waiters.delete(check);
        settle();
      }
    };
    for (const w of waiting) w.channel.waiters.add(check);
  }

  function deliver(id, seq, message) {
    const channel = channels.get(id);
    if (!channel || seq < channel.next) return;
    channel.held.set(seq, message);
    while (channel.held.has(channel.next)) {
      const next = channel.held.get(channel.next);
      channel.held.delete(channel.next);
      channel.next += 1;
      try {
        channel.onMessage(next);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
    for (const waiter of [...channel.waiters]) waiter();
  }

  function release(id) {
    const channel = channels.get(id);
    if (!channel) return;
    channel.released = true;
    channels.delete(id);
    for (const waiter of [...channel.waiters]) waiter();
  }

  function invoke(cmd, args) {
    const payload = args === undefined || args === null ? {} : args;
    let named;
    let text;
    try {
      named = [...channelIds(payload, new Set())];
      text = JSON.stringify({ cmd: String(cmd), args: payload, channels: named });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post.postMessage(text).then(
      (replyText) => new Promise((resolve, reject) => {
        const reply = JSON.parse(replyText);
        settleWhenDelivered(reply.marks, () => {
          if (!KEEPS_CHANNELS.has(String(cmd))) for (const id of named) release(id);
          if (reply.ok) resolve(reply.value === undefined ? null : reply.value);
          else reject(String(reply.error));
        });
      }),
      (error) => Promise.reject(String(error && error.message ? error.message : error)),
    );
  }

  function registerChannel(onMessage) {
    const id = nextId++;
    channels.set(id, { onMessage, next: 0, held: new Map(), waiters: new Set(), released: false });
    return id;
  }

  function unregisterChannel(id) {
    release(Number(id));
  }

  const bridge = Object.freeze({ invoke, registerChannel, unregisterChannel });
  Object.defineProperty(window, "__larkpen", { value: bridge, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, "__larkpenDeliver", { value: deliver, enumerable: false, configurable: false, writable: false });
})();)JS";

// Runs after the page's own handlers (bubble phase on the window), so a
// click the page already handled is left alone.
const char* const kLinkClickScript = R"JS((() => {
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
})();)JS";

}  // namespace larkpen::shell
