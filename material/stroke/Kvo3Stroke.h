#pragma once
// Kvo3Stroke: the hatching stroke texture. So far the class has its identity and its parameter blocks; its behaviour is
// built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Texmap.h"

class Kvo3Stroke : public Kvo3ClassBase<Texmap, kKvo3StrokeIdentity, 5> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kCoordExtBlock = 0, kBasicBlock = 1, kDampSizeBlock = 2, kDampAlphaBlock = 3, kColorModBlock = 4 };

  Kvo3Stroke();
  ~Kvo3Stroke() override;
};

class CDescKvo3Stroke final : public Kvo3ClassDescFor<Kvo3Stroke, kKvo3StrokeIdentity> {};

extern constinit LibStatic<CDescKvo3Stroke> theKvo3StrokeDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3StrokeBlockDescs[5];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3StrokeStatics();

// Replaces the descriptors' defaults by those users stored in "korvo3_stroke.ini" (run once by registration). A missing
// file or key leaves the compiled-in default.
void LoadStrokeIniDefaults();
