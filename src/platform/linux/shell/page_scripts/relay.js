// The shell's end of the bridge inside the page. It runs in a script world of
// its own in the app page's top frame, the one place that can reach the
// "larkpen" message handler: no page script runs in this world and no
// sub-frame has this script, so no other code can post a call, and the
// launch's invoke key, which this closure alone holds, never meets a page
// script or its prototypes. All the same, every function it calls is taken
// when it starts, as the page's bridge does, so that nothing it uses is
// looked up later. This file is one function expression; the shell calls it
// with the key.
//
// The page's bridge (bridge.js) offers it an element of its own, which the
// two then share and nothing else sees: on "larkpen-bridge-open" from that
// element it answers "larkpen-bridge-connected" there and takes no other
// offer. Whichever of the two scripts runs first, the one that runs second
// completes the meeting ("larkpen-bridge-ready" asks the bridge to offer
// again). A call comes as "larkpen-call" with the detail "ID TEXT", TEXT the
// call's JSON object without the key; the reply goes back as "larkpen-reply"
// with "ID REPLY" once the shell answers, or "ID !ERROR" if the post failed.
((invokeKey) => {
  "use strict";
  const { bind, call: callOn } = Function.prototype;
  const uncurry = bind.call(bind, callOn);
  const getter = (prototype, name) => uncurry(Object.getOwnPropertyDescriptor(prototype, name).get);

  const handler = window.webkit.messageHandlers.larkpen;
  const postToShell = uncurry(handler.postMessage);
  const toText = String;
  const DetailEvent = CustomEvent;
  const dispatch = uncurry(EventTarget.prototype.dispatchEvent);
  const listen = uncurry(EventTarget.prototype.addEventListener);
  const unlisten = uncurry(EventTarget.prototype.removeEventListener);
  const detailOf = getter(CustomEvent.prototype, "detail");
  const targetOf = getter(Event.prototype, "target");
  const indexOf = uncurry(String.prototype.indexOf);
  const slice = uncurry(String.prototype.slice);
  const promiseThen = uncurry(Promise.prototype.then);
  const withDetail = (detail) => {
    const init = Object.create(null);
    if (detail !== undefined) init.detail = detail;
    return init;
  };
  let port = null;

  function reply(id, text) {
    dispatch(port, new DetailEvent("larkpen-reply", withDetail(id + " " + text)));
  }

  function call(event) {
    const detail = toText(detailOf(event));
    const space = indexOf(detail, " ");
    const id = slice(detail, 0, space);
    const text = slice(detail, space + 1);
    // The key goes in front of the page's members: a text that is no object
    // stays no JSON, and the shell says so.
    promiseThen(
      postToShell(handler, '{"key":"' + invokeKey + '",' + slice(text, 1)),
      (answer) => reply(id, answer),
      (error) => reply(id, "!" + toText(error && error.message ? error.message : error)),
    );
  }

  function open(event) {
    if (port !== null) return;
    port = targetOf(event);
    unlisten(document, "larkpen-bridge-open", open, true);
    listen(port, "larkpen-call", call);
    dispatch(port, new DetailEvent("larkpen-bridge-connected", withDetail()));
  }

  listen(document, "larkpen-bridge-open", open, true);
  dispatch(document, new DetailEvent("larkpen-bridge-ready", withDetail()));
})
