// Window classes, windows and the window calls the shell makes. A window here is a record: its
// procedure, its place, whether it is shown, minimised or waiting to be painted. The one window
// the host shows is the first one created while no other lives.
#include <strings.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/host/host.h"
#include "platform/machine.h"
#include "platform/window_manager.h"

// Keeps the window classes and windows in two tables under one lock and turns calls and host
// events into messages to window procedures. A window handle is the address of its record, valid
// while Windows contains it. Functions change the record under the lock, copy what they need,
// release the lock and then call Send, which looks the window up again. One record at a time may
// be tied to the host's real window, and its thread is the one IsHostThread tests for. Painting is
// a flag on the record: invalidating sets it, WindowToPaint finds it, and the default WM_PAINT
// handling clears it.
struct WindowObject {
  std::string className;
  WNDPROC procedure = nullptr;
  HCURSOR cursor = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect = {};
  DWORD thread = 0;
  bool visible = false;
  bool shownBefore = false;
  bool minimized = false;
  bool needsPaint = false;
  bool host = false;
};

struct CursorObject {};
struct GdiObject {};

namespace {

struct sClass {
  WNDCLASSA description;
  std::string name;
  ATOM atom;
};

// Must fold letters just as NoCaseEqual does, or equal names would land in different buckets. Both
// "ab" and "AB" hash to 65 * 31 + 66 = 2081.
struct NoCaseHash {
  size_t operator()(const std::string& text) const {
    size_t hash = 0;
    for (unsigned char c : text) hash = hash * 31 + (c >= 'a' && c <= 'z' ? c - 32 : c);
    return hash;
  }
};
struct NoCaseEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
  }
};

// One lock over classes and windows. Window procedures are always called without it, and no
// record is held across such a call: a procedure may destroy the window. The tables are never
// destroyed: a worker thread may still post while the process ends.
std::recursive_mutex& Lock = *new std::recursive_mutex;
auto& Classes = *new std::unordered_map<std::string, sClass, NoCaseHash, NoCaseEqual>;
auto& Windows = *new std::unordered_set<WindowObject*>;
ATOM NextAtom = 0xC000;
// The record tied to the host's window, or null. When it is destroyed no living window takes its
// place; the next one created does.
HWND HostWindow;
DWORD HostThread;
HWND Focus;
HCURSOR Cursor;
bool CursorShown = true;
// Whether the last WM_ACTIVATEAPP state was active; SetActive uses it to drop repeats.
bool ProcessActive;

CursorObject ArrowCursor;
GdiObject StockObjects[6];
constexpr int kMenuHeight = 20;
constexpr uintptr_t kArrowName = 32512;

// Call with Lock held, and use the result only while it stays held. The handle is not followed
// before it is found, so null or destroyed windows give null.
WindowObject* Find(HWND window) { return Windows.count(window) ? window : nullptr; }

// Calls the procedure directly on the current thread, whichever thread owns the window. An unknown
// window gives 0, so callers may send a second message even if the first destroyed it.
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  WNDPROC procedure;
  {
    std::lock_guard guard(Lock);
    WindowObject* record = Find(window);
    if (!record || !record->procedure) return 0;
    // Copied out because the record may be gone once the lock is released.
    procedure = record->procedure;
  }
  return procedure(window, message, wParam, lParam);
}

// Each half keeps its low 16 bits, so negative positions survive as two's complement: Pack(-4, 10)
// gives 0x000AFFFC.
LPARAM Pack(LONG low, LONG high) {
  return static_cast<LPARAM>((static_cast<uint32_t>(high) & 0xFFFF) << 16 |
                             (static_cast<uint32_t>(low) & 0xFFFF));
}

// The frame around the client area for a style: border, caption, menu.
RECT Frame(DWORD style, bool menu) {
  RECT frame = {};
  // Growing an empty rectangle leaves the frame's own extents: left and top are zero or negative,
  // right and bottom zero or positive.
  AdjustWindowRectEx(&frame, style, menu, 0);
  return frame;
}

// Reports the client area, not the outer rectangle: WM_MOVE carries its top left corner and
// WM_SIZE its width and height.
void SizeMessages(HWND window) {
  RECT client;
  RECT place;
  bool minimized;
  {
    std::lock_guard guard(Lock);
    WindowObject* record = Find(window);
    if (!record) return;
    // GetClientRect takes Lock again, which works because the mutex is recursive.
    GetClientRect(window, &client);
    RECT frame = Frame(record->style, false);
    place = record->rect;
    // The frame's left and top are negative, so subtracting moves inwards. With a one-pixel
    // border, a window at 100 has its client area at 101.
    place.left -= frame.left;
    place.top -= frame.top;
    minimized = record->minimized;
  }
  Send(window, WM_MOVE, 0, Pack(place.left, place.top));
  Send(window, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
       Pack(client.right, client.bottom));
}

