// Fonts and text: FreeType renders the DejaVu faces into grey-level glyphs, which are blended into the DC's
// surface in the text colour.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/win/GdiInternal.h"

namespace {

// Index i of kFaceFiles is loaded into faces_[i], and Select indexes faces_ by GdiFontSpec::face,
// so this order has to line up with the kFace constants that FaceFor returns.
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFaceFiles[kNumFaces] = {"DejaVuSans.ttf",     "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf",
                                              "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"};
// Em size in pixels that CreateFontIndirectA uses when lfHeight is zero.
constexpr int kDefaultEm = 10;
// Upper bound that CreateFontIndirectA clamps every em size to, after the height has been worked
// out.
constexpr int kMaxEm = 512;

// One character rendered at one face and size; coverage holds width * height grey levels, row by
// row with no padding, each from 0 (clear) to 255 (full text colour).
struct Glyph {
  int left = 0;  // from the pen position to the bitmap's left edge
  int top = 0;   // from the baseline up to the bitmap's top edge
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;
};

// Line metrics for one face and size, in whole pixels.
struct Metrics {
  int ascent = 0;
  int descent = 0;
  int averageWidth = 0;
  int maxWidth = 0;
};

// The FreeType library, the faces and the glyphs rendered so far. Used under the GDI lock only.
class FontEngine {
 public:
  // If FreeType fails to start, library_ stays null and no face is opened. Each face that fails to
  // open stays null, and Select then uses the sans face in its place, so only a missing sans face
  // turns text off.
  FontEngine() {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    for (int i = 0; i < kNumFaces; ++i) {
      const std::string path = std::string(kFontDir) + kFaceFiles[i];
      if (FT_New_Face(library_, path.c_str(), 0, &faces_[i]) != 0) faces_[i] = nullptr;
    }
    if (!faces_[kFaceSans]) {
      std::fprintf(stderr, "host: the DejaVu fonts (fonts-dejavu-core) are missing; text is not drawn\n");
    }
  }

  // The sans face decides availability because it stands in for every face that failed to load.
  bool Available() const { return faces_[kFaceSans] != nullptr; }

  // Results are cached per (face, emPx). The returned reference stays valid because std::map never
  // moves its elements when others are inserted.
  const Metrics& MetricsOf(const GdiFontSpec& f) {
    auto key = std::make_pair(f.face, f.emPx);
    auto it = metrics_.find(key);
    if (it != metrics_.end()) return it->second;
    Metrics m;
    if (FT_Face face = Select(f)) {
      // FreeType size metrics are 26.6 fixed point; adding 63 before the shift rounds up, e.g. an
      // ascender of 700 gives (700 + 63) >> 6 = 11. The descender is negative, so it is negated
      // first.
      m.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
      m.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
      m.maxWidth = static_cast<int>((face->size->metrics.max_advance + 63) >> 6);
    } else {
      // Estimates used when no face can be sized, e.g. em 10 gives ascent 10 and descent (10 + 3)
      // / 4 = 3.
      m.ascent = f.emPx;
      m.descent = (f.emPx + 3) / 4;
      m.maxWidth = f.emPx;
    }
    // The system's average width: the mean advance of the Latin letters, which dialog units are measured in.
    int sum = 0;
    // This renders and caches every Latin letter for the size as a side effect. With no face, each
    // advance is GlyphOf's 3/5 em fallback.
    for (char c = 'A'; c <= 'Z'; ++c) sum += GlyphOf(f, static_cast<char32_t>(c)).advance;
    for (char c = 'a'; c <= 'z'; ++c) sum += GlyphOf(f, static_cast<char32_t>(c)).advance;
    // Adding 26, half the count of 52, rounds to the nearest pixel, e.g. a sum of 330 gives 356 /
    // 52 = 6.
    m.averageWidth = (sum + 26) / 52;
    return metrics_.emplace(key, m).first->second;
  }

