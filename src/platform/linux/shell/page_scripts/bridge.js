// The page's side of the bridge: window.__larkpen (invoke, registerChannel,
// unregisterChannel, stageBytes) over the "larkpen" script-message handler.
// This file is one function expression; the shell calls it with the
// launch's invoke key and adds it to the app page's top frame only.
//
// A call travels as one JSON text {key, cmd, args, channels}; the reply is
// one JSON text {ok, value | error, marks}. A sub-frame can reach the message
// handler but never the key, so its calls are refused. The key stays in this
// closure, and what carries it (the handler's post and JSON.stringify) is
// taken before any page script runs. marks gives, for each channel the call
// named, how many messages the shell sent on it before answering, so the
// promise settles only after those messages were handled, whatever the
// order in which the two roads deliver them. Messages carry their sequence
// number and are held until the ones before them have been handled.
((invokeKey) => {
  "use strict";
  if (window.__larkpen) return;
  const handler = window.webkit.messageHandlers.larkpen;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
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
      text = stringify({ key: invokeKey, cmd: String(cmd), args: payload, channels: named });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(text).then(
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
})
