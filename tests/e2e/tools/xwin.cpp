// Looks at and closes the test program's top-level window from outside, as a
// window manager would.
//   xwin info PID [TITLE]    prints "title=… width=… height=… icon=WxH" of the window of PID
//   xwin close PID [TITLE]   sends the window WM_DELETE_WINDOW (the close button)
// With TITLE, only a window of that title counts (a dialog of the program).
// Exit code 0 when the window was found, 1 otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads one number from a window property. The fallback comes back when the request fails, or when
// the property is absent, of another type or not in 32-bit units, so -1 can stand for "no process
// id" in find().
long cardinal(Display* display, Window window, const char* name, long fallback) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long value = fallback;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 2, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands format 32 data over as an array of C long, even where long has 64 bits, so the
    // cast must be to long and not to a 32-bit type.
    if (count >= 1 && format == 32) value = reinterpret_cast<long*>(data)[0];
    XFree(data);
  }
  return value;
}

// _NET_WM_ICON starts with the width and height of its first image, followed by the pixels. Asking
// for two units fetches just that pair: 48 and 48 give "48x48". Without both numbers the answer
// stays "none".
std::string icon_size(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string size = "none";
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (count == 2) {
      long* values = reinterpret_cast<long*>(data);
      size = std::to_string(values[0]) + "x" + std::to_string(values[1]);
    }
    XFree(data);
  }
  return size;
}

std::string title_of(Display* display, Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// Searches depth first, a window before its children, because a window manager may wrap the
// program's window in a frame of its own. The process id alone isn't enough: unmapped windows are
// passed over, and a given title must match exactly. Returns 0 when nothing fits.
Window find(Display* display, Window window, long pid, const char* title) {
  XWindowAttributes attributes;
  if (cardinal(display, window, "_NET_WM_PID", -1) == pid && XGetWindowAttributes(display, window, &attributes) &&
      attributes.map_state == IsViewable && (title == nullptr || title_of(display, window) == title)) {
    return window;
  }
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    // The first match ends the loop but not the function, so the child list is still freed at each
    // level of the recursion.
    for (unsigned int i = 0; i < count && !found; ++i) found = find(display, children[i], pid, title);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (std::strcmp(argv[1], "info") != 0 && std::strcmp(argv[1], "close") != 0)) {
    std::fprintf(stderr, "usage: xwin info|close PID [TITLE]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xwin: cannot open display\n");
    return 1;
  }
  Window window = find(display, DefaultRootWindow(display), std::atol(argv[2]), argc == 4 ? argv[3] : nullptr);
  if (!window) {
    std::fprintf(stderr, "xwin: no window of process %s\n", argv[2]);
    return 1;
  }
  if (std::strcmp(argv[1], "info") == 0) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    std::printf("title=%s width=%d height=%d icon=%s\n", title_of(display, window).c_str(), attributes.width,
                attributes.height, icon_size(display, window).c_str());
  } else {
    XEvent event;
    // Clears the data words that are not set below.
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Format 32 means the message travels in data.l: the protocol's atom first, then a timestamp.
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. That program decides whether to close, so exit code 0 doesn't prove that the window
    // is gone.
    XSendEvent(display, window, False, NoEventMask, &event);
  }
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}
