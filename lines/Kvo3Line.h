#pragma once
// Kvo3Line: the line render effect. It owns an ordered list of line sets, the effect-wide settings (block "main")
// and the line engine that holds the lines of the frame in progress. The frame-end pass extracts and welds the
// lines of every active line effect; Apply then draws them into the frame when the host applies its effects.
//
// References (NumRefs = NumSubs = 1 + line-set count): 0 block "main", 1 + i line set i. An entry may be empty.
// A slot keeps whatever the reference system put there, but only a Kvo3Lineset is ever used as a line set: any
// other target reads as an empty entry.
//
// The line-set list changes through SetLinesets (a whole new list) or ReplaceLinesets (a run of entries), one undo
// record (LinesetRestore) per change; either costs what the change touches, not the list's length.
//
// User-interface thread, or the render thread between frames; nothing here takes a lock.

#include <cstdint>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "host/sdk/BitArray.h"
#include "host/sdk/Effect.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Notify.h"
#include "host/sdk/Tab.h"

class IParamMap2;
class Kvo3Lineset;
class LineRenderer;
class RenderInstance;

inline constexpr Interface_ID kKvo3LineInterfaceID(0x0AC64497, 0x35366896);

// The effect's function-publishing interface "Kvo3Line", a mixin on the effect. Function ids: 0 setLineset,
// 1 getLinesetNum, 2 getLineset; any other id answers FPS_NO_SUCH_FUNCTION, arguments of the wrong number or type
// FPS_FAIL.
class Kvo3LineInterface : public FPMixinInterface {
 public:
  enum : FunctionID { kSetLineset = 0, kGetLinesetNum = 1, kGetLineset = 2 };

  ~Kvo3LineInterface() override;

  // SetLinesets with this list, line set 0 selected and no list-box selection.
  virtual void setLineset(Tab<ReferenceTarget*>& linesets) = 0;
  // Line-set entries, empty ones included.
  virtual int getLinesetNum() = 0;
  // The entry at index; null for an empty entry or an index outside the list.
  virtual ReferenceTarget* getLineset(int index) = 0;

  FPInterfaceDesc* GetDesc() override;

 protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

// The effect's reference slots.
class Kvo3LineRefsDef {
 protected:
  IParamBlock2* mainBlock = nullptr;
  // Slot 1 + i as the reference system set it, and the same as a line set (null unless it is one).
  Tab<ReferenceTarget*> linesetRefs;
  Tab<Kvo3Lineset*> linesets;
};

class Kvo3Line : public Effect, public Kvo3LineInterface, public Kvo3LineRefsDef {
 public:
  enum : BlockID { kMainBlock = 0 };
  // Parameters of block "main".
  enum : ParamID {
    kSeed = 0,
    kOutsideLength = 1,
    kRenderElementOnly = 2,
    kOverSampling = 3,
    kAntiAliasSize = 4,
    kRndAuto = 5,
    kRndInterval = 6,
    kRndMoveDetect = 7,
    kLineSizeType = 8,
  };
  enum : int { kMainBlockRef = 0, kFirstLinesetRef = 1 };
  // Scene-file chunks.
  static constexpr USHORT kLinesetCountChunk = 0x4000;
  static constexpr USHORT kEffectBaseChunk = 0x4001;
  // The largest line-set count a scene file may give; a count beyond it is damage.
  static constexpr int kMaxLoadedLinesets = 0xFFFF;

  Kvo3Line();
  ~Kvo3Line() override;

  // ---- host object ----
  Class_ID ClassID() override { return kKvo3LineClassID; }
  SClass_ID SuperClassID() override { return RENDER_EFFECT_CLASS_ID; }
  void GetClassName(CStr& s) override;  // "Korvo 3 Line"
  CStr GetName() override;              // the name in the effects list, the class name
  BaseInterface* GetInterface(Interface_ID id) override;
  // The rollouts of the render-effects panel: the descriptor's "Basic Parameters" with its procedure, then the
  // rollups of the current line set; the panel is remembered for those rollups while the dialog lives.
  EffectParamDlg* CreateParamDialog(IRendParams* ip) override;

  int NumRefs() override { return kFirstLinesetRef + linesetRefs.Count(); }
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override { return NumRefs(); }
  // The main block, then line set i - 1 (null for an empty entry).
  Animatable* SubAnim(int i) override;
  // The main block has no title (empty); a line set is named by its "name" at time 0, an empty entry "none".
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? mainBlock : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  // A change of the main block refreshes its rollout; a structure change goes on to the dependents as a change of
  // everything. Answers success.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // A reference to the effect went (also by undo or redo): editors of its brushes that no line effect uses close.
  void RefDeleted() override;
  void RefDeletedUndoRedo() override;

  // Chunk 0x4000 holds the line-set count, 0x4001 the effect base data. Load empties the list and sizes it with
  // empty entries that the host then fills; a count that cannot be read whole or lies outside
  // 0..kMaxLoadedLinesets fails it.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // Nothing after an abort; otherwise, unless "RenderElementOnly" is on at t, the lines of this frame are welded
  // and drawn into bm. Lines are never extracted here: the frame-end pass of the same frame did that.
  void Apply(TimeValue t, Bitmap* bm, RenderGlobalContext* gc, CheckAbortCallback* checkAbort) override;

  // ---- Kvo3LineInterface ----
  void setLineset(Tab<ReferenceTarget*>& list) override;
  int getLinesetNum() override { return linesets.Count(); }
  ReferenceTarget* getLineset(int index) override;

