// Menus, the module's menu resources and pop-up menus answered by the menu user.

#include "host/win/Menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/win/Module.h"

namespace {

// One menu entry. flags holds only the state and kind bits that MakeItem keeps; id is used by
// commands and popup by MF_POPUP items.
struct MenuItem {
  UINT flags;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
  UINT id;
  HMENU popup;
  std::string text;
};

struct MenuRecord {
  std::vector<MenuItem> items;
};

// The process-wide menu table. The mutex is recursive because DestroyMenu, Locate and
// FindMenuCommand call themselves, and Remove calls DestroyMenu, all while the lock is held.
struct MenuTable {
  std::recursive_mutex lock;
  std::map<std::uintptr_t, MenuRecord> menus;
  // Handles start here and step by 0x10; this file uses them only as map keys.
  std::uintptr_t next = 0x300000;
  PopupMenuUser user;
};

MenuTable& T() {
  // Allocated once and never freed, so the table stays usable during static destruction.
  static MenuTable* t = new MenuTable;
  return *t;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Callers must hold the lock; the pointer stays valid until that menu's entry is erased.
MenuRecord* Find(HMENU menu) {
  auto it = T().menus.find(reinterpret_cast<std::uintptr_t>(menu));
  return it == T().menus.end() ? nullptr : &it->second;
}

HMENU NewMenu() {
  Lock guard(T().lock);
  const std::uintptr_t h = T().next;
  T().next += 0x10;
  T().menus.emplace(h, MenuRecord{});
  return reinterpret_cast<HMENU>(h);
}

// The menu and index of an item given by position or, searching pop-ups depth first, by command.
bool Locate(HMENU menu, UINT item, UINT flags, MenuRecord** owner, std::size_t* index) {
  // By position, only this menu is searched. By command, the search goes depth first through
  // pop-ups and skips separators and pop-up items, so the owner found may be a nested menu.
  MenuRecord* r = Find(menu);
  if (!r) return false;
  if (flags & MF_BYPOSITION) {
    if (item >= r->items.size()) return false;
    *owner = r;
    *index = item;
    return true;
  }
  for (std::size_t i = 0; i < r->items.size(); ++i) {
    MenuItem& it = r->items[i];
    if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == item) {
      *owner = r;
      *index = i;
      return true;
    }
    if ((it.flags & MF_POPUP) && Locate(it.popup, item, flags, owner, index)) return true;
  }
  return false;
}

MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  // Flag bits outside the kept set are dropped. A separator gets empty text whatever was passed,
  // and null text becomes empty.
  MenuItem item{flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR), 0, nullptr,
                text && !(flags & MF_SEPARATOR) ? text : ""};
  if (flags & MF_POPUP) {
    item.popup = reinterpret_cast<HMENU>(idOrPopup);
  } else {
    item.id = static_cast<UINT>(idOrPopup);
  }
  return item;
}

bool IsEnabledCommand(HMENU menu, UINT id) {
  MenuRecord* owner;
  std::size_t index;
  // Command 0 never counts as a choice, so a user that returns 0 dismisses the menu.
  if (id == 0 || !Locate(menu, id, MF_BYCOMMAND, &owner, &index)) return false;
  return !(owner->items[index].flags & (MF_GRAYED | MF_DISABLED));
}

// Strips "&" marks and stops at the first tab: "&Open\tCtrl+O" gives "Open", and "&&" gives a
// single "&". A trailing "&" is kept.
std::string WithoutMarks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    if (text[i] == '\t') break;  // the accelerator's text
    out += text[i];
  }
  return out;
}

}  // namespace

HMENU CreateMenu() {
  return NewMenu();
}

HMENU CreatePopupMenu() {
  return NewMenu();
}

BOOL DestroyMenu(HMENU menu) {
  Lock guard(T().lock);
  MenuRecord* r = Find(menu);
  if (!r) return FALSE;
  // The items are copied before the erase because erasing frees the record r points to; the
  // pop-ups are then destroyed recursively.
  const std::vector<MenuItem> items = r->items;
  T().menus.erase(reinterpret_cast<std::uintptr_t>(menu));
  for (const MenuItem& it : items) {
    if (it.flags & MF_POPUP) DestroyMenu(it.popup);
  }
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  Lock guard(T().lock);
  return Find(menu) != nullptr;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  Lock guard(T().lock);
  MenuRecord* r = Find(menu);
  // A pop-up item must refer to a menu that exists.
  if (!r || ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(idOrPopup)))) return FALSE;
  MenuRecord* owner = r;
  std::size_t at = r->items.size();
  if (position != static_cast<UINT>(-1)) {
    // By position, a position past the end appends. By command, an unknown command fails, and a
    // known one inserts into the menu that holds it, which may be a pop-up.
    if (!Locate(menu, position, flags, &owner, &at)) {
      if (!(flags & MF_BYPOSITION)) return FALSE;
      owner = r;
      at = r->items.size();
    }
  }
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(at), MakeItem(flags, idOrPopup, text));
  return TRUE;
}

