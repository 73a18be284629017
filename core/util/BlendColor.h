#pragma once
// Blend modes: how one colour is laid over another. A mode has two numbers:
// - its mode id, 50 to 65, which is also the string id of its name and what BlendColor takes;
// - its mode value, the position 0 to 15 in the list users pick from, which parameter blocks store and which is a
//   blend-mode combo box's selection index. BlendModeIds turns a mode value into a mode id.
//
// Colours are blended per channel in single precision and never clamped (Additive may exceed 1, Subtractive go
// below 0); callers clamp where they need to. Both functions keep no state and are called from every render thread.

#include <cstdint>

#include "host/sdk/Color.h"
#include "host/win/WinTypes.h"

enum BlendModeId : std::int32_t {
  kBlendNormal = 50,
  kBlendAdditive = 51,
  kBlendSubtractive = 52,
  kBlendMultiply = 53,
  kBlendScreen = 54,
  kBlendOverlay = 55,
  kBlendSoftLight = 56,
  kBlendHardLight = 57,
  kBlendDarken = 58,
  kBlendLighten = 59,
  kBlendDifference = 60,
  kBlendExclusion = 61,
  kBlendHue = 62,
  kBlendSaturation = 63,
  kBlendColor = 64,
  kBlendLuminosity = 65,
};

constexpr int kNumBlendModes = 16;
// What BlendModeIds gives for a mode value outside the list: no mode, so BlendColor leaves the base as it was.
constexpr std::int32_t kBlendModeNone = 0;

// The mode ids in list order. Hard Light (57) is listed before Soft Light (56), against their id order.
//
// Mode values come from parameter blocks, scripts and preset files, so the table checks its index: a value outside
// 0..15 gives kBlendModeNone instead of reading past the table.
class BlendModeTable {
 public:
  constexpr std::int32_t operator[](int value) const {
    return value >= 0 && value < kNumBlendModes ? ids_[value] : kBlendModeNone;
  }
  constexpr int size() const { return kNumBlendModes; }

 private:
  std::int32_t ids_[kNumBlendModes] = {kBlendNormal, kBlendAdditive,   kBlendSubtractive, kBlendMultiply,
                                       kBlendScreen, kBlendOverlay,    kBlendHardLight,   kBlendSoftLight,
                                       kBlendDarken, kBlendLighten,    kBlendDifference,  kBlendExclusion,
                                       kBlendHue,    kBlendSaturation, kBlendColor,       kBlendLuminosity};
};

inline constexpr BlendModeTable BlendModeIds;

// Replaces base by top laid over it with mode id modeId. An id outside 50..65 leaves base unchanged.
void BlendColor(Color& base, const Color& top, std::int32_t modeId);

// Moves base toward BlendColor(base, top, modeId) by amount, per channel: base + (blend - base) * amount. Amount 1
// gives the blend, 0 leaves base; amounts outside 0..1 extrapolate, unclamped.
void BlendColorAmount(Color& base, const Color& top, float amount, std::int32_t modeId);

// Appends the 16 mode names to a combo box in list order, so that its selection index is the mode value. Does
// nothing for a null window. User-interface thread.
void FillBlendModeCombo(HWND combo);
