// Asking another program's window to close, as a window manager's close button does: the
// WM_DELETE_WINDOW message of the X window of that process. Needs libX11 (X11::X11).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

namespace x_close {

// The process's window of that name below window, or 0.
inline Window Find(Display* display, Window window, pid_t pid, const std::string& name,
                   Atom pidAtom) {
  char* title = nullptr;
  if (XFetchName(display, window, &title) && title) {
    const bool named = name == title;
    XFree(title);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* value = nullptr;
    if (named &&
        XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &value) == Success &&
        value) {
      const bool ours = count == 1 && format == 32 && pid_t(*reinterpret_cast<long*>(value)) == pid;
      XFree(value);
      if (ours) return window;
    }
  }
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; i++)
    found = Find(display, children[i], pid, name, pidAtom);
  if (children) XFree(children);
  return found;
}

}  // namespace x_close

// Sends the close request to the window called name of process pid on the display; false when
// the display or the window is not there.
inline bool CloseWindowOf(const std::string& displayName, pid_t pid, const std::string& name) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return false;
  const Window window = x_close::Find(display, DefaultRootWindow(display), pid, name,
                                      XInternAtom(display, "_NET_WM_PID", False));
  if (window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}
