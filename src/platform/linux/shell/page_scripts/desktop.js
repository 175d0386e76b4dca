// The desktop's side of drags and pastes, which the shell reports because the
// web view does not hand such files to the page: the page gets its own drag
// events where a drag of files from outside is (drag answers whether the
// element there takes a drop: it cancelled dragover or is editable), its
// drop event with the files, and, when the clipboard holds an image, its
// paste event with the image as a file beside the clipboard's text.
(() => {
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
})();
