#pragma once
// "Fog": the host's depth fog, an atmosphere that thickens with the distance in front of the camera (depth, the
// point's -z in camera space). Parameters: color (default white), near (default 0) and far (default 1000): no fog
// up to near, more in a straight line out to far, where it hides everything. Seen from the eye, a point at depth d
// keeps 1 - g(d) of its colour and takes g(d) of the fog's, g(d) = clamp((d - near) / (far - near), 0, 1) (with
// far <= near: 0 before near, 1 from it on).
//
// Over a segment from p0 to p1 (the part of a ray between two surfaces) the fog lets through the share
// (1 - g(d1)) / (1 - g(d0)), so segments one behind the other add up to the fog seen from the eye; the
// background lies beyond far. Shade reads what Update cached: it may run on many threads at once.

#include "host/app/BlockObject.h"
#include "host/app/ClassDirectory.h"
#include "host/sdk/Atmospheric.h"

class SceneFog : public BlockObject<Atmospheric> {
 public:
  enum : ParamID { kColor = 0, kNear = 1, kFar = 2 };

  SceneFog(HostObjectDesc* desc, BOOL loading);
  ~SceneFog() override;

  CStr GetName() override { return "Fog"; }
  void Update(TimeValue t, Interval& valid) override;
  void Shade(ShadeContext& sc, const Point3& p0, const Point3& p1, Color& color, Color& trans,
             BOOL isBG = FALSE) override;

  // The fog's share at depth d, g(d) above.
  float Amount(float depth) const;

 private:
  Color color_{1.0f, 1.0f, 1.0f};
  float near_ = 0.0f;
  float far_ = 1000.0f;
};

void RegisterFogClass(ClassDirectory& directory);
