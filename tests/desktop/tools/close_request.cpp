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

std::string title_of(Display* display, Window window) {
  const Atom utf8_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, utf8_name, 0, 1024, False, utf8, &type, &format, &count,
                         &left, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return title;
}

long pid_of(Display* display, Window window) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &left, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    pid = *reinterpret_cast<const long*>(data);
  }
  if (data != nullptr) {
    XFree(data);
  }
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
