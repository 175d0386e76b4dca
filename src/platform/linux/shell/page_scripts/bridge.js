// The page's side of the bridge: window.__larkpen (invoke, registerChannel,
// unregisterChannel, stageBytes). The shell adds it to the app page's top
// frame only, before the page's own scripts run.
//
// A call travels as one JSON text {cmd, args, channels, held}; the reply is
// one JSON text {ok, value | error | again, keep, marks}. The calls go to the
// shell's end of the bridge (relay.js), which runs in a script world of its
// own, puts the launch's invoke key in front and posts them: the key never
// reaches this world, so no page script can learn it, and a sub-frame has no
// way to post at all. The two meet through an element that this closure
// alone holds (relay.js says how); what builds a call (JSON.stringify and
// the call object, which has no prototype) is taken before any page script
// runs. marks gives, for each channel the call named, how many messages the
// shell sent on it before answering, so the promise settles only after those
// messages were handled, whatever the order in which the two roads deliver
// them. Messages carry their sequence number and are held until the ones
// before them have been handled. A large answer to a call without arguments
// comes with "keep", a token the page names as "held" on the command's next
// call; when the shell's answer is still the same text, it replies "again"
// with that token instead of the value, and the call resolves with the value
// kept.
(() => {
  "use strict";
  if (window.__larkpen) return;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const create = Object.create;
  const withoutPrototype = () => create(null);
  const port = document.createElement("larkpen-bridge");
  const waiting = new Map();
  let nextCall = 1;
  let connected = false;

  port.addEventListener("larkpen-bridge-connected", () => {
    connected = true;
  });
  port.addEventListener("larkpen-reply", (event) => {
    const detail = String(event.detail);
    const space = detail.indexOf(" ");
    const id = Number(detail.slice(0, space));
    const text = detail.slice(space + 1);
    const call = waiting.get(id);
    if (!call) return;
    waiting.delete(id);
    if (text.startsWith("!")) call.reject(new Error(text.slice(1)));
    else call.resolve(text);
  });

  // Offered now and again when the shell's end announces itself, whichever
  // of the two scripts ran first.
  function offer() {
    if (!connected) {
      document.documentElement.appendChild(port);
      port.dispatchEvent(new Event("larkpen-bridge-open"));
      port.remove();
    }
    if (connected) document.removeEventListener("larkpen-bridge-ready", offer);
  }
  document.addEventListener("larkpen-bridge-ready", offer);
  offer();

  function post(text) {
    if (!connected) return Promise.reject(new Error("the shell's end of the bridge is missing"));
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      waiting.set(id, { resolve, reject });
      port.dispatchEvent(new CustomEvent("larkpen-call", { detail: id + " " + text }));
    });
  }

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

  // The large answers kept, by command name. Every call that the shell
  // answers "again" gets the same value, so it is frozen.
  const kept = new Map();

  function freeze(value) {
    if (value === null || typeof value !== "object" || Object.isFrozen(value)) return value;
    for (const member of Object.values(value)) freeze(member);
    return Object.freeze(value);
  }

  function invoke(cmd, args) {
    return send(String(cmd), args, true);
  }

  function send(name, args, mayReuse) {
    const payload = args === undefined || args === null ? {} : args;
    let named;
    let text;
    try {
      named = [...channelIds(payload, new Set())];
      const call = withoutPrototype();
      call.cmd = name;
      call.args = payload;
      call.channels = named;
      const held = mayReuse ? kept.get(name) : undefined;
      if (held) call.held = held.token;
      text = stringify(call);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(text).then(
      (replyText) => {
        const reply = parse(replyText);
        if (reply.again !== undefined) {
          const held = kept.get(name);
          // Another answer replaced the value meanwhile: ask for the whole one.
          if (!held || held.token !== reply.again) return send(name, args, false);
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
})();