namespace {
BOOL Remove(HMENU menu, UINT item, UINT flags, bool destroyPopup) {
  Lock guard(T().lock);
  MenuRecord* owner;
  std::size_t index;
  if (!Locate(menu, item, flags, &owner, &index)) return FALSE;
  // The item is copied before the erase so its pop-up handle is still available afterward.
  const MenuItem removed = owner->items[index];
  owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
  if (destroyPopup && (removed.flags & MF_POPUP)) DestroyMenu(removed.popup);
  return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  return Remove(menu, item, flags, true);
}

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  return Remove(menu, item, flags, false);
}

int GetMenuItemCount(HMENU menu) {
  Lock guard(T().lock);
  MenuRecord* r = Find(menu);
  return r ? static_cast<int>(r->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
  Lock guard(T().lock);
  MenuRecord* r = Find(menu);
  if (!r || pos < 0 || pos >= static_cast<int>(r->items.size())) return static_cast<UINT>(-1);
  const MenuItem& it = r->items[static_cast<std::size_t>(pos)];
  return (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int pos) {
  Lock guard(T().lock);
  MenuRecord* r = Find(menu);
  if (!r || pos < 0 || pos >= static_cast<int>(r->items.size())) return nullptr;
  const MenuItem& it = r->items[static_cast<std::size_t>(pos)];
  return (it.flags & MF_POPUP) ? it.popup : nullptr;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Lock guard(T().lock);
  MenuRecord* owner;
  std::size_t index;
  if (!Locate(menu, item, flags, &owner, &index)) return static_cast<DWORD>(-1);
  MenuItem& it = owner->items[index];
  const DWORD previous = it.flags & MF_CHECKED;
  // Only the MF_CHECKED bit of flags is used; the other bits are ignored.
  it.flags = (flags & MF_CHECKED) ? (it.flags | MF_CHECKED) : (it.flags & ~MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Lock guard(T().lock);
  MenuRecord* owner;
  std::size_t index;
  // Returns -1 when no item is found, otherwise the previous grayed and disabled bits.
  if (!Locate(menu, item, flags, &owner, &index)) return -1;
  MenuItem& it = owner->items[index];
  const BOOL previous = static_cast<BOOL>(it.flags & (MF_GRAYED | MF_DISABLED));
  // The new state replaces both bits, so MF_ENABLED clears them.
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Lock guard(T().lock);
  MenuRecord* owner;
  std::size_t index;
  if (!Locate(menu, item, flags, &owner, &index)) return static_cast<UINT>(-1);
  return owner->items[index].flags;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buf, int bufferMax, UINT flags) {
  Lock guard(T().lock);
  MenuRecord* owner;
  std::size_t index;
  if (!Locate(menu, item, flags, &owner, &index)) return 0;
  const std::string& text = owner->items[index].text;
  // With no buffer, the full text length is returned.
  if (!buf || bufferMax < 1) return static_cast<int>(text.size());
  // Truncates to bufferMax - 1 characters: a 5-character text in a 4-byte buffer copies 3
  // characters and returns 3.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

HMENU LoadMenuA(HINSTANCE module, LPCSTR name) {
  // Only integer resource ids are looked up; a name given as a string returns null.
  if (!IS_INTRESOURCE(name)) return nullptr;
  const ResMenu* res = FindMenuResource(module, static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  if (!res) return nullptr;
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  for (std::size_t i = 0; i < res->numItems; ++i) {
    const ResMenuItem& item = res->items[i];
    // A resource entry with id 0 becomes a separator.
    if (item.id == 0) {
      AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(popup, MF_STRING | item.flags, static_cast<UINT_PTR>(item.id), item.text);
    }
  }
  // The bar holds a single pop-up with an empty title.
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "");
  return bar;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!IsMenu(menu) || !IsWindow(owner)) return FALSE;
  // Sent before the user is asked, so the owner can check or gray items first.
  if (!(flags & TPM_NONOTIFY)) SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  PopupMenuUser user;
  {
    Lock guard(T().lock);
    // The user is copied out under the lock and called without it, so other threads are not
    // blocked while it decides.
    user = T().user;
  }
  UINT chosen = user ? user(PopupMenuCall{menu, x, y, owner, flags}) : 0;
  {
    Lock guard(T().lock);
    // Checked after the user returns, so a disabled command, or one not in this menu, becomes 0.
    if (!IsEnabledCommand(menu, chosen)) chosen = 0;
  }
  // Returns the chosen command, with 0 meaning dismissed; without TPM_RETURNCMD the result is TRUE
  // whether or not a command was chosen.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && !(flags & TPM_NONOTIFY)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
  return TRUE;
}

void SetPopupMenuUser(PopupMenuUser user) {
  Lock guard(T().lock);
  T().user = std::move(user);
}

// Walks the items in order and searches each pop-up fully before moving to later items, so the
// first depth-first match wins. Separators and grayed or disabled items never match.
UINT FindMenuCommand(HMENU menu, const std::string& text) {
  Lock guard(T().lock);
  MenuRecord* r = Find(menu);
  if (!r) return 0;
  for (const MenuItem& it : r->items) {
    if (it.flags & MF_POPUP) {
      if (UINT id = FindMenuCommand(it.popup, text)) return id;
    } else if (!(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) && WithoutMarks(it.text) == text) {
      return it.id;
    }
  }
  return 0;
}
