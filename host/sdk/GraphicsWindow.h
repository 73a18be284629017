#pragma once
// Viewport drawing. The stand-in host has no screen: a viewport's GraphicsWindow records what objects and
// modifiers draw into a display list, which tests and tools read. Points are recorded as given and in world space
// (through the transform set when they were drawn), with the colour and render limits in force.
//
// Picking: with GW_PICK among the render limits and a hit region set, what is drawn is not recorded but tested
// against the region in window pixels (world points through the view transform, a parallel view), and the hit code
// says whether it was hit.

#include <vector>

#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"
#include "host/win/WinTypes.h"

// Render-limit bits.
constexpr DWORD GW_WIREFRAME = 0x2;  // drawn over shaded geometry as wire lines
constexpr DWORD GW_PICK = 0x1000;    // drawing to find what is under the cursor, not to show it

// The most points one polyline call takes; a longer one draws nothing.
constexpr int GW_MAX_VERTS = 32;

class INode;

// Hit-region types.
constexpr int POINT_RGN = 0x0001;  // within epsilon pixels of a point
constexpr int RECT_RGN = 0x0002;   // a rectangle: crossing, anything that reaches into it; else all inside it

struct HitRegion {
  int type = POINT_RGN;
  int crossing = 1;
  int epsilon = 0;
  IPoint2 pt;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A region of the given type around p[0] (POINT_RGN, epsilon pixels) or between p[0] and p[1] (RECT_RGN, any two
// corners).
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, const IPoint2* p);

enum ColorType { LINE_COLOR = 0, FILL_COLOR = 1, TEXT_COLOR = 2 };

// What the viewport was asked to draw.
struct DisplayItem {
  enum Kind { kPolyline, kSegment };
  Kind kind = kPolyline;
  std::vector<Point3> points;       // as given, in the transform's space
  std::vector<Point3> worldPoints;  // through the transform
  bool closed = false;
  Point3 color;
  DWORD rndLimits = 0;
};

class GraphicsWindow {
 public:
  virtual ~GraphicsWindow();

  void setTransform(const Matrix3& m) { tm_ = m; }
  Matrix3 getTransform() const { return tm_; }
  DWORD getRndLimits() const { return limits_; }
  void setRndLimits(DWORD limits) { limits_ = limits; }
  void setColor(ColorType t, const Point3& c);
  void setColor(ColorType t, float r, float g, float b) { setColor(t, Point3(r, g, b)); }
  Point3 getColor(ColorType t = LINE_COLOR) const;

  // A line through ct points (closed: back to the first). rgb and es (per-edge visibility) are accepted and
  // ignored: the recorded line has the current colour. Nothing for ct < 2 or ct > GW_MAX_VERTS or no points.
  void polyline(int ct, const Point3* xyz, const Point3* rgb, int closed, const int* es);
  // One line from xyz[0] to xyz[1]; nothing when vis is 0.
  void segment(const Point3* xyz, int vis);

  const std::vector<DisplayItem>& DisplayList() const { return items_; }
  void ClearDisplayList() { items_.clear(); }

  // World to window pixels (x right, y down); the identity by default.
  void setViewTM(const Matrix3& worldToWindow) { view_ = worldToWindow; }
  Matrix3 getViewTM() const { return view_; }
  void setHitRegion(const HitRegion* hr);
  void clearHitCode();
  BOOL checkHitCode() const;

 private:
  void Record(DisplayItem::Kind kind, const Point3* xyz, int ct, bool closed);
  void TestHit(const Point3* xyz, int ct, bool closed);

  Matrix3 tm_;
  Matrix3 view_;
  DWORD limits_ = 0;
  Point3 colors_[3];
  std::vector<DisplayItem> items_;
  bool hasRegion_ = false;
  HitRegion region_;
  bool hit_ = false;
  bool anyDrawn_ = false;
  bool allInside_ = true;
};

// A viewport of the host: its graphics window, and the nodes a hit test found under the cursor (the closest
// first).
class ViewExp {
 public:
  virtual ~ViewExp();
  GraphicsWindow* getGW() { return &gw_; }

  // The point of the construction plane (plane2d: plane to world; null: the world's z = 0 plane) under the window
  // point in. The stand-in has no snap grid: out is in, whatever the snap flags.
  Point3 SnapPoint(IPoint2 in, IPoint2& out, const Matrix3* plane2d = nullptr, DWORD snapFlags = 0);

  void ClearHitList() { hits_.clear(); }
  void LogHit(INode* node);
  int HitCount() const { return static_cast<int>(hits_.size()); }
  INode* GetClosestHit() const { return hits_.empty() ? nullptr : hits_.front(); }

 private:
  GraphicsWindow gw_;
  std::vector<INode*> hits_;
};

// The host's user-interface colours by index (which colour an index stands for is the host's). Indices without a
// colour of their own, and indices outside the table, give mid grey.
Point3 GetUIColor(int which);