  // Failed loads are cached as well: the glyph gets an empty bitmap and a fallback advance, so a
  // missing character is not tried again at that size.
  const Glyph& GlyphOf(const GdiFontSpec& f, char32_t c) {
    auto key = std::make_tuple(f.face, f.emPx, c);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    Glyph g;
    FT_Face face = Select(f);
    // The rendered bitmap lives in face->glyph, which the next load overwrites, so it is copied
    // out below.
    if (face && FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(bm.width);
      g.height = static_cast<int>(bm.rows);
      // The advance is 26.6 fixed point, rounded to the nearest pixel by adding half a pixel, e.g.
      // 410 gives (410 + 32) >> 6 = 6.
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
      for (int y = 0; y < g.height; ++y) {
        // A FreeType row is bm.pitch bytes apart, which can exceed the width, so rows are copied
        // one at a time into the packed buffer.
        std::memcpy(&g.coverage[static_cast<std::size_t>(y) * g.width], bm.buffer + y * bm.pitch,
                    static_cast<std::size_t>(g.width));
      }
    } else {
      // Fallback advance of 3/5 em, rounded to nearest, e.g. em 10 gives 32 / 5 = 6.
      g.advance = (f.emPx * 3 + 2) / 5;
    }
    return glyphs_.emplace(key, std::move(g)).first->second;
  }

 private:
  // A face serves every size, so the pixel size is set again on each call before the face is used.
  // Returns null when neither the requested face nor sans loaded, or when FreeType rejects the
  // size.
  FT_Face Select(const GdiFontSpec& f) {
    FT_Face face = faces_[f.face] ? faces_[f.face] : faces_[kFaceSans];
    if (face && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(f.emPx)) != 0) return nullptr;
    return face;
  }

  FT_Library library_ = nullptr;
  FT_Face faces_[kNumFaces] = {};
  // Keyed by (face, emPx).
  std::map<std::pair<int, int>, Metrics> metrics_;
  // Keyed by (face, emPx, code point).
  std::map<std::tuple<int, int, char32_t>, Glyph> glyphs_;
};

// Built on first use under the GDI lock and never deleted.
FontEngine& Engine() {
  static FontEngine* engine = new FontEngine;  // outlives static destruction, like the object table
  return *engine;
}

// UTF-8 to code points; a malformed sequence gives U+FFFD and moves on by one byte.
std::u32string Decode(const char* text, std::size_t n) {
  std::u32string out;
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4.
    // Anything else, such as a stray continuation byte, gives 0 and is replaced.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // A sequence that would run past n fails before any of its continuation bytes are read.
    // Example: C3 A9 gives len 2 and c = 0x03, then (0x03 << 6) | 0x29 = U+00E9.
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      ok = (cb >> 6) == 2;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

struct TextLine {
  std::u32string chars;
  // -1 means that no character is underlined.
  int underline = -1;  // index of the character a "&" prefix marks
};

// Falls back to a default-constructed spec when the DC's font handle no longer names a font. The
// caller must hold the GDI lock.
const GdiFontSpec& FontOf(const GdiDc& dc) {
  static const GdiFontSpec kDefault;
  GdiObject* o = FindGdiLocked(dc.font, GdiKind::Font);
  return o ? o->font : kDefault;
}

// A plain sum of advances with no kerning, so the width of a string is the sum of the widths of
// its parts.
int Width(const GdiFontSpec& f, const std::u32string& s) {
  int w = 0;
  for (char32_t c : s) w += Engine().GlyphOf(f, c).advance;
  return w;
}

// The bitmap's top-left corner goes to (penX + left, baseline - top). Each colour channel moves
// from the destination toward the text colour by coverage / 255, rounded, and the result is made
// opaque. Example: coverage 128, destination 255, text 0 gives (255 * 127 + 127) / 255 = 127.
void BlendGlyph(GdiDc& dc, const Glyph& g, int penX, int baseline, std::uint32_t color, const RECT& clip) {
  const int x0 = penX + g.left, y0 = baseline - g.top;
  const std::uint32_t cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  for (int y = 0; y < g.height; ++y) {
    const int py = y0 + y;
    if (py < clip.top || py >= clip.bottom) continue;
    for (int x = 0; x < g.width; ++x) {
      const int px = x0 + x;
      const std::uint32_t a = g.coverage[static_cast<std::size_t>(y) * g.width + x];
      if (a == 0 || px < clip.left || px >= clip.right) continue;
      std::uint32_t& p = dc.target->At(px, py);
      auto mix = [a](std::uint32_t d, std::uint32_t t) { return (d * (255 - a) + t * a + 127) / 255; };
      p = 0xFF000000u | (mix((p >> 16) & 0xFF, cr) << 16) | (mix((p >> 8) & 0xFF, cg) << 8) | mix(p & 0xFF, cb);
    }
  }
}

// When a and b do not overlap, the result has left >= right or top >= bottom.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Draws one line with its top-left at (x, y), device coordinates.
void DrawLineAt(GdiDc& dc, const TextLine& line, int x, int y, const RECT& clip) {
  // The opaque background covers the full cell, the width by ascent + descent, before any glyph is
  // blended, so glyphs blend over the background colour. The underline is a one-pixel row just
  // below the baseline, drawn across each affected character's advance.
  const GdiFontSpec& f = FontOf(dc);
  const Metrics& m = Engine().MetricsOf(f);
  const int width = Width(f, line.chars);
  if (dc.bkMode == OPAQUE) {
    RECT box = Intersect(clip, RECT{x, y, x + width, y + m.ascent + m.descent});
    FillDeviceRectLocked(dc, box.left, box.top, box.right, box.bottom, PixelFromColorRef(dc.bk));
  }
  const std::uint32_t color = PixelFromColorRef(dc.text);
  const int baseline = y + m.ascent;
  int penX = x;
  for (std::size_t i = 0; i < line.chars.size(); ++i) {
    const Glyph& g = Engine().GlyphOf(f, line.chars[i]);
    BlendGlyph(dc, g, penX, baseline, color, clip);
    // Underlined when this is the character marked by "&", or on every character when the font
    // itself is underlined.
    if (static_cast<int>(i) == line.underline || f.underline) {
      RECT u = Intersect(clip, RECT{penX, baseline + 1, penX + g.advance, baseline + 2});
      FillDeviceRectLocked(dc, u.left, u.top, u.right, u.bottom, color);
    }
    penX += g.advance;
  }
}

// Splits text into lines and handles "&" prefixes as DrawText does.
std::vector<TextLine> SplitLines(const std::u32string& text, UINT format) {
  std::vector<TextLine> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == '\r' || c == '\n') {
      if (format & DT_SINGLELINE) {
        lines.back().chars.push_back(' ');
      } else {
        // CR LF counts as one break, while a lone CR or LF also starts a new line; with
        // DT_SINGLELINE, each CR or LF becomes a space instead.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.emplace_back();
      }
      continue;
    }
    if (c == '&' && !(format & DT_NOPREFIX)) {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        ++i;
      } else {
        if (i + 1 < text.size() && !(format & DT_HIDEPREFIX)) {
          // The index the next character will get in the current line.
          lines.back().underline = static_cast<int>(lines.back().chars.size());
        }
        continue;
      }
    }
    lines.back().chars.push_back(c);
  }
  return lines;
}