// A host window invalidated from another thread must hear of it while it waits for events.
void Invalidate(WindowObject* record) {
  record->needsPaint = true;
  if (record->host && record->thread != GetCurrentThreadId()) HostWakeEvents();
}

void SetActive(bool active) {
  HWND window;
  {
    std::lock_guard guard(Lock);
    if (ProcessActive == active) return;
    ProcessActive = active;
    window = HostWindow;
  }
  Send(window, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// Frees the record without sending messages; the caller holds Lock. Every global that may point at
// the record is cleared first, and the host's window goes with its record.
void Forget(WindowObject* record) {
  Windows.erase(record);
  if (Focus == record) Focus = nullptr;
  if (HostWindow == record) {
    HostWindow = nullptr;
    HostThread = 0;
    ProcessActive = false;
    HostDestroyWindow();
  }
  delete record;
}

}  // namespace

// ---- classes ----

ATOM RegisterClassA(const WNDCLASSA* wndClass) {
  if (!wndClass || !wndClass->lpszClassName || !wndClass->lpfnWndProc) return 0;
  if (Machine().registerClassFails) return 0;
  std::lock_guard guard(Lock);
  std::string name = wndClass->lpszClassName;
  // Names match without regard to case, so "Main" is refused while "MAIN" is registered.
  if (Classes.count(name)) return 0;
  sClass& entry = Classes[name];
  entry.description = *wndClass;
  entry.name = name;
  // Points at the entry's own copy, since the caller's text may not last. The map's nodes do not
  // move when it grows, so the pointer stays good until the class is erased.
  entry.description.lpszClassName = entry.name.c_str();
  entry.description.lpszMenuName = nullptr;
  entry.atom = NextAtom++;
  return entry.atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  if (!className) return FALSE;
  std::lock_guard guard(Lock);
  auto found = Classes.find(className);
  if (found == Classes.end()) return FALSE;
  // A class stays registered while any window made from it lives.
  for (WindowObject* record : Windows)
    if (NoCaseEqual()(record->className, found->second.name)) return FALSE;
  Classes.erase(found);
  return TRUE;
}

// ---- windows ----

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  if (!className) return nullptr;
  EnsureMessageQueue();
  auto* record = new WindowObject;
  {
    std::lock_guard guard(Lock);
    auto found = Classes.find(className);
    if (found == Classes.end()) {
      delete record;
      return nullptr;
    }
    record->className = found->second.name;
    record->procedure = found->second.description.lpfnWndProc;
    record->cursor = found->second.description.hCursor;
    // An overlapped window always has a caption, whatever its style says.
    record->style = (style & WS_POPUP) ? style : style | WS_CAPTION;
    record->exStyle = exStyle;
    record->rect = {x, y, x + width, y + height};
    record->thread = GetCurrentThreadId();
    Windows.insert(record);
    if (!HostWindow) {
      HostWindow = record;
      HostThread = record->thread;
      record->host = true;
      RECT frame = Frame(record->style, false);
      // The host is given the client size. With a one-pixel border and a caption of 20, a 640 by
      // 480 window asks for 638 by 458.
      HostCreateWindow(windowName ? windowName : "", width - (frame.right - frame.left),
                       height - (frame.bottom - frame.top));
    }
  }
  HWND window = record;
  // A procedure must answer WM_NCCREATE with a nonzero value, as DefWindowProcA does, and can
  // still refuse by returning -1 from WM_CREATE. Either refusal destroys the window, which also
  // sends the destroy messages.
  if (!Send(window, WM_NCCREATE) || Send(window, WM_CREATE) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
  return window;
}

BOOL DestroyWindow(HWND window) {
  {
    std::lock_guard guard(Lock);
    WindowObject* record = Find(window);
    // Only the thread that created a window may destroy it.
    if (!record || record->thread != GetCurrentThreadId()) return FALSE;
  }
  // The record stays in the table through both messages, so the procedure can still make calls on
  // its window.
  Send(window, WM_DESTROY);
  Send(window, WM_NCDESTROY);
  std::lock_guard guard(Lock);
  // Looked up again because the procedure may have destroyed the window meanwhile.
  if (WindowObject* record = Find(window)) Forget(record);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  std::lock_guard guard(Lock);
  return Find(window) != nullptr;
}

// Returns whether the window was visible before the call, not whether the call succeeded; an
// unknown window also gives FALSE.
BOOL ShowWindow(HWND window, int showCommand) {
  bool wasVisible, nowVisible, firstShow, host;
  {
    std::lock_guard guard(Lock);
    WindowObject* record = Find(window);
    if (!record) return FALSE;
    wasVisible = record->visible;
    switch (showCommand) {
      case SW_HIDE: record->visible = false; break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
        // A minimised window still counts as visible; only SW_HIDE clears that.
        record->visible = true;
        record->minimized = true;
        break;
      default:
        record->visible = true;
        record->minimized = false;
        break;
    }
    nowVisible = record->visible;
    // True once in a window's life; hiding and showing it again does not repeat the activation and
    // size messages below.
    firstShow = record->visible && !record->shownBefore;
    if (record->visible) {
      record->shownBefore = true;
      if (!wasVisible) record->needsPaint = true;
    }
    host = record->host;
    if (host) HostShowWindow(record->visible);
  }
  // From here on only local copies are used, as each message may destroy the window.
  if (wasVisible != nowVisible) Send(window, WM_SHOWWINDOW, nowVisible, 0);
  if (firstShow) {
    if (host) SetActive(true);
    SizeMessages(window);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  {
    std::lock_guard guard(Lock);
    WindowObject* record = Find(window);
    if (!record) return FALSE;
    // Nothing to paint is success, not failure.
    if (!record->needsPaint || !record->visible) return TRUE;
  }
  // Sent at once, past the message queue. The flag stays set unless the procedure passes WM_PAINT
  // on to DefWindowProcA.
  Send(window, WM_PAINT);
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  std::lock_guard guard(Lock);
  WindowObject* record = Find(window);
  if (!record) return FALSE;
  // The rectangle and the erase flag are not used: the whole window is marked for painting.
  Invalidate(record);
  return TRUE;
}

HWND SetFocus(HWND window) {
  HWND previous;
  {
    std::lock_guard guard(Lock);
    // Null is allowed and takes the focus away from every window.
    if (window && !Find(window)) return nullptr;
    previous = Focus;
    // Changed before the messages go out, so GetFocus already gives the new window inside both
    // handlers.
    Focus = window;
  }
  if (previous != window) {
    if (previous) Send(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window) Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  return previous;
}

HWND GetFocus() {
  std::lock_guard guard(Lock);
  return Focus;
}

BOOL IsIconic(HWND window) {
  std::lock_guard guard(Lock);
  WindowObject* record = Find(window);
  return record && record->minimized;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return Machine().screenWidth;
    case SM_CYSCREEN: return Machine().screenHeight;
    case SM_CYCAPTION: return Machine().captionHeight;
  }
  return 0;
}

// A caption brings a one-pixel border with it, a sizing frame a wider one.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The sizing frame wins over the caption's border when a style has both.
  int border = (style & WS_THICKFRAME) ? 4 : (style & WS_CAPTION) ? 1 : 0;
  // WS_CAPTION is two bits, and the caption's height needs both; the border above needs just one
  // of them.
  int caption = (style & WS_CAPTION) == WS_CAPTION ? Machine().captionHeight : 0;
  rect->left -= border;
  rect->right += border;
  // With a border of 1, a caption of 20 and a menu, the top moves up by 1 + 20 + 20 = 41.
  rect->top -= border + caption + (menu ? kMenuHeight : 0);
  rect->bottom += border;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  bool changed;
  {
    std::lock_guard guard(Lock);
    WindowObject* record = Find(window);
    if (!record) return FALSE;
    RECT place = record->rect;
    if (!(flags & SWP_NOMOVE)) {
      // The far edges shift before left and top are overwritten, which keeps the size. Moving a
      // window spanning 10 to 110 to x = 30 adds 20 to its right edge, giving 130.
      place.right += x - place.left;
      place.bottom += y - place.top;
      place.left = x;
      place.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      // Measured from the new left and top, so one call can move and resize.
      place.right = place.left + cx;
      place.bottom = place.top + cy;
    }
    changed = place.left != record->rect.left || place.top != record->rect.top ||
              place.right != record->rect.right || place.bottom != record->rect.bottom;
    record->rect = place;
  }
  // As on the old system, a window that stays where it is hears nothing.
  if (changed) Send(window, WM_WINDOWPOSCHANGED);
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOW);
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  std::lock_guard guard(Lock);
  WindowObject* record = Find(window);
  if (!record || !rect) return FALSE;
  *rect = record->rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  std::lock_guard guard(Lock);
  WindowObject* record = Find(window);
  if (!record || !rect) return FALSE;
  RECT frame = Frame(record->style, false);
  // The outer width less both borders. A window smaller than its frame gives a client size of 0,
  // not a negative one.
  LONG width = (record->rect.right - record->rect.left) - (frame.right - frame.left);
  LONG height = (record->rect.bottom - record->rect.top) - (frame.bottom - frame.top);
  *rect = {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
  return TRUE;
}

BOOL DrawMenuBar(HWND window) { return IsWindow(window); }

BOOL RedrawWindow(HWND window, const RECT* update, HRGN region, UINT flags) {
  std::lock_guard guard(Lock);
  WindowObject* record = Find(window);
  if (!record) return FALSE;
  if (flags & RDW_INVALIDATE) Invalidate(record);
  return TRUE;
}

// ---- cursor and stock objects ----

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard guard(Lock);
  HCURSOR previous = Cursor;
  Cursor = cursor;
  bool show = cursor != nullptr;
  // The host hears only of a change between some cursor and none, not of one cursor replacing
  // another.
  if (show != CursorShown) {
    CursorShown = show;
    HostShowCursor(show);
  }
  return previous;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
  if (instance || reinterpret_cast<uintptr_t>(cursorName) != kArrowName) return nullptr;
  return &ArrowCursor;
}

