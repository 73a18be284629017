/*
 * Keeps one lazily loaded bitmap in a library static. The first paint loads it under the critical
 * section, a colour-change notification deletes it, and the next paint loads it again. The
 * constructor registers the notification and the destructor unregisters it before freeing the
 * bitmap, so no callback reaches a destroyed holder.
 */
#include "core/ui/DisabledCurvePicture.h"

#include "core/LibInstance.h"
#include "core/LibStatic.h"
#include "core/util/CritSectLock.h"
#include "host/sdk/Notify.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

namespace {

class DisabledCurvePicture {
 public:
  DisabledCurvePicture() {
    InitializeCriticalSection(&lock_);
    RegisterNotification(OnColorChange, this, NOTIFY_COLOR_CHANGE);
  }
  ~DisabledCurvePicture() {
    UnRegisterNotification(OnColorChange, this, NOTIFY_COLOR_CHANGE);
    Drop();
    DeleteCriticalSection(&lock_);
  }
  DisabledCurvePicture(const DisabledCurvePicture&) = delete;
  DisabledCurvePicture& operator=(const DisabledCurvePicture&) = delete;

  void Paint(HWND hWnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hWnd, &ps);
    RECT rc;
    GetClientRect(hWnd, &rc);
    CritSectLock guard(&lock_);
    // A failed load leaves bitmap_ null, so every later paint tries again and paints nothing
    // meanwhile; BeginPaint and EndPaint still run either way.
    if (!bitmap_) bitmap_ = LoadBitmapA(GetLibInstance(), MAKEINTRESOURCEA(IDB_DISABLED_CURVE));
    if (HDC mem = bitmap_ ? CreateCompatibleDC(dc) : nullptr) {
      HGDIOBJ old = SelectObject(mem, bitmap_);
      BitBlt(dc, 0, 0, rc.right + 1, rc.bottom + 1, mem, 0, 0, SRCCOPY);
      // The old object is selected back before DeleteDC, so the shared bitmap is never left
      // selected in a deleted DC.
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    EndPaint(hWnd, &ps);
  }

  bool Loaded() {
    CritSectLock guard(&lock_);
    return bitmap_ != nullptr;
  }

 private:
  static void OnColorChange(void* param, NotifyInfo*) { static_cast<DisabledCurvePicture*>(param)->Drop(); }

  void Drop() {
    CritSectLock guard(&lock_);
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }

  CRITICAL_SECTION lock_;
  HBITMAP bitmap_ = nullptr;
};

constinit LibStatic<DisabledCurvePicture> thePicture;

}  // namespace

void PaintDisabledCurve(HWND hWnd) {
  if (DisabledCurvePicture* p = thePicture.get()) p->Paint(hWnd);
}

bool IsDisabledCurvePictureLoaded() {
  DisabledCurvePicture* p = thePicture.get();
  return p && p->Loaded();
}

void ConstructDisabledCurveStatics() { thePicture.Construct("disabled-curve picture notification"); }
