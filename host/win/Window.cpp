/*
 * Keeps every window class and window of the host in one table guarded by one mutex, and builds
 * class registration, window creation and destruction, sending, posting, pumping and the default
 * window procedure on it. Handles are the table's keys, handed out in steps of 0x10 and held
 * inside each record's key. Each function holds the lock only while it reads or changes records
 * and releases it before any window procedure runs, so procedures may call back into these
 * functions. Creation adds the record first and then sends WM_NCCREATE, WM_CREATE, WM_SIZE and
 * WM_MOVE and shows the window. Destruction marks the tree, destroys owned windows, sends
 * WM_DESTROY parent-first, then WM_NCDESTROY children-first, and removes records, timers and
 * posted messages.
 */
#include "host/win/Window.h"

#include <algorithm>
#include <cstring>

#include "host/win/Files.h"
#include "host/win/Gdi.h"
#include "host/win/Input.h"
#include "host/win/Paint.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// Register refuses longer names.
constexpr std::size_t kMaxClassName = 255;
// Where a top-level window goes, and how big it is, when its creator leaves it to the system.
constexpr int kDefaultX = 40;
constexpr int kDefaultY = 40;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

WindowTable& Table() {
  return WinTable();
}

// Folds only ASCII letters, which makes class keys case-insensitive: "MyClass" and "MYCLASS" have
// the same key.
std::string Lower(const char* s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The handle's own value is its key in the window map, and Handle turns a key back into the
// handle.
std::uintptr_t Key(HWND hwnd) {
  return reinterpret_cast<std::uintptr_t>(hwnd);
}
HWND Handle(std::uintptr_t key) {
  return reinterpret_cast<HWND>(key);
}

WindowRecord* FindLocked(HWND hwnd) {
  return FindWindowLocked(hwnd);
}

// The key of a class name given as text or as an atom; empty when the atom is unknown.
std::string ClassKeyLocked(LPCSTR className) {
  if (!className) return {};
  // A value below 0x10000 is an atom and is looked up in atomNames; a name given as text is
  // lower-cased and never checked against the atoms.
  if (IS_INTRESOURCE(className)) {
    auto& names = Table().atomNames;
    auto it = names.find(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className)));
    return it == names.end() ? std::string() : it->second;
  }
  return Lower(className);
}

// Only a class registered by the application counts, and its instance must match exactly; system
// classes are never found here.
ClassRecord* FindOwnClassLocked(const std::string& key, HINSTANCE instance) {
  for (auto& c : Table().classes) {
    if (!c->system && c->key == key && c->instance == instance) return c.get();
  }
  return nullptr;
}

// The search order is the caller's own class, then an application class registered with
// CS_GLOBALCLASS by any instance, then a system class, so an application class named like a system
// class wins for its own instance.
ClassRecord* FindClassForCreateLocked(const std::string& key, HINSTANCE instance) {
  if (ClassRecord* own = FindOwnClassLocked(key, instance)) return own;
  for (auto& c : Table().classes) {
    if (!c->system && c->key == key && (c->style & CS_GLOBALCLASS)) return c.get();
  }
  for (auto& c : Table().classes) {
    if (c->system && c->key == key) return c.get();
  }
  return nullptr;
}

ClassRecord* AddClassLocked(WindowTable& t, const char* name, HINSTANCE instance, WNDPROC proc, UINT style,
                           int wndExtra, bool system) {
  std::string key = Lower(name);
  ATOM atom;
  // Every class with the same key shares one atom, and UnregisterClassA leaves the atom in place,
  // so registering that name again gives back the same atom.
  if (auto it = t.atoms.find(key); it != t.atoms.end()) {
    atom = it->second;
  } else {
    if (t.nextAtom == 0) return nullptr;  // every atom handed out
    atom = t.nextAtom++;
    t.atoms.emplace(key, atom);
    t.atomNames.emplace(atom, key);
  }
  // Each ClassRecord is stored behind a unique_ptr, so the pointers that windows keep to their
  // class stay valid when the vector grows.
  t.classes.push_back(std::make_unique<ClassRecord>(ClassRecord{key, atom, instance, proc, style, wndExtra, system}));
  return t.classes.back().get();
}

struct ClassLooks {
  HBRUSH background;
  HICON icon;
  HICON iconSmall;
  HCURSOR cursor;
};

