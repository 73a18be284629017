#pragma once
// Render effects: post-processing steps that the host runs over each rendered frame, in the order of its effect
// list. What an effect is asked during a frame grows with the render road.

#include "host/sdk/Reference.h"

// What render effects, atmospherics and render elements share: a name and an on/off state.
class SpecialFX : public ReferenceTarget {
 public:
  ~SpecialFX() override;
  virtual CStr GetName() { return ""; }
  virtual BOOL Active(TimeValue t);
  virtual void SetActive(BOOL on) { active_ = on; }

 private:
  BOOL active_ = TRUE;
};

class Effect : public SpecialFX {
 public:
  ~Effect() override;
  SClass_ID SuperClassID() override;
};
