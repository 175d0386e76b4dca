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

  // Large answers of calls without page arguments, by command name: the
  // shell answers "again" for the value named here when its answer has not
  // changed. Kept values are shared by every answer that names them, so
  // they are frozen.
  const kept = new Map();

  function freeze(value) {
    if (value === null || typeof value !== "object" || Object.isFrozen(value)) return value;
    for (const member of Object.values(value)) freeze(member);
    return Object.freeze(value);
  }

  function invoke(cmd, args) {
    return send(cmd, args, false);
  }

  function send(cmd, args, fresh) {
    const payload = args === undefined || args === null ? {} : args;
    const name = String(cmd);
    let named;
    let text;
    try {
      named = [...channelIds(payload, new Set())];
      const call = { cmd: name, args: payload, channels: named };
      const held = fresh ? undefined : kept.get(name);
      if (held) call.held = held.token;
      text = JSON.stringify(call);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post.postMessage(text).then(
      (replyText) => {
        const reply = JSON.parse(replyText);
        if (reply.again !== undefined) {
          const held = kept.get(name);
          // Another answer replaced the value meanwhile: ask for the whole one.
          if (!held || held.token !== reply.again) return send(cmd, args, true);
          reply.value = held.value;
        } else if (reply.keep !== undefined) {
          kept.set(name, { token: reply.keep, value: freeze(reply.value) });
        }
        return new Promise((resolve, reject) => {
          settleWhenDelivered(reply.marks, () => {
            if (!KEEPS_CHANNELS.has(name)) for (const id of named) release(id);
            if (reply.ok) resolve(reply.value === undefined ? null : reply.value);
            else reject(String(reply.error));
          });
        });
      },
      (error) => Promise.reject(String(error && error.message ? error.message : error)),
    );
  }

  // Byte data goes ahead of its call as the body of a request to the app's
  // own scheme, and the call names it with the text this answers; null when
  // the shell does not keep it (larger than any command takes). A file that
  // came from a drop goes on from the disk, unless it changed there. A blob
  // goes as its bytes: the web view cannot hand the shell a blob body.
  async function stageBytes(data) {
    const desktop = window.__larkpenDesktop;
    const dropped = desktop && desktop.droppedId(data);
    if (dropped) {
      const reply = await fetch("/__larkpen/bytes/dropped/" + dropped, { method: "POST" });
      if (reply.ok) return reply.text();
    }
    const body = data instanceof Blob ? await data.arrayBuffer() : data;
    const reply = await fetch("/__larkpen/bytes", { method: "POST", body });
    return reply.ok ? reply.text() : null;
  }

  function registerChannel(onMessage) {
    const id = nextId++;
    channels.set(id, { onMessage, next: 0, held: new Map(), waiters: new Set(), released: false });
    return id;
  }

  function unregisterChannel(id) {
    release(Number(id));
  }

  const bridge = Object.freeze({ invoke, registerChannel, unregisterChannel, stageBytes });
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

// The desktop's side of drags and pastes, which the shell reports because the
// web view does not hand such files to the page: the page gets its own drag
// events where a drag of files from outside is (drag answers whether the
// element there takes a drop: it cancelled dragover or is editable), its
// drop event with the files, and, when the clipboard holds an image, its
// paste event with the image as a file beside the clipboard's text.
const char* const kDesktopScript = R"JS((() => {
  "use strict";
  if (window.__larkpenDesktop) return;
  let target = null;
  let takes = false;
  let clipboardImage = false;

  const editable = (node) => {
    const element = node instanceof Element ? node : node && node.parentElement;
    return !!element && element.isContentEditable;
  };

  function transfer(files) {
    const data = new DataTransfer();
    for (const file of files) data.items.add(file);
    data.effectAllowed = "copy";
    data.dropEffect = "copy";
    return data;
  }

  function fire(type, element, x, y, files, related) {
    const event = new DragEvent(type, {
      bubbles: true, cancelable: type !== "dragleave", composed: true, view: window,
      clientX: x, clientY: y, screenX: window.screenX + x, screenY: window.screenY + y,
      dataTransfer: transfer(files), relatedTarget: related || null,
    });
    return element.dispatchEvent(event);
  }

  function drag(x, y) {
    const element = document.elementFromPoint(x, y) || document.documentElement;
    if (element !== target) {
      const previous = target;
      target = element;
      if (previous) fire("dragleave", previous, x, y, [], element);
      fire("dragenter", element, x, y, [], previous);
    }
    takes = !fire("dragover", element, x, y, []) || editable(element);
    return takes;
  }

  function leave() {
    if (target) fire("dragleave", target, 0, 0, [], null);
    target = null;
    takes = false;
  }

  // A file too large to be stored from a drop comes without its bytes: its
  // size is the file's, and reading it fails.
  function unread(file) {
    const stand = new File([], file.name, { type: file.type, lastModified: file.lastModified });
    const refused = () => new Error("the dropped file " + file.name + " is too large to be read");
    Object.defineProperty(stand, "size", { value: file.size });
    for (const name of ["arrayBuffer", "text", "bytes"]) {
      Object.defineProperty(stand, name, { value: () => Promise.reject(refused()) });
    }
    for (const name of ["stream", "slice"]) Object.defineProperty(stand, name, { value: () => { throw refused(); } });
    return stand;
  }

  // The files of a drop: their bytes come in pieces, then the drop fires.
  let dropping = null;
  // Which dropped file each File is, so its bytes can go on from the disk.
  const dropped = new WeakMap();

  function dropStart(x, y, files) {
    const element = target;
    const taken = takes;
    target = null;
    takes = false;
    dropping = null;
    if (!element) return;
    if (!taken) return void fire("dragleave", element, x, y, [], null);
    dropping = { element, x, y, parts: files.map((file) => ({ file, pieces: [], size: 0, failed: false })) };
  }

  // Each piece becomes a blob of its own as it comes; the file is made of
  // them at the end without copying them again.
  function dropPiece(index, text) {
    const part = dropping && dropping.parts[index];
    if (!part || !part.file.delivered) return;
    const piece = new Blob([Uint8Array.fromBase64(text)]);
    part.pieces.push(piece);
    part.size += piece.size;
  }

  function dropFailed(index) {
    const part = dropping && dropping.parts[index];
    if (part) part.failed = true;
  }

  function dropEnd() {
    const drop = dropping;
    dropping = null;
    if (!drop) return;
    const files = [];
    for (const { file, pieces, size, failed } of drop.parts) {
      if (failed || (file.delivered && size !== file.size)) continue;
      const options = { type: file.type, lastModified: file.lastModified };
      const made = file.delivered ? new File(pieces, file.name, options) : unread(file);
      dropped.set(made, file.id);
      files.push(made);
    }
    if (files.length === 0) fire("dragleave", drop.element, drop.x, drop.y, [], null);
    else fire("drop", drop.element, drop.x, drop.y, files);
  }

  // Runs before the page's own listeners; only pastes into editable content
  // while the clipboard holds an image are taken over.
  window.addEventListener("paste", (event) => {
    const data = event.clipboardData;
    if (!event.isTrusted || !clipboardImage || !data || data.files.length > 0 || !editable(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const strings = [];
    for (const type of ["text/plain", "text/html", "text/uri-list"]) {
      const value = data.getData(type);
      if (value) strings.push([type, value]);
    }
    const pastedOn = event.target;
    fetch("/__larkpen/clipboard-image")
      .then((reply) => (reply.ok ? reply.blob() : null))
      .catch(() => null)
      .then((image) => {
        const files = image && image.size > 0 ? [new File([image], "image.png", { type: "image/png", lastModified: Date.now() })] : [];
        const pasted = transfer(files);
        for (const [type, value] of strings) pasted.setData(type, value);
        pastedOn.dispatchEvent(new ClipboardEvent("paste", { bubbles: true, cancelable: true, composed: true, clipboardData: pasted }));
      });
  }, true);

  const desktop = Object.freeze({
    drag,
    leave,
    dropStart,
    dropPiece,
    dropFailed,
    dropEnd,
    droppedId: (file) => dropped.get(file),
    clipboard: (holdsImage) => { clipboardImage = holdsImage === true; },
  });
  Object.defineProperty(window, "__larkpenDesktop", { value: desktop, enumerable: false, configurable: false, writable: false });
})();)JS";

}  // namespace larkpen::shell
