// Plays the desktop's part in a test, as another program on the display would:
//   xdesktop drop PID X Y FILE...   drags the files from outside (XDND, as a
//                                   file manager does) onto the window of PID
//                                   at X,Y inside it, and drops them there;
//                                   prints "dropped" or "refused"
//   xdesktop press-drag PID X1 Y1 X2 Y2
//                                   drags with the mouse inside the window of
//                                   PID, from X1,Y1 to X2,Y2, as a user would
//   xdesktop point PID X Y          moves the mouse to X,Y inside the window
//                                   of PID and leaves it there
//   xdesktop wheel PID X Y NOTCHES  turns the mouse wheel with the mouse at
//                                   X,Y inside the window of PID, NOTCHES
//                                   down (or up, when negative)
//   xdesktop clip TYPE FILE         offers FILE's bytes as TYPE on the
//                                   clipboard; prints "ready" once it owns the
//                                   clipboard and serves it until another
//                                   program takes it or standard input closes
//   xdesktop type PID INTERVAL_MS TEXT
//                                   presses and releases the key of each
//                                   character of TEXT (printable ASCII and line
//                                   feeds), one every INTERVAL_MS, as a
//                                   keyboard sends them, never waiting for
//                                   the window to take one; the keys go where
//                                   the keyboard focus is (the window of PID
//                                   must exist; nothing is focused). Prints
//                                   each press's send time, milliseconds on
//                                   the system's real-time clock, one a line
// Exit code 0 when the drop was taken, the mouse moved or turned, the
// clipboard was served or the keys were sent, 1 otherwise (2 for a wrong call).
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Display* display = nullptr;

Atom atom(const char* name) { return XInternAtom(display, name, False); }

long cardinal(Window window, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(display, window, atom(name), 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (count == 1 && format == 32) value = reinterpret_cast<long*>(data)[0];
    XFree(data);
  }
  return value;
}

Window find_window(Window window, long pid) {
  XWindowAttributes attributes;
  if (cardinal(window, "_NET_WM_PID") == pid && XGetWindowAttributes(display, window, &attributes) &&
      attributes.map_state == IsViewable) {
    return window;
  }
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = find_window(children[i], pid);
    if (children) XFree(children);
  }
  return found;
}

// A file address as a file manager puts it in a drag: every byte outside the
// unreserved set and "/" percent-encoded.
std::string file_uri(const std::string& path) {
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/", c) != nullptr) {
      uri += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What this program offers another one through a selection.
struct Offer {
  Atom selection;
  std::vector<Atom> types;
  std::string data;
};

// Answers one request for the offer: the list of types, or the data.
void answer(const Offer& offer, const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = request.property != None ? request.property : request.target;
  if (request.target == atom("TARGETS")) {
    std::vector<Atom> targets = offer.types;
    targets.push_back(atom("TARGETS"));
    XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(targets.data()), int(targets.size()));
  } else if (std::find(offer.types.begin(), offer.types.end(), request.target) != offer.types.end()) {
    XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offer.data.data()), int(offer.data.size()));
  } else {
    reply.property = None;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

// Waits for the next event, up to the deadline; false when none came.
bool next_event(XEvent& event, Clock::time_point deadline) {
  while (!XPending(display)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, int(std::min<long long>(left, 100)));
  }
  XNextEvent(display, &event);
  return true;
}

