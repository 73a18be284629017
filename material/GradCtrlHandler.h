#pragma once
// The direction of one drag step of the gradation control, so that each drag algorithm is written once: the Left
// handler is used while the pointer moves towards 0 %, the Right one towards 100 %. "Forward" is the direction of
// motion; a zone's leading edge is the one that faces it (Left: posMin, Right: posMax). The base handler stands for
// a step without horizontal motion: it is not valid, and every drag step stops at once with it.
//
// A handler lives on the stack of one drag step and works on that step's working record.

#include <vector>

#include "material/GradCtrl.h"
#include "material/Kvo3Zone.h"

class Kvo3Mtl;

class GradCtrlContextHandler {
 public:
  explicit GradCtrlContextHandler(GradCtrlData* record = nullptr, ParamID leading = Kvo3Zone::kPosMin,
                                  ParamID trailing = Kvo3Zone::kPosMax)
      : record(record), leadingId(leading), trailingId(trailing) {}
  virtual ~GradCtrlContextHandler();

  virtual bool IsValid() const { return false; }
  virtual int LastIndex() const { return 0; }   // the end against the motion
  virtual int FirstIndex() const { return 0; }  // the end the motion goes to
  virtual bool HasForward(int) const { return false; }
  virtual bool HasBackward(int) const { return false; }
  virtual int Forward(int i) const { return i; }
  virtual int Backward(int i) const { return i; }
  virtual bool Flip(bool) const { return false; }
  // Edges of zone i, as references into the record.
  virtual float& LeadingEdge(int) { return dummy_; }
  virtual float& TrailingEdge(int) { return dummy_; }
  virtual bool LeadingSelected(int) const { return false; }
  virtual bool TrailingSelected(int) const { return false; }
  bool ZoneSelected(int i) const { return record->ZoneSelected(i); }
  // The edges of the zone ahead of zone i (facing: the one that faces it; far: its other one), 0 or 100 when none.
  virtual float ForwardFacingEdge(int) const { return 0.0f; }
  virtual float ForwardFarEdge(int) const { return 0.0f; }
  // v, but not past w in the direction of motion.
  virtual float LimitForward(float v, float) const { return v; }
  // v lies past w in the direction of motion.
  virtual bool IsBeyond(float, float) const { return false; }
  // v, but not behind w.
  virtual float ClampBackward(float v, float) const { return v; }

  // Writes the record's positions into the zones at time 0, from the end the motion goes to, where they differ. The
  // zones keep their owner, so each write pushes the neighbours' edges out of the way.
  void WriteZonePositions(Kvo3Mtl* material);
  // Replaces the material's zone table by the zones order names, place by place, with the record's positions, and
  // makes the record's current zone current.
  void ApplyZoneOrder(Kvo3Mtl* material, const std::vector<int>& order);

  GradCtrlData* record;
  ParamID leadingId;
  ParamID trailingId;

 protected:
  int Count() const { return record->NumZones(); }
  float& At(std::vector<float>& v, int i) { return v[static_cast<size_t>(i)]; }
  float At(const std::vector<float>& v, int i) const { return v[static_cast<size_t>(i)]; }
  int Flags(int i) const { return record->markerFlags[static_cast<size_t>(i)]; }

 private:
  float dummy_ = 0.0f;
};

// The pointer moves towards 0 %.
class GradCtrlContextHandlerLeft : public GradCtrlContextHandler {
 public:
  explicit GradCtrlContextHandlerLeft(GradCtrlData* r) : GradCtrlContextHandler(r, Kvo3Zone::kPosMin, Kvo3Zone::kPosMax) {}
  bool IsValid() const override { return true; }
  int LastIndex() const override { return Count() - 1; }
  int FirstIndex() const override { return 0; }
  bool HasForward(int i) const override { return i - 1 >= 0; }
  bool HasBackward(int i) const override { return i + 1 < Count(); }
  int Forward(int i) const override { return i - 1; }
  int Backward(int i) const override { return i + 1; }
  bool Flip(bool f) const override { return !f; }
  float& LeadingEdge(int i) override { return At(record->posMin, i); }
  float& TrailingEdge(int i) override { return At(record->posMax, i); }
  bool LeadingSelected(int i) const override { return (Flags(i) & kLowerMarkerBit) != 0; }
  bool TrailingSelected(int i) const override { return (Flags(i) & kUpperMarkerBit) != 0; }
  float ForwardFacingEdge(int i) const override { return i > 0 ? At(record->posMax, i - 1) : 0.0f; }
  float ForwardFarEdge(int i) const override { return i > 0 ? At(record->posMin, i - 1) : 0.0f; }
  float LimitForward(float v, float w) const override { return v > w ? v : w; }
  bool IsBeyond(float v, float w) const override { return v < w; }
  float ClampBackward(float v, float w) const override { return v < w ? v : w; }
};

// The pointer moves towards 100 %.
class GradCtrlContextHandlerRight : public GradCtrlContextHandler {
 public:
  explicit GradCtrlContextHandlerRight(GradCtrlData* r)
      : GradCtrlContextHandler(r, Kvo3Zone::kPosMax, Kvo3Zone::kPosMin) {}
  bool IsValid() const override { return true; }
  int LastIndex() const override { return 0; }
  int FirstIndex() const override { return Count() - 1; }
  bool HasForward(int i) const override { return i + 1 < Count(); }
  bool HasBackward(int i) const override { return i - 1 >= 0; }
  int Forward(int i) const override { return i + 1; }
  int Backward(int i) const override { return i - 1; }
  bool Flip(bool f) const override { return f; }
  float& LeadingEdge(int i) override { return At(record->posMax, i); }
  float& TrailingEdge(int i) override { return At(record->posMin, i); }
  bool LeadingSelected(int i) const override { return (Flags(i) & kUpperMarkerBit) != 0; }
  bool TrailingSelected(int i) const override { return (Flags(i) & kLowerMarkerBit) != 0; }
  float ForwardFacingEdge(int i) const override { return i + 1 < Count() ? At(record->posMin, i + 1) : 100.0f; }
  float ForwardFarEdge(int i) const override { return i + 1 < Count() ? At(record->posMax, i + 1) : 100.0f; }
  float LimitForward(float v, float w) const override { return v < w ? v : w; }
  bool IsBeyond(float v, float w) const override { return v > w; }
  float ClampBackward(float v, float w) const override { return v > w ? v : w; }
};