HGDIOBJ GetStockObject(int object) {
  // Six objects exist, so indices 0 to 5 are accepted; BLACK_BRUSH is 4.
  if (object < 0 || object >= static_cast<int>(std::size(StockObjects))) return nullptr;
  return &StockObjects[object];
}

// ---- default handling ----

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: {
      std::lock_guard guard(Lock);
      // Clearing the flag is what stops WindowToPaint from offering this window again.
      if (WindowObject* record = Find(window)) record->needsPaint = false;
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR: {
      HCURSOR cursor;
      {
        std::lock_guard guard(Lock);
        WindowObject* record = Find(window);
        if (!record) return FALSE;
        // Copied so that the lock is released before SetCursor.
        cursor = record->cursor;
      }
      SetCursor(cursor);
      return TRUE;
    }
    // WM_MOVE and WM_SIZE after SetWindowPos come from here, so a procedure that keeps this
    // message to itself gets neither.
    case WM_WINDOWPOSCHANGED: SizeMessages(window); return 0;
  }
  return 0;
}

// ---- for the message queues ----

DWORD WindowThread(HWND window) {
  std::lock_guard guard(Lock);
  WindowObject* record = Find(window);
  return record ? record->thread : 0;
}

// Gives the same answer until the flag is cleared or the window hidden. With several windows
// waiting, the order is that of the set and not fixed.
HWND WindowToPaint(DWORD thread) {
  std::lock_guard guard(Lock);
  for (WindowObject* record : Windows)
    if (record->thread == thread && record->visible && record->needsPaint) return record;
  return nullptr;
}

