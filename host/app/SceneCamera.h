#pragma once
// The host's cameras: "PerspectiveCamera" (fov: horizontal field of view in degrees, default 45) and
// "OrthographicCamera" (width: the width the view spans in scene units, default 100), both with nearClip
// (default 0) and farClip (default 1e30): distances in front of the camera outside which nothing is seen; and
// targetDistance (default 160): how far in front of it lies the point it looks at, the view distance of its views.
// A camera looks down its node's -Z axis, its +Y up.

#include "host/app/BlockObject.h"
#include "host/app/ClassDirectory.h"
#include "host/sdk/Object.h"

class SceneCamera : public BlockObject<CameraObject> {
 public:
  enum : ParamID { kFov = 0, kWidth = 1, kNearClip = 2, kFarClip = 3, kTargetDistance = 4 };

  SceneCamera(HostObjectDesc* desc, bool ortho, BOOL loading);
  ~SceneCamera() override;

  RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState& cs) override;

 private:
  bool ortho_;
};

void RegisterCameraClasses(ClassDirectory& directory);
