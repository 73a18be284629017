#pragma once
// What the test plug-in modules promise their tests: class identities, internal names, string ids, the block of
// the material class and the notification the modules hold while they are attached.

#include "host/sdk/Animatable.h"
#include "host/sdk/ParamType.h"
#include "host/win/WinTypes.h"

namespace testplugin {

// The first module: a reference target and a material.
constexpr Class_ID kTargetClassID(0x7E570001, 0x00000001);
constexpr Class_ID kMtlClassID(0x7E570002, 0x00000001);
constexpr const char* kTargetInternalName = "TestPluginTarget";
constexpr const char* kMtlInternalName = "TestPluginMtl";

// The second module ("testplugin_more") has a material of its own, and a reference target with the first
// module's identity.
constexpr Class_ID kMoreMtlClassID(0x7E570003, 0x00000001);
constexpr const char* kMoreMtlInternalName = "TestPluginMoreMtl";

constexpr UINT kIdsLibDescription = 1;
constexpr UINT kIdsTargetName = 100;
constexpr UINT kIdsMtlName = 200;
constexpr UINT kIdsCategory = 300;

constexpr BlockID kMtlBlockID = 0;
constexpr ParamID kShininess = 0;
constexpr float kShininessDefault = 0.25f;

// Registered at process attach and removed at process detach: a broadcast of this code reaches one callback per
// attached module.
constexpr int kAttachedNotifyCode = 0x7E57;

}  // namespace testplugin
