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
// alone holds (relay.js says how). marks gives, for each channel the call
// named, how many messages the shell sent on it before answering, so the
// promise settles only after those messages were handled, whatever the order
// in which the two roads deliver them. Messages carry their sequence number
// and are held until the ones before them have been handled. A large answer
// to a call without arguments comes with "keep", a token the page names as
// "held" on the command's next call; when the shell's answer is still the
// same text, it replies "again" with that token instead of the value, and
// the call resolves with the value kept.
//
// Page scripts share this world and may replace what it offers (the
// prototypes of events, elements, functions, promises and strings, or JSON
// itself). Such a replacement must never be handed the bridge's element, a
// call's text or the resolvers of a call, nor answer a call in the shell's
// place, so every function and object used here is taken before any page
// script runs: each function is called through a binding made now, records
// have no prototype, a reply is read by its own members only, and no promise
// of the bridge is chained through `then`.
(() => {
  "use strict";
  if (window.__larkpen) return;

  const { bind, call: callOn } = Function.prototype;
  /** `uncurry(method)(self, ...args)` runs the method on self, never looking at self's prototypes or at Function's. */
  const uncurry = bind.call(bind, callOn);
  const getter = (prototype, name) => uncurry(Object.getOwnPropertyDescriptor(prototype, name).get);

  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const { create, defineProperty, freeze, isFrozen, keys, hasOwn } = Object;
  const isArray = Array.isArray;
  const toText = String;
  const toNumber = Number;
  const isInteger = Number.isInteger;
  const later = setTimeout;
  const PromiseOf = Promise;
  const PlainEvent = Event;
  const DetailEvent = CustomEvent;
  const request = fetch;
  const BlobPrototype = Blob.prototype;

  const dispatch = uncurry(EventTarget.prototype.dispatchEvent);
  const listen = uncurry(EventTarget.prototype.addEventListener);
  const unlisten = uncurry(EventTarget.prototype.removeEventListener);
  const append = uncurry(Node.prototype.appendChild);
  const detach = uncurry(Element.prototype.remove);
  const rootOf = getter(Document.prototype, "documentElement");
  const detailOf = getter(CustomEvent.prototype, "detail");
  const indexOf = uncurry(String.prototype.indexOf);
  const slice = uncurry(String.prototype.slice);
  const startsWith = uncurry(String.prototype.startsWith);
  const isPrototypeOf = uncurry(Object.prototype.isPrototypeOf);
  const bytesOf = uncurry(Blob.prototype.arrayBuffer);
  const promiseThen = uncurry(Promise.prototype.then);
  const replyOk = getter(Response.prototype, "ok");
  const replyText = uncurry(Response.prototype.text);

  /** A record of the bridge's own: no prototype, so no page setter or getter meets it. */
  const record = () => create(null);
  /** The member the reply itself holds; one it lacks is undefined, whatever Object.prototype has. */
  const own = (value, name) => (hasOwn(value, name) ? value[name] : undefined);
  /** Adds an item at the end of a list without running a setter of Array.prototype or a getter of Object.prototype. */
  const push = (list, item) => {
    const member = record();
    member.value = item;
    member.writable = member.enumerable = member.configurable = true;
    defineProperty(list, list.length, member);
  };
  /** An event with a text, its init a record of its own, so no page getter reads the text. */
  const textEvent = (type, text) => {
    const init = record();
    init.detail = text;
    return new DetailEvent(type, init);
  };

  const port = document.createElement("larkpen-bridge");
  const waiting = record();
  let nextCall = 1;
  let connected = false;

  listen(port, "larkpen-bridge-connected", () => {
    connected = true;
  });
  listen(port, "larkpen-reply", (event) => {
    const detail = toText(detailOf(event));
    const space = indexOf(detail, " ");
    const id = slice(detail, 0, space);
    const text = slice(detail, space + 1);
    const answer = waiting[id];
    if (!answer) return;
    delete waiting[id];
    if (startsWith(text, "!")) answer.failed(slice(text, 1));
    else answer.replied(text);
  });

  // Offered now and again when the shell's end announces itself, whichever
  // of the two scripts ran first.
  function offer() {
    if (!connected) {
      append(rootOf(document), port);
      dispatch(port, new PlainEvent("larkpen-bridge-open"));
      detach(port);
    }
    if (connected) unlisten(document, "larkpen-bridge-ready", offer);
  }
  listen(document, "larkpen-bridge-ready", offer);
  offer();

  /** Posts a call's text; `replied` gets the reply's text, `failed` the text of a post that failed. */
  function post(text, replied, failed) {
    if (!connected) return failed("the shell's end of the bridge is missing");
    const id = toText(nextCall++);
    const answer = record();
    answer.replied = replied;
    answer.failed = failed;
    waiting[id] = answer;
    dispatch(port, textEvent("larkpen-call", id + " " + text));
  }

  const PREFIX = "__CHANNEL__:";
  // The close listener's channel must outlive the listen call.
  const KEEPS_CHANNELS = "plugin:event|listen";
  const channels = record();
  let nextId = 1;
  let nextWaiter = 1;

  /** The ids of the channels that the value names, each once, in the order met. */
  function channelIds(value, found, named) {
    if (typeof value === "string") {
      if (startsWith(value, PREFIX)) {
        const id = toNumber(slice(value, PREFIX.length));
        if (isInteger(id) && id > 0 && !found[id]) {
          found[id] = true;
          push(named, id);
        }
      }
    } else if (isArray(value)) {
      for (let i = 0; i < value.length; i++) channelIds(value[i], found, named);
    } else if (value !== null && typeof value === "object") {
      const names = keys(value);
      for (let i = 0; i < names.length; i++) channelIds(value[names[i]], found, named);
    }
    return named;
  }

  function settleWhenDelivered(marks, settle) {
    // The channels still owed messages, and how many each has to have handled.
    const owed = record();
    let count = 0;
    if (marks !== null && typeof marks === "object") {
      const ids = keys(marks);
      for (let i = 0; i < ids.length; i++) {
        const channel = channels[ids[i]];
        if (channel && channel.next < marks[ids[i]]) {
          const entry = record();
          entry.channel = channel;
          entry.count = marks[ids[i]];
          owed[count++] = entry;
        }
      }
    }
    if (count === 0) return settle();
    const waiter = nextWaiter++;
    const check = () => {
      for (let i = 0; i < count; i++) {
        if (owed[i].channel.next < owed[i].count && !owed[i].channel.released) return;
      }
      for (let i = 0; i < count; i++) delete owed[i].channel.waiters[waiter];
      settle();
    };
    for (let i = 0; i < count; i++) owed[i].channel.waiters[waiter] = check;
  }

  /** Runs every waiter of the channel, each as it stands now. */
  function wake(channel) {
    const waiters = keys(channel.waiters);
    for (let i = 0; i < waiters.length; i++) {
      const check = channel.waiters[waiters[i]];
      if (check) check();
    }
  }

  function deliver(id, seq, message) {
    const channel = channels[id];
    if (!channel || seq < channel.next) return;
    channel.held[seq] = message;
    while (hasOwn(channel.held, channel.next)) {
      const next = channel.held[channel.next];
      delete channel.held[channel.next];
      channel.next += 1;
      const handle = channel.onMessage;
      try {
        handle(next);
      } catch (error) {
        later(() => {
          throw error;
        });
      }
    }
    wake(channel);
  }

  function release(id) {
    const channel = channels[id];
    if (!channel) return;
    channel.released = true;
    delete channels[id];
    wake(channel);
  }

  // The large answers kept, by command name. Every call that the shell
  // answers "again" gets the same value, so it is frozen.
  const kept = record();

  function deepFreeze(value) {
    if (value === null || typeof value !== "object" || isFrozen(value)) return value;
    const names = keys(value);
    for (let i = 0; i < names.length; i++) deepFreeze(value[names[i]]);
    return freeze(value);
  }

  function invoke(cmd, args) {
    return new PromiseOf((resolve, reject) => makeCall(toText(cmd), args, true, resolve, reject));
  }

  /** Makes one call and settles it through `resolve` or `reject`, the resolvers of the caller's promise. */
  function makeCall(name, args, mayReuse, resolve, reject) {
    const payload = args === undefined || args === null ? {} : args;
    let named;
    let text;
    try {
      named = channelIds(payload, record(), []);
      const envelope = record();
      envelope.cmd = name;
      envelope.args = payload;
      envelope.channels = named;
      const held = mayReuse ? kept[name] : undefined;
      if (held) envelope.held = held.token;
      text = stringify(envelope);
    } catch (error) {
      return reject(toText(error));
    }
    post(
      text,
      (replyText) => {
        let reply;
        try {
          reply = parse(replyText);
        } catch (error) {
          return reject(toText(error));
        }
        let value = own(reply, "value");
        const again = own(reply, "again");
        const keep = own(reply, "keep");
        if (again !== undefined) {
          const held = kept[name];
          // Another answer replaced the value meanwhile: ask for the whole one.
          if (!held || held.token !== again) return makeCall(name, args, false, resolve, reject);
          value = held.value;
        } else if (keep !== undefined) {
          const entry = record();
          entry.token = keep;
          entry.value = deepFreeze(value);
          kept[name] = entry;
        }
        settleWhenDelivered(own(reply, "marks"), () => {
          if (name !== KEEPS_CHANNELS) for (let i = 0; i < named.length; i++) release(named[i]);
          if (own(reply, "ok") === true) resolve(value === undefined ? null : value);
          else reject(toText(own(reply, "error")));
        });
      },
      (failure) => reject(toText(failure)),
    );
  }

  /** Posts to the app's own scheme, the request's settings a record of the bridge's own. */
  function postBytes(path, body) {
    const init = record();
    init.method = "POST";
    if (body !== undefined) init.body = body;
    return request(path, init);
  }

  // Byte data goes ahead of its call as the body of a request to the app's
  // own scheme, and the call names it with the text this answers; null when
  // the shell does not keep it (larger than any command takes). A file that
  // came from a drop goes on from the disk, unless it changed there. A blob
  // goes as its bytes: the web view cannot hand the shell a blob body.
  function stageBytes(data) {
    return new PromiseOf((resolve, reject) => {
      const whole = (body) =>
        promiseThen(postBytes("/__larkpen/bytes", body), (reply) => (replyOk(reply) ? promiseThen(replyText(reply), resolve, reject) : resolve(null)), reject);
      const asBytes = () => {
        if (data !== null && typeof data === "object" && isPrototypeOf(BlobPrototype, data)) promiseThen(bytesOf(data), whole, reject);
        else whole(data);
      };
      const desktop = window.__larkpenDesktop;
      const dropped = desktop && desktop.droppedId(data);
      if (!dropped) return asBytes();
      promiseThen(
        postBytes("/__larkpen/bytes/dropped/" + dropped),
        (reply) => (replyOk(reply) ? promiseThen(replyText(reply), resolve, reject) : asBytes()),
        reject,
      );
    });
  }

  function registerChannel(onMessage) {
    const id = nextId++;
    const channel = record();
    channel.onMessage = onMessage;
    channel.next = 0;
    channel.held = record();
    channel.waiters = record();
    channel.released = false;
    channels[id] = channel;
    return id;
  }

  function unregisterChannel(id) {
    release(toNumber(id));
  }

  const bridge = freeze({ invoke, registerChannel, unregisterChannel, stageBytes });
  defineProperty(window, "__larkpen", { value: bridge, enumerable: false, configurable: false, writable: false });
  defineProperty(window, "__larkpenDeliver", { value: deliver, enumerable: false, configurable: false, writable: false });
})();
