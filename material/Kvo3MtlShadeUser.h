#pragma once
// Kvo3MtlShadeUser: one consumer of a toon shading sample (the material's own output, a material render element,
// or the external stroke render element of another plug-in). Its fourteen answers route the parts of the toon
// result (zone colour, zone map, reflection, strokes, highlight, background) into that consumer's colour and
// alpha; they are the whole contract between the toon shading road and its consumers.
//
// Answers are read from several render threads at once: every implementation answers from values fixed before
// the frame and writes nothing. Zone IDs are passed as ID - 1 (0..7). Every answer has a default, given with it.

#include "host/sdk/Color.h"
#include "host/sdk/ClassId.h"
#include "host/sdk/Interval.h"

class IRenderElement;

class Kvo3MtlShadeUser {
 public:
  // Whether a sample of material effects channel `effectsChannel` on an object of G-buffer object ID `objectId`
  // (-1 without a node) belongs to this consumer. Default 1.
  virtual int IsTarget(int effectsChannel, int objectId);
  // The weights with which zone `zone` (of zoneCount, with weights[] and zoneIds[] for every zone) adds to the
  // consumer's colour and coverage, and to its alpha. Default: weights[zone].
  virtual float ZoneColorWeight(int effectsChannel, int objectId, int zone, int zoneCount, const float* weights,
                                const int* zoneIds);
  virtual float ZoneAlphaWeight(int effectsChannel, int objectId, int zone, int zoneCount, const float* weights,
                                const int* zoneIds);
  // The zone colour goes into the colour (else only the zone map can supply colour). Default 1.
  virtual int HasColorZoneIds();
  // The zone counts fully in the alpha (else only its map's alpha, if wanted). Default 1.
  virtual int HasAlphaZoneIds();
  virtual int WantsColorZoneMap();     // default 1
  virtual int WantsAlphaZoneMap();     // default 1
  virtual int WantsColorReflection();  // default 1
  virtual int WantsColorStroke();      // default 1
  virtual int WantsAlphaStroke();      // default 1
  virtual int WantsColorHighlight();   // default 1
  virtual int WantsAlphaHighlight();   // default 1
  // The uncovered part of the colour is filled with GetBackgroundColor. Default 0, black.
  virtual int HasBackgroundColor();
  virtual Color GetBackgroundColor();

 protected:
  Kvo3MtlShadeUser() = default;
  Kvo3MtlShadeUser(const Kvo3MtlShadeUser&) = default;
  Kvo3MtlShadeUser& operator=(const Kvo3MtlShadeUser&) = default;
  // Consumers are never deleted through this interface.
  ~Kvo3MtlShadeUser() = default;
};

// The toon material's own output: every part goes into its colour; with strokeOnly on its alpha comes from
// strokes alone (no zone, zone map or highlight alpha). The toon material derives from it (as its
// Kvo3MtlShadeUser base) and sets strokeOnly from its update cache. Its answers are final and inline, so that the
// shading, which knows its item 0 is this consumer, asks them without a call per zone.
class Kvo3MtlOwnShadeUser : public Kvo3MtlShadeUser {
 public:
  void SetOwnStrokeOnly(int strokeOnly) { ownStrokeOnly_ = strokeOnly; }
  int OwnStrokeOnly() const { return ownStrokeOnly_; }

  int IsTarget(int, int) final { return 1; }
  float ZoneColorWeight(int, int, int zone, int, const float* weights, const int*) final { return weights[zone]; }
  float ZoneAlphaWeight(int, int, int zone, int, const float* weights, const int*) final { return weights[zone]; }
  int HasColorZoneIds() final { return 1; }
  int HasAlphaZoneIds() final { return ownStrokeOnly_ ? 0 : 1; }
  int WantsColorZoneMap() final { return 1; }
  int WantsAlphaZoneMap() final { return ownStrokeOnly_ ? 0 : 1; }
  int WantsColorReflection() final { return 1; }
  int WantsColorStroke() final { return 1; }
  int WantsAlphaStroke() final { return 1; }
  int WantsColorHighlight() final { return 1; }
  int WantsAlphaHighlight() final { return ownStrokeOnly_ ? 0 : 1; }
  int HasBackgroundColor() final { return 0; }
  Color GetBackgroundColor() final { return Color(0.0f, 0.0f, 0.0f); }

 protected:
  ~Kvo3MtlOwnShadeUser() = default;

 private:
  int ownStrokeOnly_ = 0;
};

// The external stroke render element's consumer: the material's answers with strokeOnly on: full colour, alpha
// from strokes only. One shared object without data serves every such element.
class Kvo3MtlShadeUserForXuqStroke final : public Kvo3MtlShadeUser {
 public:
  constexpr Kvo3MtlShadeUserForXuqStroke() = default;
  int HasAlphaZoneIds() override;
  int WantsAlphaZoneMap() override;
  int WantsAlphaHighlight() override;
};

extern constinit Kvo3MtlShadeUserForXuqStroke theKvo3MtlShadeUserForXuqStroke;

// The render element class of another plug-in that the toon material serves with stroke values.
inline constexpr Class_ID kXuqStrokeRendElemClassID(0x54022254, 0x03200704);

// The consumer part of a material render element (recognised by its class id alone), or null for any other
// element.
Kvo3MtlShadeUser* MtlRendElemShadeUser(IRenderElement* element);
// Whether element is the external stroke render element and active at t.
bool IsActiveXuqStrokeElement(IRenderElement* element, TimeValue t);
// The consumer that serves element for a sample of effects channel and object ID at time t: a material render
// element that accepts the sample, the shared stroke consumer for an active external stroke element, else null.
Kvo3MtlShadeUser* ShadeUserOfElement(IRenderElement* element, TimeValue t, int effectsChannel, int objectId);

// The zone filters of a consumer that selects zones by their IDs (the material render element). ticked[k] says
// whether zone ID k + 1 is selected; a zone ID outside 1..8 is never selected.
//
// Colour: with no ID ticked, the zone's weight. Else 0 for a zone whose ID is not ticked; a ticked zone gets its
// weight, and with keepBackground off also the weights of the following unticked zones up to the next ticked
// one and, when no zone before it is ticked, of all zones before it: unticked zones go to a ticked neighbour
// instead of showing the background.
float ZoneColorWeightByIds(const int ticked[8], bool keepBackground, int zone, int zoneCount, const float* weights,
                           const int* zoneIds);
// Alpha: 0 when the sample's effects channel is exceptMatId or its object ID is exceptObjId (an except ID below 0
// is off); else, with no ID ticked, the zone's weight; else the weight of a ticked zone and 0 for the others.
float ZoneAlphaWeightByIds(const int ticked[8], int exceptMatId, int exceptObjId, int effectsChannel, int objectId,
                           int zone, const float* weights, const int* zoneIds);