// Breaks lines between words so that each fits the width where it can; a single word wider than the width
// keeps a line of its own.
std::vector<TextLine> WrapLines(const GdiFontSpec& f, const std::vector<TextLine>& lines, int width) {
  std::vector<TextLine> out;
  for (const TextLine& line : lines) {
    TextLine current;
    std::size_t i = 0;
    const std::u32string& s = line.chars;
    while (i < s.size()) {
      std::size_t end = i;
      while (end < s.size() && s[end] != ' ') ++end;
      std::u32string word = s.substr(i, end - i);
      std::u32string candidate = current.chars.empty() ? word : current.chars + U" " + word;
      if (!current.chars.empty() && Width(f, candidate) > width) {
        out.push_back(current);
        current = TextLine{};
        candidate = word;
      }
      // Where the word starts in the line being built: 0 on a fresh line, otherwise the old length
      // plus one for the space.
      const std::size_t offset = candidate.size() - word.size();
      // An underline is carried over only when it falls inside this word; one that marks a space
      // is dropped.
      if (line.underline >= static_cast<int>(i) && line.underline < static_cast<int>(end)) {
        current.underline = static_cast<int>(offset) + (line.underline - static_cast<int>(i));
      }
      current.chars = candidate;
      i = end;
      while (i < s.size() && s[i] == ' ') ++i;
    }
    // Each input line yields at least one output line, so an empty line stays an empty line.
    out.push_back(current);
  }
  return out;
}

// Characters are dropped from the end until the text plus "..." fits. If even the dots do not fit,
// the line becomes just "...". An underline that now falls on the dots is cleared.
void Ellipsize(const GdiFontSpec& f, TextLine& line, int width) {
  if (Width(f, line.chars) <= width) return;
  const std::u32string dots = U"...";
  while (!line.chars.empty() && Width(f, line.chars + dots) > width) line.chars.pop_back();
  line.chars += dots;
  if (line.underline >= static_cast<int>(line.chars.size()) - 3) line.underline = -1;
}

