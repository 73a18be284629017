#include "host/win/ComboBox.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/win/Window.h"

namespace {

struct ComboItem {
  std::string text;
  LONG_PTR data = 0;
};

struct ComboState {
  std::vector<ComboItem> items;
  int selected = -1;
};

ComboState* StateOf(HWND hwnd) {
  return reinterpret_cast<ComboState*>(GetWindowLongPtrA(hwnd, 0));
}

bool InRange(const ComboState& s, int index) {
  return index >= 0 && index < static_cast<int>(s.items.size());
}

void Select(HWND hwnd, ComboState& s, int index) {
  s.selected = index;
  SetWindowTextA(hwnd, index >= 0 ? s.items[static_cast<std::size_t>(index)].text.c_str() : "");
}

LRESULT Insert(ComboState& s, int index, const char* text) {
  if (!text || index < -1 || index > static_cast<int>(s.items.size())) return CB_ERR;
  if (index == -1) index = static_cast<int>(s.items.size());
  try {
    s.items.insert(s.items.begin() + index, ComboItem{text});
  } catch (const std::bad_alloc&) {
    return CB_ERRSPACE;
  }
  if (s.selected >= index) ++s.selected;
  return index;
}

int SortedPosition(const ComboState& s, const char* text) {
  int i = 0;
  while (i < static_cast<int>(s.items.size()) &&
         strcasecmp(s.items[static_cast<std::size_t>(i)].text.c_str(), text) <= 0)
    ++i;
  return i;
}

LRESULT Handle(HWND hwnd, ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(wParam);
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (msg) {
    case CB_ADDSTRING: {
      if (!text) return CB_ERR;
      const bool sorted = (GetWindowLongPtrA(hwnd, GWL_STYLE) & CBS_SORT) != 0;
      return Insert(s, sorted ? SortedPosition(s, text) : -1, text);
    }
    case CB_INSERTSTRING:
      return Insert(s, index, text);
    case CB_DELETESTRING:
      if (!InRange(s, index)) return CB_ERR;
      s.items.erase(s.items.begin() + index);
      if (s.selected == index) {
        Select(hwnd, s, -1);
      } else if (s.selected > index) {
        --s.selected;
      }
      return static_cast<LRESULT>(s.items.size());
    case CB_RESETCONTENT:
      s.items.clear();
      Select(hwnd, s, -1);
      return CB_OKAY;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(s.items.size());
    case CB_SETCURSEL:
      if (!InRange(s, index)) {
        Select(hwnd, s, -1);
        return CB_ERR;
      }
      Select(hwnd, s, index);
      return index;
    case CB_GETCURSEL:
      return s.selected >= 0 ? s.selected : CB_ERR;
    case CB_GETLBTEXT: {
      char* buf = reinterpret_cast<char*>(lParam);
      if (!buf || !InRange(s, index)) return CB_ERR;
      const std::string& t = s.items[static_cast<std::size_t>(index)].text;
      std::memcpy(buf, t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case CB_GETLBTEXTLEN:
      return InRange(s, index) ? static_cast<LRESULT>(s.items[static_cast<std::size_t>(index)].text.size()) : CB_ERR;
    case CB_SETITEMDATA:
      if (!InRange(s, index)) return CB_ERR;
      s.items[static_cast<std::size_t>(index)].data = lParam;
      return CB_OKAY;
    case CB_GETITEMDATA:
      return InRange(s, index) ? s.items[static_cast<std::size_t>(index)].data : CB_ERR;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

LRESULT ComboBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* s = new (std::nothrow) ComboState;
    if (!s) return FALSE;
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_NCDESTROY) {
    delete StateOf(hwnd);
    SetWindowLongPtrA(hwnd, 0, 0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  ComboState* s = StateOf(hwnd);
  return s ? Handle(hwnd, *s, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}