DWORD HostWindowThread() {
  std::lock_guard guard(Lock);
  return HostWindow ? HostThread : 0;
}

LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(window, message, wParam, lParam);
}

bool IsHostThread() {
  std::lock_guard guard(Lock);
  return HostWindow && HostThread == GetCurrentThreadId();
}

// Works in two steps: the first switch updates the record under the lock, the second sends the
// messages without it.
void DeliverHostEvent(eHostEvent event) {
  HWND window;
  {
    std::lock_guard guard(Lock);
    window = HostWindow;
    WindowObject* record = Find(window);
    if (!record) return;
    switch (event) {
      // Only marks the window; WindowToPaint then reports it.
      case eHostEvent::kExpose: record->needsPaint = true; return;
      case eHostEvent::kMinimize:
        // A repeated minimise changes nothing and sends nothing, and likewise a restore of a
        // window that is not minimised.
        if (record->minimized) return;
        record->minimized = true;
        break;
      case eHostEvent::kRestore:
        if (!record->minimized) return;
        record->minimized = false;
        record->needsPaint = true;
        break;
      default: break;
    }
  }
  switch (event) {
    case eHostEvent::kClose: Send(window, WM_CLOSE); break;
    case eHostEvent::kActivate: SetActive(true); break;
    case eHostEvent::kDeactivate: SetActive(false); break;
    case eHostEvent::kMinimize:
    case eHostEvent::kRestore: SizeMessages(window); break;
    case eHostEvent::kPointerMoved:
      // The low half is 1 and the high half the mouse message, making 0x02000001.
      Send(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), Pack(1, WM_MOUSEMOVE));
      break;
    default: break;
  }
}

void DestroyThreadWindows(DWORD thread) {
  std::lock_guard guard(Lock);
  for (auto it = Windows.begin(); it != Windows.end();) {
    // The iterator steps on before Forget erases the record, since erasing invalidates only
    // iterators to that element.
    WindowObject* record = *it++;
    if (record->thread == thread) Forget(record);
  }
}