ATOM Register(UINT style, WNDPROC proc, int clsExtra, int wndExtra, HINSTANCE instance, LPCSTR name,
              const ClassLooks& looks) {
  if (!proc || !name || IS_INTRESOURCE(name) || !*name || std::strlen(name) > kMaxClassName || clsExtra < 0 ||
      wndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(Table().lock);
  // The same name may be registered again under another instance, but not twice under the same
  // one.
  if (FindOwnClassLocked(Lower(name), instance)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassRecord* c = AddClassLocked(Table(), name, instance, proc, style, wndExtra, false);
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  c->background = looks.background;
  c->icon = looks.icon;
  c->iconSmall = looks.iconSmall;
  c->cursor = looks.cursor;
  return c->atom;
}

// The window of the desktop, at the head of the table.
constexpr RECT kDefaultScreen{0, 0, 1920, 1080};

// The flag is set once at creation from WS_CHILD; changing the style later does not change it.
bool IsChildWindow(const WindowRecord& w) {
  return w.child;
}

// A copy is returned, so the caller can walk the list after the lock is released while handlers
// add or remove children.
std::vector<HWND> ChildrenLocked(HWND hwnd) {
  WindowRecord* w = FindLocked(hwnd);
  return w ? w->children : std::vector<HWND>();
}

// The whole subtree is marked, so none of these windows can become a new parent or owner and
// DestroyWindow refuses to start on any of them again.
void MarkDestroyingLocked(HWND hwnd) {
  if (WindowRecord* w = FindLocked(hwnd)) w->destroying = true;
  for (HWND child : ChildrenLocked(hwnd)) MarkDestroyingLocked(child);
}

// The parent gets WM_DESTROY before its children, and the children list is read after the parent's
// handler has run, so a child created or destroyed in that handler is taken into account.
void SendDestroy(HWND hwnd) {
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(Table().lock);
    children = ChildrenLocked(hwnd);
  }
  for (HWND child : children) SendDestroy(child);
}

// Children first, each told WM_NCDESTROY as the last message it gets, then taken out of the table together with
// whatever is still queued for it.
void Free(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(Table().lock);
    children = ChildrenLocked(hwnd);
  }
  for (HWND child : children) Free(child);
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  ForgetInputOf(hwnd);
  KillTimersOf(hwnd);
  void* state = nullptr;
  void (*freeState)(void*) = nullptr;
  {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.windows.find(Key(hwnd));
    // The window may already have been removed while its WM_NCDESTROY ran; the rest is then
    // skipped.
    if (it == t.windows.end()) return;
    if (WindowRecord* parent = IsChildWindow(*it->second) ? FindLocked(it->second->parent) : nullptr) {
      std::erase(parent->children, hwnd);
    }
    // Lowering the class's count lets UnregisterClassA remove the class once its last window is
    // gone.
    --it->second->cls->windows;
    state = it->second->controlState;
    freeState = it->second->freeControlState;
    t.windows.erase(it);
    t.queue.erase(
        std::remove_if(t.queue.begin(), t.queue.end(), [hwnd](const Posted& p) { return p.hwnd == hwnd; }),
        t.queue.end());
  }
  // The control state is freed after the lock is released, so freeState may itself call functions
  // of this table.
  if (freeState) freeState(state);
}

}  // namespace

// The state belongs to the window from then on, and Free passes it to freeState when the window
// goes.
void SetControlState(HWND hwnd, void* state, void (*freeState)(void*)) {
  std::lock_guard<std::mutex> guard(Table().lock);
  if (WindowRecord* w = FindLocked(hwnd)) {
    w->controlState = state;
    w->freeControlState = freeState;
  }
}

// Adds each system class as a global class and then the desktop class; the desktop window takes
// the first handle and is the only window in the new table.
WindowTable::WindowTable() {
  std::size_t n = 0;
  const SystemClass* list = SystemClasses(&n);
  for (std::size_t i = 0; i < n; ++i) {
    ClassRecord* c = AddClassLocked(*this, list[i].name, nullptr, list[i].proc, list[i].style | CS_GLOBALCLASS,
                                    list[i].wndExtra, true);
    c->background = list[i].background;
  }
  ClassRecord* desktopClass = AddClassLocked(*this, "#32769", nullptr, DefWindowProcA, 0, 0, true);
  auto w = std::make_unique<WindowRecord>();
  w->cls = desktopClass;
  w->proc = DefWindowProcA;
  w->instance = nullptr;
  w->parent = w->owner = nullptr;
  w->child = false;
  w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  w->exStyle = 0;
  w->id = 0;
  w->rect = kDefaultScreen;
  workArea = kDefaultScreen;
  desktop = Handle(nextHandle);
  nextHandle += 0x10;
  ++desktopClass->windows;
  windows.emplace(Key(desktop), std::move(w));
}

