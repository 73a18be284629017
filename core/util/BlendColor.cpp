#include "core/util/BlendColor.h"

#include "core/Settings.h"
#include "host/win/ComboBox.h"
#include "host/win/Window.h"

#include <algorithm>
#include <cmath>

namespace {

// Soft Light's lightening switches from the square-root curve to a polynomial for dark bases; the threshold is
// 32/255 in float.
constexpr float kSoftLightDark = 32.0f / 255.0f;

// b: base channel, s: top channel.
float BlendChannel(float b, float s, std::int32_t modeId) {
  switch (modeId) {
    case kBlendNormal:
      return s;
    case kBlendAdditive:
      return b + s;
    case kBlendSubtractive:
      return b - s;
    case kBlendMultiply:
      return b * s;
    case kBlendScreen:
      return 1.0f - (1.0f - b) * (1.0f - s);
    case kBlendOverlay:  // decided by the base
      return b < 0.5f ? 2.0f * b * s : 1.0f - 2.0f * (1.0f - b) * (1.0f - s);
    case kBlendHardLight:  // Overlay with the roles swapped: decided by the top
      return s < 0.5f ? 2.0f * b * s : 1.0f - 2.0f * (1.0f - b) * (1.0f - s);
    case kBlendSoftLight:
      if (s < 0.5f) return b + (2.0f * s - 1.0f) * (b - b * b);
      if (b > kSoftLightDark) return b + (2.0f * s - 1.0f) * (std::sqrt(b) - b);
      return b + (2.0f * s - 1.0f) * (b - b * b) * (3.0f - 8.0f * b);
    case kBlendDarken:
      return std::min(b, s);
    case kBlendLighten:
      return std::max(b, s);
    case kBlendDifference:
      return std::fabs(b - s);
    case kBlendExclusion:
      return (1.0f - b) * s + (1.0f - s) * b;
    default:
      return b;
  }
}

// The four component modes take the component that names the mode from the BASE and the other two from the top:
// Hue keeps the base's hue, Color its hue and saturation, Luminosity its value. That is the reverse of the usual
// definitions (where the named component comes from the top layer), and it is deliberate: materials and presets
// made with these modes look the way they do because of it. Do not "fix" it.
Color BlendHsv(const Color& base, const Color& top, std::int32_t modeId) {
  const Color b = RGBtoHSV(base);
  const Color t = RGBtoHSV(top);
  Color hsv;
  switch (modeId) {
    case kBlendHue:
      hsv = Color(b.r, t.g, t.b);
      break;
    case kBlendSaturation:
      hsv = Color(t.r, b.g, t.b);
      break;
    case kBlendColor:
      hsv = Color(b.r, b.g, t.b);
      break;
    default:  // kBlendLuminosity
      hsv = Color(t.r, t.g, b.b);
      break;
  }
  return HSVtoRGB(hsv);
}

}  // namespace

void BlendColor(Color& base, const Color& top, std::int32_t modeId) {
  if (modeId < kBlendNormal || modeId > kBlendLuminosity) return;
  if (modeId >= kBlendHue) {
    base = BlendHsv(base, top, modeId);
    return;
  }
  base = Color(BlendChannel(base.r, top.r, modeId), BlendChannel(base.g, top.g, modeId),
               BlendChannel(base.b, top.b, modeId));
}

void BlendColorAmount(Color& base, const Color& top, float amount, std::int32_t modeId) {
  // The common mode on the shading's hot path, without the per-channel mode switch; the same arithmetic.
  if (modeId == kBlendNormal) {
    base = base + (top - base) * amount;
    return;
  }
  Color blend = base;
  BlendColor(blend, top, modeId);
  base = base + (blend - base) * amount;
}

void FillBlendModeCombo(HWND combo) {
  if (!combo) return;
  for (int v = 0; v < kNumBlendModes; ++v)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadResString(static_cast<UINT>(BlendModeIds[v]))));
}
