// Dialog units, and the layout check of dialog templates.

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/win/ComboBox.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/Gdi.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"

namespace {

// Margins the controls paint with (Button.cpp, Paint.cpp): what of a control's width its caption may use.
constexpr int kPushMargin = 6;
// Taken off both the width and the height of a BS_DEFPUSHBUTTON's caption room, on top of the push
// margins.
constexpr int kDefaultFrame = 2;
constexpr int kPushVerticalMargin = 4;
// Taken off the width of every button that is neither push-like nor a group box (check boxes,
// radio buttons and the rest); their height is left whole.
constexpr int kCheckBoxSpace = 17;
constexpr int kGroupCaptionSpace = 18;
// Taken off the client width, together with the system-menu room, when the title is checked.
constexpr int kTitleMargin = 9;

struct BaseUnits {
  int x;
  int y;
};

// Measured once, on the first call, from the dialog font's average character width and height;
// every later conversion reuses these values, so a later change of the dialog font is not seen
// here.
BaseUnits Units() {
  static const BaseUnits units = [] {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return BaseUnits{static_cast<int>(tm.tmAveCharWidth), static_cast<int>(tm.tmHeight)};
  }();
  return units;
}

// a * b / c rounded to the nearest, halves away from zero, as the system's MulDiv.
int MulDiv(int a, int b, int c) {
  // The product is taken in 64 bits so it cannot overflow int. Callers pass c of 4 or 8. Example:
  // MulDiv(7, 6, 4) gives (42 + 2) / 4 = 11, and MulDiv(-7, 6, 4) gives -11.
  const long long p = static_cast<long long>(a) * b;
  return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

// Measures text with a font in a scratch DC.
class Measure {
 public:
  // Selects the font into a memory DC, and the destructor puts the old object back before deleting
  // the DC; the font stays the caller's and must outlive the Measure.
  explicit Measure(HFONT font) : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, font)) {}
  ~Measure() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  SIZE Line(const std::string& text) const {
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT from an empty rectangle leaves the text's size in right and bottom.
    DrawTextA(dc_, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    return SIZE{r.right, r.bottom};
  }
  // Gives the height the text takes when wrapped at the given width.
  int Wrapped(const std::string& text, int width) const {
    RECT r{0, 0, width, 0};
    return DrawTextA(dc_, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK);
  }
  // Words are split on blanks; empty text gives 0. A wrapped caption cannot break inside a word,
  // so the widest word must fit on its own.
  int WidestWord(const std::string& text) const {
    std::istringstream words(text);
    std::string word;
    int widest = 0;
    while (words >> word) widest = std::max<int>(widest, Line(word).cx);
    return widest;
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Gives, for example, control 12 "OK"; the text part is left out when it is null or empty.
std::string Name(const ResDialogItem& item) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "control %d", item.id);
  std::string name = buf;
  if (item.text && *item.text) name += std::string(" \"") + item.text + "\"";
  return name;
}

std::string Lower(const char* s) {
  // Null becomes empty, so class names compare case-blind against lower-case literals.
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The caption's needs against its room; empty when it fits.
std::string CaptionFault(const ResDialogItem& item, const RECT& r, const Measure& m) {
  const std::string text = item.text ? item.text : "";
  if (text.empty()) return {};
  const int w = r.right - r.left, h = r.bottom - r.top;
  const std::string cls = Lower(item.windowClass);
  // The room starts as the whole control; each button kind takes its margins off below.
  int roomW = w, roomH = h;
  bool wraps = false;
  if (cls == "button") {
    const DWORD type = item.style & BS_TYPEMASK;
    const bool pushLike = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (item.style & BS_PUSHLIKE);
    // A group box loses only width; its caption has the full height.
    if (type == BS_GROUPBOX) {
      roomW = w - kGroupCaptionSpace;
    } else if (pushLike) {
      const int frame = type == BS_DEFPUSHBUTTON ? kDefaultFrame : 0;
      roomW = w - kPushMargin - frame;
      roomH = h - kPushVerticalMargin - frame;
    } else {
      roomW = w - kCheckBoxSpace;
    }
    wraps = (item.style & BS_MULTILINE) != 0;
  } else if (cls == "static") {
    const DWORD type = item.style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) {
      return {};
    }
    // SS_SIMPLE, SS_LEFTNOWORDWRAP and SS_CENTERIMAGE captions are measured as one line; left,
    // centre and right statics wrap.
    wraps = (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) && !(item.style & SS_CENTERIMAGE);
  } else {
    // Every class other than button and static (edit fields, list boxes and the rest) is never
    // reported.
    return {};
  }
  char buf[160];
  if (wraps) {
    const int widest = m.WidestWord(text);
    const int height = m.Wrapped(text, roomW);
    // Example: room 50 x 20 with a widest word of 60 px is a fault even when the wrapped height
    // fits.
    if (widest <= roomW && height <= roomH) return {};
    std::snprintf(buf, sizeof buf, "needs %d px for its longest word and %d px of height, has %d x %d", widest,
                  height, roomW, roomH);
  } else {
    const SIZE need = m.Line(text);
    if (need.cx <= roomW && need.cy <= roomH) return {};
    std::snprintf(buf, sizeof buf, "needs %ld x %ld px, has %d x %d", static_cast<long>(need.cx),
                  static_cast<long>(need.cy), roomW, roomH);
  }
  return Name(item) + ": caption " + buf;
}

}  // namespace

