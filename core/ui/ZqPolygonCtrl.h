#pragma once
// ZqPolygonCtrl: the highlight-shape polygon. A closed outline around a centre that every ray from the centre
// crosses once: nodes in polar form (angle, radius) joined by straight or cubic Bezier segments. The plane has
// x to the right and y downward; a node at angle a and radius r lies at (r sin a, -r cos a), so angle 0 points up
// and angles grow clockwise.
//
// The nodes live in the "main" parameter block (five tables of one length, at time 0), so they are saved, undone
// and scripted with the host. The outline's radius at every whole degree is cached in a table that the owner's
// update rebuilds on the user-interface thread; render threads only read it through RadiusAtAngle.

#include <memory>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Point.h"

// One node as a flat record: its polar position, type and effective handles.
struct PolygonNode {
  float angle;
  float radius;
  int type;  // ZqPolygonCtrl::kCorner, kBezierSmooth or kBezierCorner
  float inX, inY;
  float outX, outY;
};

class ZqPolygonCtrl : public ReferenceTarget {
 public:
  enum : BlockID { kMainBlock = 0 };
  enum : ParamID {
    kPolyNodeAngle = 0,
    kPolyNodeRadius = 1,
    kPolyNodeResetNum = 2,
    kPolyNodeType = 3,
    kPolyHandle0 = 4,
    kPolyHandle1 = 5,
  };
  enum NodeType { kCorner = 0, kBezierSmooth = 1, kBezierCorner = 2 };
  static constexpr int kTableSize = 360;  // one entry per degree, from -180 degrees

  ZqPolygonCtrl();
  ~ZqPolygonCtrl() override;

  Class_ID ClassID() override { return kZqPolygonCtrlClassID; }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  void GetClassName(CStr& s) override { s = "ZqPolygonCtrl"; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override;
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return id == kMainBlock ? block_ : nullptr; }
  RefTargetHandle Clone(RemapDir& remap) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;

  int NumNodes();
  // Node i (0 <= i < NumNodes()); the handles are the effective ones (zero for a corner, the mirrored in-handle
  // as out-handle of a smooth node).
  PolygonNode GetNode(int i);
  // Writes node i, which must exist: type, then angle and radius, then the handles the type uses.
  void SetNode(int i, const PolygonNode& node);
  Point2 GetInHandle(int i);
  Point2 GetOutHandle(int i);
  Point2 GetPolar(int i);  // (angle, radius)

  // Makes the outline a regular polygon of n corner nodes on the unit circle, the first pointing up.
  void InitRegularPolygon(int n);
  void RebuildRadiusTable();
  // The outline's distance from the centre in the direction of angle a (radians), interpolated between whole
  // degrees; 1 without a table. Safe on any thread while nobody rebuilds the table; any angle, however large or
  // not a number, gives a finite radius.
  float RadiusAtAngle(float a) const;
  // Rebuilds the table when it does not hold for t, then narrows valid to the span it holds for.
  void Update(TimeValue t, Interval& valid);
  // The block back to its defaults and a hexagon; InitShape makes the hexagon without resetting the block.
  void ResetShape();
  void InitShape();

  // Opens the outline editor in the host window (filling its client area), in place of any editor this polygon
  // had; nothing without a host window. CloseEditor destroys an open editor.
  void OpenEditor(HWND host);
  void CloseEditor();
  // The open editor's parameter map, or null; the editor clears it when its window goes.
  IParamMap2* editorMap = nullptr;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  Point2 Position(int i);
  void RevalidateEditor();

  IParamBlock2* block_ = nullptr;
  Interval validity_;
  std::unique_ptr<float[]> radiusTable_;
};

class ZqPolygonCtrlClassDesc final : public Kvo3ClassDescFor<ZqPolygonCtrl, kZqPolygonCtrlIdentity> {};

extern constinit LibStatic<ZqPolygonCtrlClassDesc> theZqPolygonCtrlDesc;
extern constinit LibStatic<ParamBlockDesc2> theZqPolygonCtrlBlockDescs[1];

// Builds its class descriptor and its block descriptor, bound to each other (one step of the library's start-up).
void ConstructZqPolygonCtrlStatics();
