#pragma once
// Kvo3MtlLine: the Line Functions sub-material of the toon material. It renders nothing: the line renderer finds
// it among the materials of the rendered objects and reads from it, per edge type, whether and how strongly the
// line colour is replaced, two switches that change edge detection, and two pairs of target lists (objects and
// materials) that change how the hidden lines of those targets are treated.
//
// References: 0 the block "basic"; 1 and 2 the objects and materials of list pair 0 (hidden lines of these
// targets are drawn as visible lines); 3 and 4 those of list pair 1 (hidden lines of these targets are masked).
// Each list is a host list holder; construction, Reset, Clone and loading a saved material provide all four.
// The holders keep nodes by handle, so a list may name the very node this material is assigned to. The object
// saves only the material base's data: the block and the lists are references the host saves.
//
// Edge types are numbered 1 to 6: outline, object boundary, intersection, smoothing-group boundary, material-ID
// boundary, normal angle (with wireframe). Any other number reads as off, 0 % and black.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Tab.h"

class INode;
class ListHolder;
class ShadeContext;

class Kvo3MtlLine : public Mtl {
 public:
  enum : BlockID { kBasicBlock = 0 };
  enum : int {
    kRefBlock = 0,
    kRefObjects0 = 1,
    kRefMaterials0 = 2,
    kRefObjects1 = 3,
    kRefMaterials1 = 4,
    kNumRefs = 5
  };
  enum : ParamID {
    kIsectDisable = 0,
    kMaskingDisable = 1,
    kNoneMaskTargetEnable = 2,    // switches list pair 0 on
    kHiddenMaskTargetEnable = 3,  // switches list pair 1 on
    kReplaceEnableOutline = 4,    // edge type t: enable 3 + t, colour 9 + t, amount 15 + t
    kReplaceColorOutline = 10,
    kReplaceAmountOutline = 16,
  };
  enum EdgeType { kEdgeOutline = 1, kEdgeObject, kEdgeIsect, kEdgeSmooth, kEdgeMatid, kEdgeNormal };

  Kvo3MtlLine();
  ~Kvo3MtlLine() override;

  void GetClassName(CStr& s) override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  // The lists are references but no sub-animatables: they do not appear in the track view.
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  // The copy has its own block (cloned) and its own four lists, which name the same nodes and materials.
  RefTargetHandle Clone(RemapDir& remap) override;
  // A change of the block greys the open rollout's controls anew; a change of a list (an edit, its undo) shows in
  // the open rollout's list boxes at once.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // The "Line Functions" rollout with its target lists.
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;

  // The material interface of the host's material base. Nothing is cached: the accessors read the block at the
  // time they are given, so Update only keeps the validity interval.
  void Update(TimeValue t, Interval& valid) override;
  Interval Validity(TimeValue t) override;
  // Every parameter back to its default and all four lists empty.
  void Reset() override;
  // This material is never shaded (the material base leaves the sample as it is), and every colour and amount it
  // is asked for is black or zero: the base's answers, but for the diffuse colour.
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;

  // What the line renderer reads, at time t, for an edge type: the replace switch (0 or 1), the amount in percent
  // (0 to 100) and the replacement colour.
  int GetReplaceEnable(TimeValue t, int edgeType);
  float GetReplaceAmount(TimeValue t, int edgeType);
  Color GetReplaceColor(TimeValue t, int edgeType);

  // The objects or materials of list pair 0 (which = 0) or 1 (any other value), in list order: the table gets one
  // entry per list entry, null where the entry is empty (a deleted node, a removed material) or holds something
  // else. Readers skip the nulls. No list gives an empty table.
  void GetObjectList(Tab<INode*>& nodes, int which);
  void GetMaterialList(Tab<Mtl*>& mtls, int which);

  // List edits, made for the user with the macro recorder off. Add appends every non-null entry, without a test
  // for duplicates; Remove removes, per given item, its first entry in the list, when it has one. Each answers how
  // many entries it added or removed: a material that would make a reference loop (one that contains this
  // material) is not added.
  int AddObjects(const Tab<INode*>& nodes, int which);
  int RemoveObjects(const Tab<INode*>& nodes, int which);
  int AddMaterials(const Tab<Mtl*>& mtls, int which);
  int RemoveMaterials(const Tab<Mtl*>& mtls, int which);

  // The block back to its defaults and four new empty lists.
  void ResetLists();

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  IParamBlock2* Block();
  // The list holder of reference i, or null when the slot holds none.
  ListHolder* List(int i);
  template <class T>
  int AddItems(const Tab<T*>& items, int ref);
  template <class T>
  int RemoveItems(const Tab<T*>& items, int ref);

  ReferenceTarget* refs_[kNumRefs] = {};
  Interval ivalid_;  // empty after construction and every change
};

class CDescKvo3MtlLine final : public Kvo3ClassDescFor<Kvo3MtlLine, kKvo3MtlLineIdentity> {};

extern constinit LibStatic<CDescKvo3MtlLine> theKvo3MtlLineDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlLineBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3MtlLineStatics();