// The GDI lock is held while fn runs; it is recursive, so fn may call other functions that take
// it. Returns failed when hdc does not name a DC.
template <class T, class F>
T WithDc(HDC hdc, T failed, F&& fn) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiObject* o = FindGdiLocked(hdc, GdiKind::Dc);
  return o ? fn(o->dc) : failed;
}

// Weight 600 and above picks the bold face. The monospace tests come first, so "Courier New" maps
// to mono. Names match case-sensitively as substrings, e.g. "Times New Roman" at weight 700 gives
// kFaceSerifBold.
int FaceFor(const LOGFONTA& lf) {
  // lfFaceName need not be terminated, so its length is bounded by LF_FACESIZE.
  std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
  const bool bold = lf.lfWeight >= 600;
  const BYTE family = lf.lfPitchAndFamily & 0xF0;
  if ((lf.lfPitchAndFamily & 0x3) == FIXED_PITCH || family == FF_MODERN || has("Mono") || has("Courier") ||
      has("Fixed") || has("Console")) {
    return bold ? kFaceMonoBold : kFaceMono;
  }
  if (family == FF_ROMAN || has("Serif") || has("Times")) return bold ? kFaceSerifBold : kFaceSerif;
  return bold ? kFaceSansBold : kFaceSans;
}

}  // namespace

bool TextFontsAvailable() {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  return Engine().Available();
}

// Only the height, face name, weight, pitch and family, and underline of the LOGFONT are read. A
// negative height is the em size, a positive one is the cell height, and zero gives kDefaultEm.
HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiKind::Font;
  o->font.face = FaceFor(*lf);
  o->font.underline = lf->lfUnderline != 0;
  // The lock is taken here because the height search below reads the shared engine caches.
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  if (lf->lfHeight < 0) {
    o->font.emPx = -lf->lfHeight;
  } else if (lf->lfHeight > 0) {
    // A cell height: find the character height whose ascent and descent add up to it.
    int em = lf->lfHeight;
    // Searches downward from lfHeight; for example, if em 16 measured 15 + 4 = 19 against a height
    // of 16, em 15 would be tried next. Each em size tried renders its 52 letters once and caches
    // them. The search stops at 1.
    while (em > 1) {
      GdiFontSpec probe{o->font.face, em, false};
      const Metrics& m = Engine().MetricsOf(probe);
      if (m.ascent + m.descent <= lf->lfHeight) break;
      --em;
    }
    o->font.emPx = em;
  } else {
    o->font.emPx = kDefaultEm;
  }
  o->font.emPx = std::clamp(o->font.emPx, 1, kMaxEm);
  return static_cast<HFONT>(AddGdiObjectLocked(std::move(o)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
  // Zero-initialised, so the face name copied below, at most LF_FACESIZE - 1 bytes, always stays
  // terminated.
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

// Height is ascent + descent, and internal leading is that height minus the em size, floored at 0;
// e.g. ascent 12, descent 3 and em 13 give 15 and 2. Fields not set here stay zero.
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  if (!tm) return FALSE;
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    const GdiFontSpec& f = FontOf(dc);
    const Metrics& m = Engine().MetricsOf(f);
    *tm = TEXTMETRICA{};
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmHeight = m.ascent + m.descent;
    tm->tmInternalLeading = std::max(0, tm->tmHeight - f.emPx);
    tm->tmAveCharWidth = m.averageWidth;
    tm->tmMaxCharWidth = m.maxWidth;
    tm->tmWeight = (f.face == kFaceSansBold || f.face == kFaceMonoBold || f.face == kFaceSerifBold) ? FW_BOLD
                                                                                                   : FW_NORMAL;
    return TRUE;
  });
}

// cx is the sum of the decoded text's advances. cy is the line height whatever the text, even for
// length 0.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size) {
  if (!text || !size || length < 0) return FALSE;
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    const GdiFontSpec& f = FontOf(dc);
    const Metrics& m = Engine().MetricsOf(f);
    size->cx = Width(f, Decode(text, static_cast<std::size_t>(length)));
    size->cy = m.ascent + m.descent;
    return TRUE;
  });
}

