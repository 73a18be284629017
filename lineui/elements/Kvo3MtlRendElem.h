#pragma once
// Kvo3MtlRendElem: the material render element. It receives a separate image of the toon material's result for
// the samples of one material ID (effects channel) or of one object ID; which parts of the toon result go into it
// is what it answers as a Kvo3MtlShadeUser.
//
// The answers read only the frame cache, which UpdateFrameCache fills from the block before a frame is shaded (the
// pre-render-frame notification calls it), so any number of render threads may ask at once. Every parameter change
// empties the cache's validity; the open rollout (RendElemDlgProcs.h) follows the change.

#include "core/LibStatic.h"
#include "host/sdk/Notify.h"
#include "lineui/elements/Kvo3RendElemBase.h"
#include "material/Kvo3MtlShadeUser.h"

class Kvo3MtlRendElemDlgProc;

class Kvo3MtlRendElem : public Kvo3RendElemBase<Kvo3MtlRendElem, kKvo3MtlRendElemIdentity>, public Kvo3MtlShadeUser {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kParamsBlock = 0 };
  enum : ParamID {
    kEnabled = 0,
    kFilterOn = 1,
    kElementName = 2,
    kBitmap = 3,
    kSelectType = 4,  // 0 material ID, 1 object ID
    kMatId = 5,
    kObjId = 6,
    kBackgroundColorEnable = 7,
    kBackgroundColor = 8,
    kColorHi = 9,
    kColorStroke = 10,
    kColorReflec = 11,
    kColorZoneMap = 12,
    kColorZoneId = 13,  // 8 switches
    kColorZoneBg = 14,
    kAlphaHi = 15,
    kAlphaZoneMap = 16,
    kAlphaZoneId = 17,  // 8 switches
    kExaMatidEnable = 18,
    kExaMatid = 19,
    kExaObjidEnable = 20,
    kExaObjid = 21,
    kAlphaStroke = 22,
  };

  // What the answers read: the block at the time of the frame. IDs not in use are -1.
  struct FrameCache {
    int selectType = 0;
    int matId = -1;
    int objId = -1;
    int backgroundEnable = 0;
    Color backgroundColor{1.0f, 1.0f, 1.0f};
    int colorHi = 1;
    int colorStroke = 1;
    int colorReflec = 1;
    int colorZoneMap = 1;
    int colorZoneIds[8] = {};
    int colorZoneBg = 1;
    int alphaHi = 1;
    int alphaStroke = 1;
    int alphaZoneMap = 1;
    int alphaZoneIds[8] = {};
    int exceptMatId = -1;
    int exceptObjId = -1;
  };

  // Named after its class; registered for the pre-render-frame notification.
  Kvo3MtlRendElem();
  ~Kvo3MtlRendElem() override;

  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // Writes the background value (colour and alpha 0, black while the background is off) into the element's slot,
  // read from the block at the sample's time.
  void PostIllum(ShadeContext& sc, IllumParams& ip, int slot) override;
  // Its image, background included, is whole once shaded.
  bool UsesBitmapAfterShading() override { return false; }
  MemIniHandler* PresetStore() override;
  // The block's rollout, with the presets of the class and the selection radio buttons.
  EffectParamDlg* CreateParamDialog(IRendParams* ip) override;
  // The procedure of the open rollout; null when none is open.
  Kvo3MtlRendElemDlgProc* OpenRollout();

  // Refreshes the cache for t unless it holds there. Not while a frame is shaded.
  void UpdateFrameCache(TimeValue t);
  const FrameCache& Cache() const { return cache_; }

  // ---- Kvo3MtlShadeUser: answers from the frame cache ----
  int IsTarget(int effectsChannel, int objectId) override;
  float ZoneColorWeight(int effectsChannel, int objectId, int zone, int zoneCount, const float* weights,
                        const int* zoneIds) override;
  float ZoneAlphaWeight(int effectsChannel, int objectId, int zone, int zoneCount, const float* weights,
                        const int* zoneIds) override;
  int HasColorZoneIds() override;
  int HasAlphaZoneIds() override;
  int WantsColorZoneMap() override { return cache_.colorZoneMap; }
  int WantsAlphaZoneMap() override { return cache_.alphaZoneMap; }
  int WantsColorReflection() override { return cache_.colorReflec; }
  int WantsColorStroke() override { return cache_.colorStroke; }
  int WantsAlphaStroke() override;
  int WantsColorHighlight() override { return cache_.colorHi; }
  int WantsAlphaHighlight() override { return cache_.alphaHi; }
  int HasBackgroundColor() override { return cache_.backgroundEnable; }
  Color GetBackgroundColor() override { return cache_.backgroundColor; }

 private:
  static void OnPreRenderFrame(void* param, NotifyInfo* info);

  Interval validity_;  // empty until the first update and after every change
  FrameCache cache_;
};

class CDescKvo3MtlRendElem final : public Kvo3ClassDescFor<Kvo3MtlRendElem, kKvo3MtlRendElemIdentity> {};

extern constinit LibStatic<CDescKvo3MtlRendElem> theKvo3MtlRendElemDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlRendElemBlockDescs[1];
// The material elements' presets ("korvo3_preset_mtlelem.txt", read when the library loads).
extern constinit LibStatic<MemIniHandler> mtlElemPresetIni;

// Builds its parameter-block descriptors and its preset store (one step of the library's start-up).
void ConstructKvo3MtlRendElemStatics();
