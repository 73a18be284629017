/*
 * Gives the default answers of a zone consumer, which takes every zone by its own weight, wants
 * every colour and alpha feature, and has no background. The shared stroke-element user turns off
 * alpha zone ids, the alpha zone map and the alpha highlight. ShadeUserOfElement maps a render
 * element to its user, or to null when it takes nothing. The ...ByIds helpers limit zone weights
 * to the ticked zone ids.
 */
#include "material/Kvo3MtlShadeUser.h"

#include "core/ClassIdentities.h"
#include "host/sdk/RenderElement.h"

int Kvo3MtlShadeUser::IsTarget(int, int) {
  return 1;
}
float Kvo3MtlShadeUser::ZoneColorWeight(int, int, int zone, int, const float* weights, const int*) {
  return weights[zone];
}
float Kvo3MtlShadeUser::ZoneAlphaWeight(int, int, int zone, int, const float* weights, const int*) {
  return weights[zone];
}
int Kvo3MtlShadeUser::HasColorZoneIds() {
  return 1;
}
int Kvo3MtlShadeUser::HasAlphaZoneIds() {
  return 1;
}
int Kvo3MtlShadeUser::WantsColorZoneMap() {
  return 1;
}
int Kvo3MtlShadeUser::WantsAlphaZoneMap() {
  return 1;
}
int Kvo3MtlShadeUser::WantsColorReflection() {
  return 1;
}
int Kvo3MtlShadeUser::WantsColorStroke() {
  return 1;
}
int Kvo3MtlShadeUser::WantsAlphaStroke() {
  return 1;
}
int Kvo3MtlShadeUser::WantsColorHighlight() {
  return 1;
}
int Kvo3MtlShadeUser::WantsAlphaHighlight() {
  return 1;
}
int Kvo3MtlShadeUser::HasBackgroundColor() {
  return 0;
}
Color Kvo3MtlShadeUser::GetBackgroundColor() {
  return Color(0.0f, 0.0f, 0.0f);
}

// This is one instance for all stroke elements, and shading code finds stroke items by comparing
// pointers with it.
constinit Kvo3MtlShadeUserForXuqStroke theKvo3MtlShadeUserForXuqStroke;

int Kvo3MtlShadeUserForXuqStroke::HasAlphaZoneIds() {
  return 0;
}
int Kvo3MtlShadeUserForXuqStroke::WantsAlphaZoneMap() {
  return 0;
}
int Kvo3MtlShadeUserForXuqStroke::WantsAlphaHighlight() {
  return 0;
}

Kvo3MtlShadeUser* MtlRendElemShadeUser(IRenderElement* element) {
  // The class ID is checked first, so dynamic_cast runs only on this material's own element class.
  if (!element || !(element->ClassID() == kKvo3MtlRendElemClassID)) return nullptr;
  return dynamic_cast<Kvo3MtlShadeUser*>(element);
}

bool IsActiveXuqStrokeElement(IRenderElement* element, TimeValue t) {
  return element && element->ClassID() == kXuqStrokeRendElemClassID && element->Active(t);
}

Kvo3MtlShadeUser* ShadeUserOfElement(IRenderElement* element, TimeValue t, int effectsChannel, int objectId) {
  if (Kvo3MtlShadeUser* user = MtlRendElemShadeUser(element))
    return user->IsTarget(effectsChannel, objectId) ? user : nullptr;
  return IsActiveXuqStrokeElement(element, t) ? &theKvo3MtlShadeUserForXuqStroke : nullptr;
}

namespace {

// Ids outside 0..7 never count as ticked.
bool Ticked(const int ticked[8], int zoneId) {
  return zoneId >= 0 && zoneId < 8 && ticked[zoneId] != 0;
}

bool AnyTicked(const int ticked[8]) {
  for (int k = 0; k < 8; ++k)
    if (ticked[k]) return true;
  return false;
}

}  // namespace

float ZoneColorWeightByIds(const int ticked[8], bool keepBackground, int zone, int zoneCount, const float* weights,
                           const int* zoneIds) {
  // With nothing ticked, every zone passes by its own weight.
  if (!AnyTicked(ticked)) return weights[zone];
  if (!Ticked(ticked, zoneIds[zone])) return 0.0f;
  float w = weights[zone];
  if (keepBackground) return w;
  // Unticked zones after this one, up to the next ticked zone, fold into it; when no zone before
  // it is ticked, the leading zones fold in as well. Example: ticked id 1, ids [0,1,2], weights
  // [0.2,0.5,0.3], zone 1 gives 0.5 + 0.3 + 0.2 = 1.0.
  for (int j = zone + 1; j < zoneCount && !Ticked(ticked, zoneIds[j]); ++j) w += weights[j];
  bool tickedBefore = false;
  for (int j = 0; j < zone && !tickedBefore; ++j) tickedBefore = Ticked(ticked, zoneIds[j]);
  if (!tickedBefore)
    for (int j = 0; j < zone; ++j) w += weights[j];
  return w;
}

float ZoneAlphaWeightByIds(const int ticked[8], int exceptMatId, int exceptObjId, int effectsChannel, int objectId,
                           int zone, const float* weights, const int* zoneIds) {
  // A non-negative excepted material or object id that matches the sample removes all alpha.
  if ((exceptMatId >= 0 && effectsChannel == exceptMatId) || (exceptObjId >= 0 && objectId == exceptObjId)) return 0.0f;
  if (!AnyTicked(ticked)) return weights[zone];
  return Ticked(ticked, zoneIds[zone]) ? weights[zone] : 0.0f;
}