// Returns FALSE for a DC without a target surface. Alignment is applied in logical coordinates,
// and the DC origin is then added to reach device coordinates.
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  if (!text || length < 0) return FALSE;
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    if (!dc.target) return FALSE;
    const GdiFontSpec& f = FontOf(dc);
    const Metrics& m = Engine().MetricsOf(f);
    TextLine line{Decode(text, static_cast<std::size_t>(length)), -1};
    const int width = Width(f, line.chars);
    // With TA_UPDATECP the x and y passed in are ignored and the current position is used; after a
    // left-aligned draw only pos.x advances, by the width.
    if (dc.textAlign & TA_UPDATECP) {
      x = dc.pos.x;
      y = dc.pos.y;
    }
    int left = x;
    // In the Win32 values TA_CENTER contains the TA_RIGHT bit, so it is tested as a whole first;
    // TA_BASELINE contains TA_BOTTOM in the same way. Example: x = 100 and width 41 give left =
    // 100 - 20 = 80.
    if ((dc.textAlign & TA_CENTER) == TA_CENTER) {
      left = x - width / 2;
    } else if (dc.textAlign & TA_RIGHT) {
      left = x - width;
    }
    int top = y;
    if ((dc.textAlign & TA_BASELINE) == TA_BASELINE) {
      top = y - m.ascent;
    } else if (dc.textAlign & TA_BOTTOM) {
      top = y - m.ascent - m.descent;
    }
    DrawLineAt(dc, line, left + dc.origin.x, top + dc.origin.y, dc.clip);
    if ((dc.textAlign & TA_UPDATECP) && !(dc.textAlign & (TA_RIGHT | TA_CENTER))) dc.pos.x = x + width;
    return TRUE;
  });
}

// Steps: decode, split lines, wrap when DT_WORDBREAK is set without DT_SINGLELINE, add ellipses
// unless measuring, then either measure or draw. The return value is the line height times the
// line count, e.g. 3 lines at 15 give 45.
int DrawTextA(HDC hdc, LPCSTR text, int length, RECT* rect, UINT format) {
  if (!text || !rect) return 0;
  // A negative length means the text is NUL-terminated.
  const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  return WithDc(hdc, 0, [&](GdiDc& dc) {
    const GdiFontSpec& f = FontOf(dc);
    const Metrics& m = Engine().MetricsOf(f);
    const int lineHeight = m.ascent + m.descent;
    const int boxWidth = rect->right - rect->left;
    std::vector<TextLine> lines = SplitLines(Decode(text, n), format);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) lines = WrapLines(f, lines, boxWidth);
    if ((format & DT_END_ELLIPSIS) && !(format & DT_CALCRECT)) {
      for (TextLine& line : lines) Ellipsize(f, line, boxWidth);
    }
    const int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
      // With word breaking, the caller's width is kept; otherwise right becomes the widest line.
      if (!(format & DT_WORDBREAK)) {
        int widest = 0;
        for (const TextLine& line : lines) widest = std::max(widest, Width(f, line.chars));
        rect->right = rect->left + widest;
      }
      rect->bottom = rect->top + height;
      return height;
    }
    // Without a target surface nothing is drawn, but the height is still returned.
    if (!dc.target) return height;
    int y = rect->top;
    // Vertical placement applies only to single-line text, e.g. a rect from 0 to 30 with a line
    // height of 15 gives y = 7.
    if (format & DT_SINGLELINE) {
      if (format & DT_VCENTER) {
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
      } else if (format & DT_BOTTOM) {
        y = rect->bottom - lineHeight;
      }
    }
    RECT clip = dc.clip;
    // Unless DT_NOCLIP is set, drawing is limited to the rect, moved into device coordinates.
    if (!(format & DT_NOCLIP)) {
      clip = Intersect(clip, RECT{rect->left + dc.origin.x, rect->top + dc.origin.y, rect->right + dc.origin.x,
                                  rect->bottom + dc.origin.y});
    }
    for (const TextLine& line : lines) {
      const int w = Width(f, line.chars);
      int x = rect->left;
      if (format & DT_CENTER) {
        // Centred per line; a line wider than the box gets a negative offset and starts left of
        // the rect.
        x = rect->left + (boxWidth - w) / 2;
      } else if (format & DT_RIGHT) {
        x = rect->right - w;
      }
      DrawLineAt(dc, line, x + dc.origin.x, y + dc.origin.y, clip);
      y += lineHeight;
    }
    return height;
  });
}
