/*
 * Provides the perspective and orthographic camera classes through one SceneCamera type that
 * differs only by its ortho flag. Each class descriptor builds a parameter block with width or
 * fov, plus the clip distances and target distance. EvalCameraState reads these at a time,
 * narrowing the validity interval. RegisterCameraClasses registers both descriptors.
 */
#include "host/app/SceneCamera.h"

#include <cmath>

namespace {

class CameraDesc : public HostObjectDesc {
 public:
  explicit CameraDesc(bool ortho)
      : HostObjectDesc(ortho ? "OrthographicCamera" : "PerspectiveCamera", CAMERA_CLASS_ID,
                       Class_ID(0x4B485043, ortho ? 2 : 1), ortho ? &MakeOrtho : &MakePerspective) {
    if (ortho) {
      Block().AddParam(SceneCamera::kWidth, "width", TYPE_WORLD, P_ANIMATABLE, 0).Default(100.0f);
    } else {
      // The default is in radians, π/4, which is 45 degrees.
      Block().AddParam(SceneCamera::kFov, "fov", TYPE_ANGLE, P_ANIMATABLE, 0).Default(0.785398163f);
    }
    Block().AddParam(SceneCamera::kNearClip, "nearClip", TYPE_WORLD, P_ANIMATABLE, 0).Default(0.0f);
    Block().AddParam(SceneCamera::kFarClip, "farClip", TYPE_WORLD, P_ANIMATABLE, 0).Default(1.0e30f);
    Block().AddParam(SceneCamera::kTargetDistance, "targetDistance", TYPE_WORLD, P_ANIMATABLE, 0).Default(160.0f);
  }

 private:
  static ReferenceTarget* MakePerspective(HostObjectDesc* d, BOOL loading) { return new SceneCamera(d, false, loading); }
  static ReferenceTarget* MakeOrtho(HostObjectDesc* d, BOOL loading) { return new SceneCamera(d, true, loading); }
};

// Function-local statics are built on first use and the same objects are returned every time, so
// the pointers the directory keeps stay valid.
CameraDesc& Desc(bool ortho) {
  static CameraDesc perspective(false);
  static CameraDesc orthographic(true);
  return ortho ? orthographic : perspective;
}

}  // namespace

SceneCamera::SceneCamera(HostObjectDesc* desc, bool ortho, BOOL loading)
    : BlockObject<CameraObject>(desc, loading), ortho_(ortho) {}

SceneCamera::~SceneCamera() = default;

RefResult SceneCamera::EvalCameraState(TimeValue t, Interval& valid, CameraState& cs) {
  // Reset first, so a failed read leaves defaults apart from isOrtho, and an orthographic state
  // starts with the default fov before it is derived below.
  cs = CameraState();
  cs.isOrtho = ortho_;
  IParamBlock2* pb = Block();
  if (!pb) return REF_FAIL;
  if (ortho_) {
    pb->GetValue(kWidth, t, cs.width, valid);
  } else {
    pb->GetValue(kFov, t, cs.fov, valid);
  }
  pb->GetValue(kNearClip, t, cs.nearClip, valid);
  pb->GetValue(kFarClip, t, cs.farClip, valid);
  pb->GetValue(kTargetDistance, t, cs.targetDist, valid);
  // The angle under which the width is seen from the camera at the target distance.
  if (ortho_) cs.fov = 2.0f * std::atan2(0.5f * cs.width, cs.targetDist);
  return REF_SUCCEED;
}

void RegisterCameraClasses(ClassDirectory& directory) {
  directory.Register(&Desc(false));
  directory.Register(&Desc(true));
}