// One horizontal unit is a quarter of the base width and one vertical unit an eighth of the base
// height. Left and width are rounded separately. With base units 6 x 13: x 10, width 50 give left
// 15 and right 15 + 75 = 90; y 8 gives top 13.
RECT DialogUnitsToPixels(int x, int y, int width, int height) {
  const BaseUnits u = Units();
  const int left = MulDiv(x, u.x, 4), top = MulDiv(y, u.y, 8);
  return RECT{left, top, left + MulDiv(width, u.x, 4), top + MulDiv(height, u.y, 8)};
}

LONG GetDialogBaseUnits() {
  const BaseUnits u = Units();
  // The horizontal unit goes in the low word.
  return static_cast<LONG>(MAKELPARAM(u.x, u.y));
}

std::vector<std::string> CheckDialogTemplate(const ResDialog& dialog) {
  std::vector<std::string> faults;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "dialog %d: ", dialog.id);
  // The client starts at the origin, so control rectangles compare with it directly.
  const RECT client = DialogUnitsToPixels(0, 0, dialog.width, dialog.height);
  std::vector<RECT> rects;
  Measure measure(GetDialogFont());
  for (std::size_t i = 0; i < dialog.numItems; ++i) {
    const ResDialogItem& item = dialog.items[i];
    RECT r = DialogUnitsToPixels(item.x, item.y, item.width, item.height);
    const std::string cls = Lower(item.windowClass);
    // The low two style bits give the combo kind; a drop-down's template height includes its list,
    // so only the field's height is kept.
    if (cls == "combobox" && ((item.style & 3) == CBS_DROPDOWN || (item.style & 3) == CBS_DROPDOWNLIST)) {
      r.bottom = r.top + ComboFieldHeight(nullptr);
    }
    // rects[i] belongs to items[i]; both later passes rely on that order.
    rects.push_back(r);
    if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom) {
      faults.push_back(prefix + Name(item) + ": lies outside the dialog");
    }
    const std::string caption = CaptionFault(item, r, measure);
    if (!caption.empty()) faults.push_back(prefix + caption);
  }
  auto isGroup = [&dialog](std::size_t i) {
    const ResDialogItem& item = dialog.items[i];
    return Lower(item.windowClass) == "button" && (item.style & BS_TYPEMASK) == BS_GROUPBOX;
  };
  for (std::size_t i = 0; i < rects.size(); ++i) {
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      RECT common;
      // Each pair is tested once (j > i), and any pair that includes a group box is skipped here.
      if (isGroup(i) || isGroup(j) || !IntersectRect(&common, &rects[i], &rects[j])) continue;
      faults.push_back(prefix + Name(dialog.items[i]) + " overlaps " + Name(dialog.items[j]));
    }
  }
  // A group box's frame and caption are drawn over the controls that come after it in the template (they lie below
  // it): such a control must keep off the frame's lines and the caption. One that comes before it is drawn on top.
  const int lineHeight = measure.Line("Ag").cy;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (!isGroup(i)) continue;
    const RECT& g = rects[i];
    const int lineY = g.top + lineHeight / 2;
    // Each strip is 2 px thick; the top strip also covers the caption.
    const RECT strips[] = {
        {g.left, g.top, g.right, lineY + 2},          // the caption and the top line
        {g.left, lineY, g.left + 2, g.bottom},        // left
        {g.right - 2, lineY, g.right, g.bottom},      // right
        {g.left, g.bottom - 2, g.right, g.bottom},    // bottom
    };
    // Only later controls are tested, group boxes skipped; the break reports a control at most
    // once per group box.
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      if (isGroup(j)) continue;
      for (const RECT& strip : strips) {
        RECT common;
        if (!IntersectRect(&common, &strip, &rects[j])) continue;
        faults.push_back(prefix + Name(dialog.items[j]) + " lies under the frame of " + Name(dialog.items[i]));
        break;
      }
    }
  }
  // Only when both caption bits are set and there is a title.
  if ((dialog.style & WS_CAPTION) == WS_CAPTION && dialog.title && *dialog.title) {
    HFONT bold = CreateFontA(-10, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
    int need;
    {
      // The inner scope puts the old font back into the DC before the bold font is deleted.
      Measure titleMeasure(bold);
      need = titleMeasure.Line(dialog.title).cx;
    }
    DeleteObject(bold);
    // With a system menu, one SM_CYCAPTION square more is taken off the room.
    const int room = client.right - kTitleMargin - ((dialog.style & WS_SYSMENU) ? GetSystemMetrics(SM_CYCAPTION) : 0);
    if (need > room) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "title \"%s\" needs %d px, has %d", dialog.title, need, room);
      faults.push_back(std::string(prefix) + buf);
    }
  }
  // Faults come per item (outside, caption), then overlaps, then frames, then the title.
  return faults;
}