void send_client_message(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  long data[5] = {l0, l1, l2, l3, l4};
  std::memcpy(event.xclient.data.l, data, sizeof data);
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// Serves the offer until a client message of this type arrives (its event
// returned) or the deadline passes.
bool serve_until(const Offer& offer, Atom type, XEvent& found, Clock::time_point deadline) {
  XEvent event;
  while (next_event(event, deadline)) {
    if (event.type == SelectionRequest) answer(offer, event.xselectionrequest);
    if (event.type == ClientMessage && event.xclient.message_type == type) {
      found = event;
      return true;
    }
  }
  return false;
}

int drop(long pid, int x, int y, std::vector<std::string> paths) {
  Window target = find_window(DefaultRootWindow(display), pid);
  if (!target) {
    std::fprintf(stderr, "xdesktop: no window of process %ld\n", pid);
    return 1;
  }
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);

  Offer offer{atom("XdndSelection"), {atom("text/uri-list")}, ""};
  for (const auto& path : paths) offer.data += file_uri(path) + "\r\n";
  Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, offer.selection, source, CurrentTime);

  const long version = 5;
  send_client_message(target, atom("XdndEnter"), long(source), version << 24, long(offer.types[0]), 0, 0);
  // The page decides whether it takes the drop while it is dragged over, so
  // the position goes out again until the window accepts it.
  auto deadline = Clock::now() + std::chrono::seconds(15);
  bool accepted = false;
  XEvent status;
  while (!accepted && Clock::now() < deadline) {
    send_client_message(target, atom("XdndPosition"), long(source), 0, (long(root_x) << 16) | long(root_y),
                        CurrentTime, long(atom("XdndActionCopy")));
    if (!serve_until(offer, atom("XdndStatus"), status, deadline)) break;
    accepted = (status.xclient.data.l[1] & 1) != 0;
    if (!accepted) usleep(100 * 1000);
  }
  if (!accepted) {
    send_client_message(target, atom("XdndLeave"), long(source), 0, 0, 0, 0);
    std::puts("refused");
    return 1;
  }
  send_client_message(target, atom("XdndDrop"), long(source), 0, CurrentTime, 0, 0);
  XEvent finished;
  if (!serve_until(offer, atom("XdndFinished"), finished, Clock::now() + std::chrono::seconds(15))) {
    std::puts("no answer");
    return 1;
  }
  std::puts("dropped");
  return 0;
}

Window window_of(long pid) {
  Window target = find_window(DefaultRootWindow(display), pid);
  if (!target) std::fprintf(stderr, "xdesktop: no window of process %ld\n", pid);
  return target;
}

// Puts the mouse at x, y inside the window, with the short pause of a hand.
void move_to(Window target, int x, int y) {
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
  XFlush(display);
  usleep(20 * 1000);
}

// The mouse moves in small steps with a short pause, so the program sees a
// press, a drag and a release as from a hand.
int press_drag(long pid, int x1, int y1, int x2, int y2) {
  Window target = window_of(pid);
  if (!target) return 1;
  auto move = [&](int x, int y) { move_to(target, x, y); };
  move(x1, y1);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  const int steps = 20;
  for (int i = 1; i <= steps; ++i) move(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
  // The web view starts its drag a while after the pointer has left the
  // threshold, and a drop is only taken where the drag has seen the pointer:
  // a user's hand rests on the target a moment before letting go.
  for (int i = 0; i < 10; ++i) move(x2 + (i % 2), y2);
  move(x2, y2);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XSync(display, False);
  return 0;
}

int point(long pid, int x, int y) {
  Window target = window_of(pid);
  if (!target) return 1;
  move_to(target, x, y);
  XSync(display, False);
  return 0;
}

int wheel(long pid, int x, int y, int notches) {
  Window target = window_of(pid);
  if (!target) return 1;
  move_to(target, x, y);
  // Buttons 4 and 5 are the wheel's turns up and down, a notch a press.
  unsigned int button = notches < 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
    usleep(15 * 1000);
  }
  XSync(display, False);
  return 0;
}

int clip(const char* type, const char* path) {
  Offer offer{atom("CLIPBOARD"), {atom(type)}, read_file(path)};
  Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, offer.selection, owner, CurrentTime);
  if (XGetSelectionOwner(display, offer.selection) != owner) return 1;
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) answer(offer, event.xselectionrequest);
      if (event.type == SelectionClear) return 0;
    }
    poll(fds, 2, 1000);
    if (fds[1].revents != 0) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
    }
  }
}

