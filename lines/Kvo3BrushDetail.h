#pragma once
// Kvo3BrushDetail: the brush detail texture of a brush. So far the class has its identity and its parameter blocks; its
// behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Texmap.h"

class Kvo3BrushDetail : public Kvo3ClassBase<Texmap, kKvo3BrushDetailIdentity, 6> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID {
    kBasicBlock = 0,
    kStrokeBlock = 1,
    kNoiseBlock = 2,
    kDampSizeBlock = 3,
    kDampAlphaBlock = 4,
    kColorModBlock = 5
  };

  Kvo3BrushDetail();
  ~Kvo3BrushDetail() override;
};

class CDescKvo3BrushDetail final : public Kvo3ClassDescFor<Kvo3BrushDetail, kKvo3BrushDetailIdentity> {};

extern constinit LibStatic<CDescKvo3BrushDetail> theKvo3BrushDetailDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3BrushDetailBlockDescs[6];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3BrushDetailStatics();

// Replaces the descriptors' defaults by those users stored in "korvo3_brush.ini" (run once by registration). A missing
// file or key leaves the compiled-in default.
void LoadBrushDetailIniDefaults();
