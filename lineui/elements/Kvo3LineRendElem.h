#pragma once
// Kvo3LineRendElem: the line render element, a separate image of the lines of every rendered frame. It draws
// nothing itself and has no per-sample value: it holds which lines go into its image (visible or hidden side, edge
// kinds, line-set IDs) and the background colour under them, and hands both to the line renderer's frame-end pass,
// which draws the active line effects into the bitmap of every enabled element (see lines/engine/LinePasses.h).
// The pass reaches the element through the element link this class installs at start-up.
//
// Every value is read from the block at the time asked for; nothing is cached.

#include "core/LibStatic.h"
#include "lineui/elements/Kvo3RendElemBase.h"

struct LineRenderOptions;

class Kvo3LineRendElem : public Kvo3RendElemBase<Kvo3LineRendElem, kKvo3LineRendElemIdentity> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kParamsBlock = 0 };
  enum : ParamID {
    kEnabled = 0,
    kFilterOn = 1,
    kElementName = 2,
    kBitmap = 3,
    kLineBackgroundColorEnable = 4,
    kLineBackgroundColor = 5,
    kVisibleLineEnable = 6,
    kHiddenLineEnable = 7,
    kExLineEnable = 8,  // kept, saved and scriptable; no stage acts on it
    kOutlineEnable = 9,
    kObjectEnable = 10,
    kIsectEnable = 11,
    kSmoothEnable = 12,
    kMatidEnable = 13,
    kNormalEnable = 14,
    kLinesetId = 15,  // 8 switches, entry i for line-set ID i + 1
  };
  static constexpr int kLinesetIdCount = 8;

  // Named after its class.
  Kvo3LineRendElem();
  ~Kvo3LineRendElem() override;

  // Writes the element's filters at t into options, which the caller has initialised: a side, edge kind or
  // line-set ID that is switched off is skipped. Entry 0 of the draw kinds becomes the OR of entries 1 to 10,
  // those the caller gave for kinds 7 to 10 included. No other field is touched.
  void GetOutputMask(TimeValue t, LineRenderOptions& options);
  // The colour put under the lines: the background colour at t with alpha 0 while it is enabled, else transparent
  // black.
  AColor GetBackgroundColor(TimeValue t);

  // The frame-end pass lays the lines over the background colour in the colour channels and leaves only their
  // coverage in alpha: with the background on, the bitmap is marked as holding colour over a background, so that
  // its file shows the lines on that colour.
  void SetRenderBitmap(Bitmap* bitmap) override;

  // The block's rollout, with the presets of the class.
  EffectParamDlg* CreateParamDialog(IRendParams* ip) override;
  MemIniHandler* PresetStore() override;
};

class CDescKvo3LineRendElem final : public Kvo3ClassDescFor<Kvo3LineRendElem, kKvo3LineRendElemIdentity> {};

extern constinit LibStatic<CDescKvo3LineRendElem> theKvo3LineRendElemDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3LineRendElemBlockDescs[1];
// The line elements' presets ("korvo3_preset_lineelem.txt", read when the library loads).
extern constinit LibStatic<MemIniHandler> lineElemPresetIni;

// Builds its parameter-block descriptor and its preset store, and installs the element link of the frame-end pass
// (one step of the library's start-up).
void ConstructKvo3LineRendElemStatics();