// A character's key and whether it needs Shift, as the keyboard map has it.
struct Stroke {
  KeyCode key;
  bool shift;
};

bool stroke_of(char c, Stroke& stroke) {
  // Printable ASCII characters are their own Latin-1 keysyms.
  KeySym symbol = c == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(c));
  if (c != '\n' && (c < 0x20 || c > 0x7e)) return false;
  stroke.key = XKeysymToKeycode(display, symbol);
  if (stroke.key == 0) return false;
  stroke.shift = XkbKeycodeToKeysym(display, stroke.key, 0, 0) != symbol;
  return !stroke.shift || XkbKeycodeToKeysym(display, stroke.key, 0, 1) == symbol;
}

double realtime_ms() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Sleeps until `start` plus `offset_ms` on the monotonic clock, so a late
// wake-up does not push back the keys after it.
void sleep_until(const timespec& start, double offset_ms) {
  long long ns = (long long)start.tv_sec * 1000000000LL + start.tv_nsec + (long long)(offset_ms * 1e6);
  timespec at{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

void send_key(KeyCode key, bool press) {
  XTestFakeKeyEvent(display, key, press ? True : False, CurrentTime);
  XSync(display, False);
}

// Each key is held a short while, as a finger does, and the presses keep a
// fixed pace whatever the window does with them.
int type(long pid, double interval_ms, const std::string& text) {
  if (!window_of(pid)) return 1;
  std::vector<Stroke> strokes(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!stroke_of(text[i], strokes[i])) {
      std::fprintf(stderr, "xdesktop: no key types character %zu of the text\n", i);
      return 2;
    }
  }
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  const double hold_ms = std::min(50.0, interval_ms / 2);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (size_t i = 0; i < strokes.size(); ++i) {
    sleep_until(start, double(i) * interval_ms);
    if (strokes[i].shift) send_key(shift, true);
    // Each time is told as its key goes, for a caller that ends the window meanwhile.
    std::printf("%.3f\n", realtime_ms());
    std::fflush(stdout);
    send_key(strokes[i].key, true);
    sleep_until(start, double(i) * interval_ms + hold_ms);
    send_key(strokes[i].key, false);
    if (strokes[i].shift) send_key(shift, false);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool is_drop = argc >= 6 && std::strcmp(argv[1], "drop") == 0;
  bool is_clip = argc == 4 && std::strcmp(argv[1], "clip") == 0;
  bool is_press_drag = argc == 7 && std::strcmp(argv[1], "press-drag") == 0;
  bool is_point = argc == 5 && std::strcmp(argv[1], "point") == 0;
  bool is_wheel = argc == 6 && std::strcmp(argv[1], "wheel") == 0;
  bool is_type = argc == 5 && std::strcmp(argv[1], "type") == 0 && std::atof(argv[3]) > 0;
  if (!is_drop && !is_clip && !is_press_drag && !is_point && !is_wheel && !is_type) {
    std::fprintf(stderr,
                 "usage: xdesktop drop PID X Y FILE... | press-drag PID X1 Y1 X2 Y2 | point PID X Y"
                 " | wheel PID X Y NOTCHES | clip TYPE FILE | type PID INTERVAL_MS TEXT\n");
    return 2;
  }
  display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xdesktop: cannot open display\n");
    return 1;
  }
  int code = 0;
  if (is_drop) {
    code = drop(std::atol(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::vector<std::string>(argv + 5, argv + argc));
  } else if (is_press_drag) {
    code = press_drag(std::atol(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  } else if (is_point) {
    code = point(std::atol(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  } else if (is_wheel) {
    code = wheel(std::atol(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  } else if (is_type) {
    code = type(std::atol(argv[2]), std::atof(argv[3]), argv[4]);
  } else {
    code = clip(argv[2], argv[3]);
  }
  XCloseDisplay(display);
  return code;
}