// Every function here reaches the table through this one instance, made on first use.
WindowTable& WinTable() {
  static WindowTable* table = new WindowTable;  // outlives static destruction: libraries unload late
  return *table;
}

WindowRecord* FindWindowLocked(HWND hwnd) {
  auto& windows = WinTable().windows;
  auto it = windows.find(Key(hwnd));
  return it == windows.end() ? nullptr : it->second.get();
}

// A class registered this way has no small icon.
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->lpszClassName,
                  ClassLooks{wc->hbrBackground, wc->hIcon, nullptr, wc->hCursor});
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // A structure whose cbSize is not the size of WNDCLASSEXA is refused.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->lpszClassName,
                  ClassLooks{wc->hbrBackground, wc->hIcon, wc->hIconSm, wc->hCursor});
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  std::string key = ClassKeyLocked(className);
  ClassRecord* c = key.empty() ? nullptr : FindOwnClassLocked(key, instance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // CreateWindowExA and Free keep this count, so a class cannot be removed while any of its
  // windows is still in the table.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  t.classes.erase(std::find_if(t.classes.begin(), t.classes.end(), [c](const auto& p) { return p.get() == c; }));
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  HWND hwnd;
  {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    ClassRecord* cls = FindClassForCreateLocked(ClassKeyLocked(className), instance);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    auto w = std::make_unique<WindowRecord>();
    w->cls = cls;
    w->proc = cls->proc;
    w->instance = instance;
    // The window is made visible only at the end of creation by ShowWindow, after WM_CREATE,
    // WM_SIZE and WM_MOVE.
    w->style = style & ~WS_VISIBLE;  // shown once created, as ShowWindow would
    w->exStyle = exStyle;
    // The extra bytes start at zero, and GetWindowLongPtrA and SetWindowLongPtrA check their
    // offsets against this size.
    w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
    w->child = (style & WS_CHILD) != 0;
    if (style & WS_CHILD) {
      if (!parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      WindowRecord* p = FindLocked(parent);
      if (!p || p->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      w->parent = parent;
      w->owner = nullptr;
      // For a child, the menu argument carries its control id.
      w->id = reinterpret_cast<LONG_PTR>(menu);
      // A child given CW_USEDEFAULT gets position 0,0 and size 0 by 0, while a top-level window
      // gets the defaults defined at the top of this file.
      if (x == CW_USEDEFAULT) x = y = 0;
      if (width == CW_USEDEFAULT) width = height = 0;
    } else {
      // The owner is always a top-level window: a child given as parent stands for its top-level ancestor.
      HWND owner = parent;
      WindowRecord* o = parent ? FindLocked(parent) : nullptr;
      if (parent && (!o || o->destroying)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // Follows parent links upward until it reaches a window that is not a child; that window
      // becomes the owner.
      while (o && IsChildWindow(*o)) {
        owner = o->parent;
        o = FindLocked(owner);
      }
      w->parent = nullptr;
      w->owner = owner;
      w->id = 0;
      if (x == CW_USEDEFAULT) x = kDefaultX, y = kDefaultY;
      if (width == CW_USEDEFAULT) width = kDefaultWidth, height = kDefaultHeight;
    }
    // Negative sizes become zero: x 10 with width -5 gives left 10 and right 10.
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    hwnd = Handle(t.nextHandle);
    t.nextHandle += 0x10;
    ++cls->windows;
    // Children are listed in creation order, which is the order GetWindow walks and the order
    // Target hit-tests them in.
    if (w->child) FindLocked(parent)->children.push_back(hwnd);
    t.windows.emplace(Key(hwnd), std::move(w));
  }

  CREATESTRUCTA cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  // A window that refuses WM_NCCREATE is freed without a WM_DESTROY. DefWindowProcA accepts it and
  // stores the window text.
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    Free(hwnd);
    return nullptr;
  }
  // -1 from WM_CREATE goes through DestroyWindow, so the window still gets WM_DESTROY and
  // WM_NCDESTROY.
  if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // WM_CREATE may have destroyed it
  RECT client;
  GetClientRect(hwnd, &client);
  // WM_SIZE carries the client size, and WM_MOVE carries the client origin mapped into the
  // coordinates of its GA_PARENT ancestor.
  SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  POINT origin{0, 0};
  MapWindowPoints(hwnd, GetAncestor(hwnd, GA_PARENT), &origin, 1);
  SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // Any of the handlers above may have destroyed the window, so it is looked up once more.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowRecord* w = FindLocked(hwnd);
    // The desktop cannot be destroyed, and a window already being destroyed is refused, so a
    // nested call made during destruction returns FALSE.
    if (!w || w->destroying || hwnd == t.desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    MarkDestroyingLocked(hwnd);
    for (auto& [key, other] : t.windows) {
      // Owned top-level windows go first, each through its own DestroyWindow and therefore with
      // its own owned windows.
      if (!IsChildWindow(*other) && other->owner == hwnd && !other->destroying) owned.push_back(Handle(key));
    }
  }
  for (HWND o : owned) DestroyWindow(o);
  // The window, or the child of it that has the keyboard, loses the focus before it goes (WM_KILLFOCUS).
  if (HWND focus = GetFocus(); focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
  // Called while the window's record is still in the table.
  InvalidateBehind(hwnd);
  SendDestroy(hwnd);
  Free(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  // A null handle is answered without taking the lock.
  if (!hwnd) return FALSE;
  std::lock_guard<std::mutex> guard(Table().lock);
  return FindLocked(hwnd) != nullptr;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> guard(Table().lock);
  WindowRecord* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A top-level window answers with its owner.
  return IsChildWindow(*w) ? w->parent : w->owner;
}

// The procedure is read under the lock and called after it is released; a procedure replaced
// through SetWindowLongPtrA during a call affects only later messages.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> guard(Table().lock);
    WindowRecord* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  return proc(hwnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!FindLocked(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // seq gives each posted message its place in the queue, and the pumps compare it with the value
  // read when they start.
  t.queue.push_back(Posted{hwnd, msg, wParam, lParam, t.nextSeq++});
  return TRUE;
}

// Only messages posted before the pump started are delivered; messages posted by handlers wait for
// the next pump, so a handler that reposts itself cannot keep the pump running. With messages 5
// and 6 queued, end is 7, and a message posted during them gets 7 and stays. Due timers and
// painting follow the posted messages.
int PumpMessages() {
  WindowTable& t = Table();
  std::uint64_t end;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    end = t.nextSeq;
  }
  int dispatched = 0;
  for (;;) {
    Posted m{};
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> guard(t.lock);
      if (t.queue.empty() || t.queue.front().seq >= end) break;
      m = t.queue.front();
      t.queue.pop_front();
      WindowRecord* w = FindLocked(m.hwnd);
      // A message for a window that is no longer in the table is dropped and not counted.
      if (!w) continue;
      proc = w->proc;
    }
    proc(m.hwnd, m.msg, m.wParam, m.lParam);
    ++dispatched;
  }
  dispatched += DispatchDueTimers();
  PaintPendingWindows();
  return dispatched;
}

namespace {
// hwnd is root or a descendant of it; the table lock is held.
bool InWindowTreeLocked(HWND root, HWND hwnd) {
  // Only the parent links of child windows are followed, so an owned top-level window is not part
  // of its owner's tree.
  if (hwnd == root) return true;
  WindowRecord* w = FindLocked(hwnd);
  while (w && w->child) {
    if (w->parent == root) return true;
    w = FindLocked(w->parent);
  }
  return false;
}
}  // namespace

// Delivers only messages for hwnd and its descendants, in order; all other messages keep their
// place, and no timers are run and nothing is painted.
int PumpWindowMessages(HWND hwnd) {
  WindowTable& t = Table();
  std::uint64_t end;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    end = t.nextSeq;
  }
  int dispatched = 0;
  for (;;) {
    Posted m{};
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> guard(t.lock);
      auto it = t.queue.begin();
      while (it != t.queue.end() && it->seq < end && !InWindowTreeLocked(hwnd, it->hwnd)) ++it;
      if (it == t.queue.end() || it->seq >= end) break;
      m = *it;
      t.queue.erase(it);
      WindowRecord* w = FindLocked(m.hwnd);
      if (!w) continue;
      proc = w->proc;
    }
    proc(m.hwnd, m.msg, m.wParam, m.lParam);
    ++dispatched;
  }
  return dispatched;
}

std::size_t NumPostedMessages() {
  std::lock_guard<std::mutex> guard(Table().lock);
  return Table().queue.size();
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // An integer resource given as the name sets no text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::mutex> guard(Table().lock);
        if (WindowRecord* w = FindLocked(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::lock_guard<std::mutex> guard(Table().lock);
      WindowRecord* w = FindLocked(hwnd);
      if (!w) return FALSE;
      w->text = text ? text : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lParam);
      if (!buf || wParam == 0) return 0;
      std::lock_guard<std::mutex> guard(Table().lock);
      WindowRecord* w = FindLocked(hwnd);
      if (!w) {
        buf[0] = '\0';
        return 0;
      }
      // The text is cut to fit the buffer with its terminator: "Hello" with wParam 4 copies "Hel"
      // and returns 3.
      std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> guard(Table().lock);
      WindowRecord* w = FindLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        std::lock_guard<std::mutex> guard(Table().lock);
        WindowRecord* w = FindLocked(hwnd);
        brush = w ? w->cls->background : nullptr;
      }
      // With no class brush, 0 is returned and the background is left as it is.
      if (!brush) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_SETREDRAW: {
      std::lock_guard<std::mutex> guard(Table().lock);
      if (WindowRecord* w = FindLocked(hwnd)) w->noRedraw = wParam == 0;
      return 0;
    }
    case WM_SETICON:
    case WM_GETICON: {
      std::lock_guard<std::mutex> guard(Table().lock);
      WindowRecord* w = FindLocked(hwnd);
      if (!w) return 0;
      // ICON_SMALL selects the small slot and any other value the big one; both messages return
      // the previous handle.
      HICON& slot = wParam == ICON_SMALL ? w->iconSmall : w->iconBig;
      HICON old = slot;
      if (msg == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT window, client;
      if (!GetWindowRect(hwnd, &window) || !GetClientRect(hwnd, &client)) return HTNOWHERE;
      // The client rectangle is mapped to the screen because the point is in screen coordinates.
      // With a window top of 100, a frame of 4 and a client top of 130, y 110 gives HTCAPTION and
      // y 102 gives HTBORDER.
      MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
      auto inside = [&p](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
      if (inside(client)) return HTCLIENT;
      if (!inside(window)) return HTNOWHERE;
      return p.y < client.top && p.y >= window.top + GetSystemMetrics(SM_CYFRAME) ? HTCAPTION : HTBORDER;
    }
    case WM_RBUTTONUP: {
      // A right click asks for the context menu, as the system's default handling does.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_CONTEXTMENU: {
      // Unhandled, it goes on to the parent.
      HWND parent = (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      return parent ? SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam) : 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR: {
      // Edits and list boxes get the window colour; every other control gets the 3D face colour.
      const int face = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_3DFACE;
      auto hdc = reinterpret_cast<HDC>(wParam);
      SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(hdc, GetSysColor(face));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(face));
    }
    default:
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure gives 0 instead of a call.
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  std::lock_guard<std::mutex> guard(Table().lock);
  WindowRecord* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A non-negative index is a byte offset into the extra bytes and needs room for a whole
  // LONG_PTR: with an 8-byte LONG_PTR and 16 extra bytes, offsets 0 to 8 are valid.
  if (index >= 0) {
    if (static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(IsChildWindow(*w) ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> guard(Table().lock);
  WindowRecord* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old;
  if (index >= 0) {
    if (static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is refused, so SendMessageA never calls one.
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      // Only the stored bits change: the child flag fixed at creation, and the window's place as a
      // child, stay as they were.
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  std::lock_guard<std::mutex> guard(Table().lock);
  WindowRecord* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const ClassRecord& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
      return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCW_ATOM:
      return c.atom;
    case GCL_STYLE:
      return c.style;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

int GetClassNameA(HWND hwnd, LPSTR buf, int bufferMax) {
  if (!buf || bufferMax < 1) return 0;
  std::lock_guard<std::mutex> guard(Table().lock);
  WindowRecord* w = FindLocked(hwnd);
  if (!w) {
    buf[0] = '\0';
    return 0;
  }
  // The name returned is the lower-cased key, not the spelling used at registration.
  const std::string& name = w->cls->key;
  // The name is cut to fit the buffer with its terminator, and the count excludes the terminator.
  const std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(bufferMax - 1));
  std::memcpy(buf, name.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND hwnd, LPSTR buf, int bufferMax) {
  if (!buf || bufferMax < 1) return 0;
  // The buffer starts empty, so a handle that is not a window, for which SendMessageA returns 0
  // without calling anything, leaves an empty string.
  buf[0] = '\0';
  return static_cast<int>(
      SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(bufferMax), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLengthA(HWND hwnd) {
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