  // ---- line sets ----
  Kvo3Lineset* GetLineset(int index) { return index >= 0 && index < linesets.Count() ? linesets[index] : nullptr; }
  // The first index holding lineset; -1 when none does.
  int IndexOfLineset(Kvo3Lineset* lineset);
  // The first line set in list order whose objects hold the instance's node, or, for a node inside a group, the
  // outermost group head above it (a head that is itself no group member); none without a node or a line set.
  Kvo3Lineset* FindLinesetOfNode(RenderInstance* inst);
  // Relinks line-set materials that are no longer in the scene (not in the material tree of any scene node): each
  // gives way, in its line set, to every scene material of the same name (case-sensitive), and those scene
  // materials leave every other line set of the effect. Returns the number of materials linked. Empty entries stay.
  // The caller holds the undo step.
  int RelinkMaterialsByName();
  // Replaces the line-set list in one undoable step (a record goes on the undo stack while the hold is open):
  // list (entries that are not line sets become empty), selected clamped to the new list (-1 when it is empty),
  // and the rows selected in the open rollout's list box. Dependents then hear a structure change.
  void SetLinesets(const Tab<ReferenceTarget*>& list, int selected, const BitArray& selection);
  // SetLinesets with the current list whose entries at..at+count-1 give way to with (at and count are clamped to
  // the list). An Add is one entry in at the front: it neither reads nor copies the rest of the list.
  void ReplaceLinesets(int at, int count, const Tab<ReferenceTarget*>& with, int selected, const BitArray& selection);
  // Makes line set index current (-1 when that entry is empty or outside the list) and, while the effect rollout
  // is open, shows its rollups and refreshes the rollout.
  void SelectLineset(int index);
  int GetSelectedLineset() const { return selectedLineset; }
  // A line set's object or material list changed: the open rollout refreshes that list and its buttons when the
  // line set is the current one.
  void OnLinesetObjectsChanged(Kvo3Lineset* lineset);
  void OnLinesetMaterialsChanged(Kvo3Lineset* lineset);

  // ---- random seeds ----
  // The random seed of line set index at t: "Seed", which with "rndAuto" steps once every "rndInterval" frames;
  // with "rndMoveDetect" the frames in which the line set stood still (its still-frame counter) are taken off, so
  // its pattern holds while nothing moves. An index outside the list gives "Seed" unchanged.
  std::int32_t GetLinesetSeed(int index, TimeValue t);
  // One count of still frames per line set while a render runs; the seeds read it only while it has exactly one
  // entry per line set. Render start sizes it to the line sets and zeroes it; every frame start with "rndAuto" and
  // "rndMoveDetect" on raises the counter of each line set none of whose render instances moved since the previous
  // frame (the motion cache says which moved). A line-set list changed during a render leaves the table's size
  // behind: counting stops and the seeds ignore it until the next render start. Counters of one render start at 0
  // whatever frame it starts at, so a frame's pattern depends on where the render began.
  Tab<std::int32_t>& StillFrameCounters() { return stillFrames; }
  void ResetStillFrames();
  void CountStillFrames(RenderGlobalContext* context);

  LineRenderer* GetRenderer() const { return renderer; }

  // ---- rollouts ----
  // The render-effects panel of the open dialog (none while it is closed).
  IRendParams* GetRendParams() const { return rendParams; }
  void SetRendParams(IRendParams* ip) { rendParams = ip; }
  // The two rollups of the current line set while the dialog is open: "Line" and "Reduction" (either may be none).
  IParamMap2** LinesetMaps() { return linesetMaps; }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class LinesetRestore;

  static void OnRenderNotify(void* param, NotifyInfo* info);
  // Drops every line-set reference and sizes the list to n empty entries.
  void ResetLinesetTable(int n);
  // Replaces the entries at..at+removed-1 with inserted, keeping the references of line sets both runs hold as
  // they are; the entries before and after the run keep theirs untouched. Undo and the macro recorder are
  // suspended by the caller.
  void SpliceLinesetList(int at, int removed, const Tab<Kvo3Lineset*>& inserted);
  // The open rollout's list refreshed (object or material) when lineset is current.
  void RefreshCurrentLinesetList(Kvo3Lineset* lineset, bool objects);

  Tab<std::int32_t> stillFrames;
  int selectedLineset = 0;
  // Set while SpliceLinesetList sets references: its caller updates the rollout's list once afterwards, so the
  // references it sets do not each refill it (a refill reads every line set's name).
  bool applyingList_ = false;
  IRendParams* rendParams = nullptr;
  IParamMap2* linesetMaps[2] = {};
  LineRenderer* renderer = nullptr;
};

// Whether target is a line set (its super class and class id are the line set's).
bool IsLineset(ReferenceTarget* target);

// Tells every dependent of target that all of it changed, over all time.
void NotifyAllChanged(ReferenceTarget* target);

class CDescKvo3Line final : public Kvo3ClassDescFor<Kvo3Line, kKvo3LineIdentity> {};

extern constinit LibStatic<CDescKvo3Line> theKvo3LineDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3LineBlockDescs[1];
extern constinit LibStatic<FPInterfaceDesc> theKvo3LineInterfaceDesc;

// Builds the function-publishing descriptor "Kvo3Line" and its parameter-block descriptors (one step of the library's
// start-up).
void ConstructKvo3LineStatics();
