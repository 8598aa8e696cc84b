// Asks the windows of one process with a given title to close, as a window manager's close button
// does: a WM_DELETE_WINDOW message of the WM_PROTOCOLS kind sent to each. The desktop tests run
// under Xvfb, where no window manager would send it. Prints how many windows were asked; exits 1
// when there was none. The process is named by its id (the window's _NET_WM_PID), so that a window
// of another program still closing on the same display is left alone.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Hands a window's property `name` of type `type` (at most `length` 32-bit units of it) to
// `use` as its data, item count and item format; does nothing when the window has no such
// property.
template <typename Use>
void read_property(Display* display, Window window, const char* name, Atom type, long length,
                   Use use) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False, type,
                         &actual, &format, &count, &left, &data) == Success &&
      data != nullptr) {
    use(data, count, format);
  }
  if (data != nullptr) {
    XFree(data);
  }
}

std::string title_of(Display* display, Window window) {
  std::string title;
  read_property(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), 1024,
                [&](const unsigned char* data, unsigned long count, int /*format*/) {
                  title.assign(reinterpret_cast<const char*>(data), count);
                });
  return title;
}

long pid_of(Display* display, Window window) {
  long pid = -1;
  read_property(display, window, "_NET_WM_PID", XA_CARDINAL, 1,
                [&](const unsigned char* data, unsigned long count, int format) {
                  if (count == 1 && format == 32) {
                    pid = *reinterpret_cast<const long*>(data);
                  }
                });
  return pid;
}

struct Wanted {
  std::string title;
  long pid = -1;
};

// Every window below `parent` that carries the title and the process id (a toplevel's frame,
// where there is a window manager, holds the client window further down).
void collect(Display* display, Window parent, const Wanted& wanted, std::vector<Window>& found) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
    return;
  }
  for (unsigned int i = 0; i < count; ++i) {
    if (title_of(display, children[i]) == wanted.title &&
        pid_of(display, children[i]) == wanted.pid) {
      found.push_back(children[i]);
    } else {
      collect(display, children[i], wanted, found);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TITLE PID\n", argv[0]);
    return 2;
  }
  const Wanted wanted{argv[1], std::strtol(argv[2], nullptr, 10)};
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  std::vector<Window> found;
  collect(display, DefaultRootWindow(display), wanted, found);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (const Window window : found) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
  }
  XSync(display, False);
  XCloseDisplay(display);
  std::printf("%zu\n", found.size());
  return found.empty() ? 1 : 0;
}
