// Image lists: images of one size with their masks.

#include <map>
#include <mutex>
#include <vector>

#include "host/win/CommCtrl.h"
#include "host/win/GdiInternal.h"

namespace {

// transparent holds one flag per pixel, row-major and pixels.width wide.
struct Image {
  PixelImage pixels;
  std::vector<bool> transparent;
};

struct ImageListRecord {
  int cx;
  int cy;
  UINT flags;
  std::vector<Image> images;
};

// Handles are the map keys, taken from next, which grows by 0x10 for each list, so a handle is
// never reused while the process runs. The table has its own mutex, separate from the GDI lock.
struct ImageListTable {
  std::mutex lock;
  std::map<std::uintptr_t, ImageListRecord> lists;
  std::uintptr_t next = 0x200000;
};

// Created on first use and never destroyed.
ImageListTable& Table() {
  static ImageListTable* t = new ImageListTable;
  return *t;
}

using Lock = std::lock_guard<std::mutex>;

// The caller must hold the table lock; the pointer is good only while it is held.
ImageListRecord* FindLocked(HIMAGELIST list) {
  auto it = Table().lists.find(reinterpret_cast<std::uintptr_t>(list));
  return it == Table().lists.end() ? nullptr : &it->second;
}

// Cuts the bitmap into images; isTransparent tells, for a pixel of the image bitmap at (x, y), whether it is see-through.
template <class F>
int AddImages(HIMAGELIST list, HBITMAP bitmap, F&& isTransparent) {
  const PixelImage* source = GetBitmapImage(bitmap);
  if (!source) return -1;
  const PixelImage copy = *source;  // the bitmap stays the caller's
  Lock guard(Table().lock);
  ImageListRecord* r = FindLocked(list);
  if (!r || copy.width < r->cx || copy.height < r->cy) return -1;
  const int first = static_cast<int>(r->images.size());
  for (int x0 = 0; x0 + r->cx <= copy.width; x0 += r->cx) {
    Image image{PixelImage(r->cx, r->cy), std::vector<bool>(static_cast<std::size_t>(r->cx) * r->cy, false)};
    for (int y = 0; y < r->cy; ++y) {
      for (int x = 0; x < r->cx; ++x) {
        // Stored pixels are always opaque; transparency lives only in the flags.
        image.pixels.At(x, y) = copy.At(x0 + x, y) | 0xFF000000u;
        image.transparent[static_cast<std::size_t>(y) * r->cx + x] = isTransparent(x0 + x, y, copy.At(x0 + x, y));
      }
    }
    r->images.push_back(std::move(image));
  }
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx < 1 || cy < 1) return nullptr;
  Lock guard(Table().lock);
  const std::uintptr_t h = Table().next;
  Table().next += 0x10;
  Table().lists.emplace(h, ImageListRecord{cx, cy, flags, {}});
  return reinterpret_cast<HIMAGELIST>(h);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  Lock guard(Table().lock);
  return Table().lists.erase(reinterpret_cast<std::uintptr_t>(list)) ? TRUE : FALSE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  // The table lock is released before AddImages runs, because AddImages takes it again and
  // std::mutex is not recursive.
  bool masked;
  {
    Lock guard(Table().lock);
    ImageListRecord* r = FindLocked(list);
    if (!r) return -1;
    // The mask is used only when the list was created with ILC_MASK and a mask is given.
    masked = (r->flags & ILC_MASK) && mask;
  }
  const PixelImage* maskPixels = masked ? GetBitmapImage(mask) : nullptr;
  if (masked && !maskPixels) return -1;
  const PixelImage maskCopy = maskPixels ? *maskPixels : PixelImage();
  return AddImages(list, image, [&](int x, int y, std::uint32_t) {
    // A mask pixel with any nonzero RGB marks transparency. Pixels outside a smaller mask stay
    // opaque.
    return masked && x < maskCopy.width && y < maskCopy.height && (maskCopy.At(x, y) & 0xFFFFFF) != 0;
  });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor) {
  const std::uint32_t key = PixelFromColorRef(maskColor) & 0xFFFFFF;
  // A pixel is transparent when its RGB equals the key, whatever the list's flags; alpha is
  // ignored.
  return AddImages(list, image, [key](int, int, std::uint32_t p) { return (p & 0xFFFFFF) == key; });
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  Lock guard(Table().lock);
  ImageListRecord* r = FindLocked(list);
  if (!r) return FALSE;
  // -1 removes every image; removing one image shifts every later index down by one.
  if (index == -1) {
    r->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(r->images.size())) return FALSE;
  r->images.erase(r->images.begin() + index);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  Lock guard(Table().lock);
  ImageListRecord* r = FindLocked(list);
  return r ? static_cast<int>(r->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  Lock guard(Table().lock);
  ImageListRecord* r = FindLocked(list);
  if (!r || !cx || !cy) return FALSE;
  *cx = r->cx;
  *cy = r->cy;
  return TRUE;
}

namespace {

// Copies the image out so that drawing runs without the table lock held.
bool CopyImage(HIMAGELIST list, int index, Image* image) {
  Lock guard(Table().lock);
  ImageListRecord* r = FindLocked(list);
  if (!r || index < 0 || index >= static_cast<int>(r->images.size())) return false;
  *image = r->images[static_cast<std::size_t>(index)];
  return true;
}

// Sets colour(i, j) at (x + i, y + j) for every pixel of the image that is not transparent.
template <typename Colour>
void DrawShape(const Image& image, HDC hdc, int x, int y, Colour colour) {
  for (int j = 0; j < image.pixels.height; ++j) {
    for (int i = 0; i < image.pixels.width; ++i) {
      if (image.transparent[static_cast<std::size_t>(j) * image.pixels.width + i]) continue;
      // One SetPixelV per visible pixel.
      SetPixelV(hdc, x + i, y + j, colour(i, j));
    }
  }
}

}  // namespace

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT) {
  Image image;
  if (!CopyImage(list, index, &image)) return FALSE;
  DrawShape(image, hdc, x, y, [&](int i, int j) { return ColorRefFromPixel(image.pixels.At(i, j)); });
  return TRUE;
}

// The shape is drawn in the highlight colour offset by one pixel down and right, then in the
// shadow colour at (x, y) on top; the image's own colours are not used.
BOOL ImageList_DrawDisabled(HIMAGELIST list, int index, HDC hdc, int x, int y) {
  Image image;
  if (!CopyImage(list, index, &image)) return FALSE;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
  DrawShape(image, hdc, x + 1, y + 1, [&](int, int) { return light; });
  DrawShape(image, hdc, x, y, [&](int, int) { return shadow; });
  return TRUE;
}
