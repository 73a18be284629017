#pragma once
// Render effects: post-processing steps that the host runs over each rendered frame, in the order of its effect
// list. The host applies an effect after the frame's shading and after the frame-end notification, only while its
// render-effects switch is on and the effect is active at the frame's time.

#include "host/sdk/Reference.h"

class Bitmap;
class EffectParamDlg;
class IRendParams;
class RenderGlobalContext;

// What render effects, atmospherics and render elements share: a name and an on/off state.
class SpecialFX : public ReferenceTarget {
 public:
  ~SpecialFX() override;
  virtual CStr GetName() { return ""; }
  virtual BOOL Active(TimeValue t);
  virtual void SetActive(BOOL on) { active_ = on; }
  // The rollouts of the object in the render-effects panel (ParamDlg.h); null when the class has none of its own.
  virtual EffectParamDlg* CreateParamDialog(IRendParams* ip);

  // The base data: the stored name as one chunk of id SPECIALFX_NAME_CHUNK, written only when the name is not
  // empty (so objects that never name themselves save no chunk). Load reads every chunk left at its level and
  // keeps the name of the last name chunk; a damaged chunk is IO_ERROR and leaves the name as it was.
  static constexpr USHORT SPECIALFX_NAME_CHUNK = 0x4000;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // The name the base data carries; classes copy their shown name into it before saving.
  CStr name;

 private:
  BOOL active_ = TRUE;
};

// Handed to long operations of a render (an effect's Apply) so that they can stop when the user aborts and report
// how far they are.
class CheckAbortCallback {
 public:
  virtual ~CheckAbortCallback();
  // True when the render was asked to stop; the operation should then return as soon as it can.
  virtual BOOL Check() = 0;
  // done of total steps are finished; answers Check().
  virtual BOOL Progress(int done, int total) = 0;
  // What the operation is doing, for the progress display.
  virtual void SetTitle(const char* title) = 0;
};

class Effect : public SpecialFX {
 public:
  ~Effect() override;
  SClass_ID SuperClassID() override;

  // Processes the frame rendered at time t in place. bm holds colour premultiplied by alpha (background alpha 0);
  // gc is the frame's render context; checkAbort is never null. Nothing by default.
  virtual void Apply(TimeValue t, Bitmap* bm, RenderGlobalContext* gc, CheckAbortCallback* checkAbort);
};
