#pragma once
// Kvo3HelperLineMerge: the line-merge helper. A scene's line effects live in its render-effect list, which a merge
// does not bring along; a helper placed in the scene takes references to all of them while the scene is saved, so
// that merging the helper's node drags them (with their line sets, brushes and details) into the other scene. The
// merge itself is LineMerge.h; this is the object: three axis lines in the viewport, a variable list of references
// to line effects (empty outside saves and merges), and the flag that says whether the helper came in with the
// merge in progress.
//
// References: one per entry of the line list (each a Kvo3Line or empty); getting or setting one outside the list
// gives none or does nothing. Scene-file chunks: 0x4000 the entry count (int32), 0x4001 the base object's data; the
// references themselves go into the scene file's reference table. A copy starts with an empty list.
//
// Every live helper is entered in LineMergeHelperList (LineMerge.h) from construction to destruction.
// User-interface thread only.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Object.h"
#include "host/sdk/Tab.h"

class Effect;
class Kvo3Line;

class Kvo3HelperLineMerge : public Kvo3ClassBase<HelperObject, kKvo3HelperLineMergeIdentity, 0> {
 public:
  static constexpr USHORT kLineCountChunk = 0x4000;
  static constexpr USHORT kBaseChunk = 0x4001;
  // The longest line list a scene file may give; a longer one is damage.
  static constexpr int kMaxLoadedLines = 0xFFFF;
  static constexpr float kDefaultDisplaySize = 3.0f;
  // The tolerance of a viewport pick, in pixels.
  static constexpr int kPickTolerance = 4;

  Kvo3HelperLineMerge();
  ~Kvo3HelperLineMerge() override;

  // ---- host object ----
  int NumRefs() override { return lines_.Count(); }
  RefTargetHandle GetReference(int i) override;
  // A line effect changing is no change of the helper: nothing goes on to the helper's node.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  // Chunk 0x4000 empties the list and sizes it with empty entries, which the host then fills; a count that cannot
  // be read whole or lies outside 0..kMaxLoadedLines fails the load. Other chunks are passed over.
  IOResult Load(ILoad* iload) override;

  // White when the node is selected, else in the node's wire colour: three lines through the object's origin along
  // its X, Y and Z axes, from minus to plus the display size.
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
  // Whether the axis lines pass through the region of the given type around p (within kPickTolerance pixels).
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  // The six axis end points.
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  const char* DefaultNodeName() override { return "Korvo 3 Line Merge Helper"; }

  // ---- line references ----
  // Every entry becomes none and the list empty.
  void ClearLines();
  // The list gets one entry per effect, referencing it when it is a line effect and empty otherwise.
  void SetLines(const Tab<Effect*>& effects);
  // The line effects the helper references, in reference order.
  Tab<Kvo3Line*> GetLines();

  // 1 from construction; the merge sets it to 0 for the helpers a scene had before the merge started.
  int GetMerged() const { return merged_; }
  void SetMerged(int merged) { merged_ = merged; }
  float GetDisplaySize() const { return displaySize_; }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  float displaySize_ = kDefaultDisplaySize;
  int merged_ = 1;
  Tab<ReferenceTarget*> lines_;
};

// The creation callback shared by all helpers: every click and move places the helper at the point of the
// construction plane under the mouse; the second click ends the creation.
class LineMergeHelperCreateCallBack : public CreateMouseCallBack {
 public:
  ~LineMergeHelperCreateCallBack() override;
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;
};

// Whether target is a line effect (its super class and class id are the line effect's), and the effect as such.
Kvo3Line* AsKvo3Line(ReferenceTarget* target);

class CDescKvo3HelperLineMerge final : public Kvo3ClassDescFor<Kvo3HelperLineMerge, kKvo3HelperLineMergeIdentity> {};

extern constinit LibStatic<CDescKvo3HelperLineMerge> theKvo3HelperLineMergeDesc;
