#pragma once
// Kvo3NormcpyMod: the normal copy modifier. It copies the vertex normals of another scene object (the source, the
// block's `node`) onto the object it modifies, face corner by face corner: into the object's specified normals, so
// that it shades as if it had the source's normals, and/or into a map channel, one texture vertex per normal, for
// materials to read. Each output blends between the object's own normal and the source's. A copy needs source and
// target of the same normal structure: as many normals, and the face corners in the same order.
//
// Each node it modifies keeps a LocalDisplayData in its mod context: what the last evaluation achieved (its copy
// state) and which of its results the viewport shows while the modifier is edited.

#include <vector>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Object.h"
#include "modifiers/NormcpySourceCache.h"

// What the last evaluation of the modifier on one node achieved.
enum NormcpyCopyState : int {
  kNormcpyNotEvaluated = 0,
  kNormcpyNoSourceNode = 1,  // "Please select an object."
  kNormcpyNoMatch = 2,       // "Geometric structure does not match."
  kNormcpyCopied = 3,        // "Copy is possible."
};

class LocalDisplayData : public LocalModData {
 public:
  // A cloned context starts afresh: its next evaluation fills it.
  LocalModData* Clone() override { return new LocalDisplayData; }

  int geomDisplay = 0;  // the copied specified normals are drawn
  int mapDisplay = 0;   // the map channel's vectors are drawn
  int copyState = kNormcpyNotEvaluated;
};

// The modifier's one reference (the block, held by the class base) and its source cache.
class Kvo3NormcpyModRefsDef {
 public:
  NormcpySourceCache sourceCache;
};

class Kvo3NormcpyMod : public Kvo3ClassBase<OSModifier, kKvo3NormcpyModIdentity, 1>, public Kvo3NormcpyModRefsDef {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };
  enum : ParamID {
    kNode = 0,
    kGeomEnable = 1,
    kGeomBlend = 2,  // percent
    kMapchEnable = 3,
    kMapchBlend = 4,  // percent
    kMapchChannel = 5,
    kDispGeomEnable = 6,
    kDispMapchEnable = 7,
    kDispLength = 8,
  };
  static constexpr USHORT kModifierBaseChunk = 0x1000;

  // loading: the host creates the object to fill it from a scene file (the modifier makes its block either way).
  explicit Kvo3NormcpyMod(BOOL loading);
  ~Kvo3NormcpyMod() override;

  ChannelMask ChannelsUsed() override { return TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL; }
  ChannelMask ChannelsChanged() override { return TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL; }
  Class_ID InputType() override { return mapObjectClassID; }

  // The copy onto the object of os, then the rollout's status text.
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  // How long the parameters in use hold at t: none beyond `node` without a source, else also each output's switch
  // and, while it is on, its blend (and channel).
  Interval LocalValidity(TimeValue t) override;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
  // Shows the rollout's status text for the nodes being edited: the copy state of a single selected node, or how
  // many of the selected nodes could copy. Only while this modifier is edited and its rollout is open.
  void UpdateStatusText();

  // While the modifier is edited, a selected node shows its copied normals and/or map vectors, dispLength long.
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) override;

  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  // The node's display record when this modifier is edited and the node is selected, else null.
  LocalDisplayData* ShownOn(INode* inode, ModContext* mc);

  std::vector<int> mapping_;          // one entry per target normal, reused by every evaluation
  std::vector<Point3> channelVerts_;  // a triangle mesh's map-channel vectors while they are written
};

class CDescKvo3NormcpyMod final : public Kvo3ClassDescFor<Kvo3NormcpyMod, kKvo3NormcpyModIdentity, true> {};

extern constinit LibStatic<CDescKvo3NormcpyMod> theKvo3NormcpyModDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3NormcpyModBlockDescs[1];

// Builds its parameter-block descriptor and the rollout's shared dialog procedure (one step of the library's
// start-up).
void ConstructKvo3NormcpyModStatics();
