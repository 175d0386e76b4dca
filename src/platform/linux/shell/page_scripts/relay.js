// The shell's end of the bridge inside the page. It runs in a script world of
// its own in the app page's top frame, the one place that can reach the
// "larkpen" message handler: no page script runs in this world and no
// sub-frame has this script, so no other code can post a call, and the
// launch's invoke key, which this closure alone holds, never meets a page
// script or its prototypes. This file is one function expression; the shell
// calls it with the key.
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
  const handler = window.webkit.messageHandlers.larkpen;
  let port = null;

  function reply(id, text) {
    port.dispatchEvent(new CustomEvent("larkpen-reply", { detail: id + " " + text }));
  }

  function call(event) {
    const detail = String(event.detail);
    const space = detail.indexOf(" ");
    const id = detail.slice(0, space);
    const text = detail.slice(space + 1);
    // The key goes in front of the page's members: a text that is no object
    // stays no JSON, and the shell says so.
    handler.postMessage('{"key":"' + invokeKey + '",' + text.slice(1)).then(
      (answer) => reply(id, answer),
      (error) => reply(id, "!" + String(error && error.message ? error.message : error)),
    );
  }

  function open(event) {
    if (port !== null) return;
    port = event.target;
    document.removeEventListener("larkpen-bridge-open", open, true);
    port.addEventListener("larkpen-call", call);
    port.dispatchEvent(new CustomEvent("larkpen-bridge-connected"));
  }

  document.addEventListener("larkpen-bridge-open", open, true);
  document.dispatchEvent(new CustomEvent("larkpen-bridge-ready"));
})
