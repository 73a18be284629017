// Line-settings files through the real Korvo3.dlt: a line set's settings saved from one scene and loaded into
// another scene's line set draw the same lines there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/sdk/Effect.h"
#include "host/sdk/IParamBlock2.h"
#include "tests/plugin/FreshHost.h"

namespace {

namespace fs = std::filesystem;
using freshhost::InFreshHost;
using freshhost::Picture;

// A toon ball and box with one line set; lineset holds the line set's parameters.
std::string Scene(const nlohmann::json& lineset) {
  nlohmann::json doc = nlohmann::json::parse(R"({
    "render": {"width": 640, "height": 480, "samples": 2, "camera": "Camera", "ambient": [0.2, 0.2, 0.2]},
    "materials": [{"name": "Toon", "class": "Korvo3_Material"}],
    "nodes": [
      {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 45}},
       "position": [0, -220, 60], "target": [0, 0, 25]},
      {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-100, -200, 150]},
      {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 30, "segments": 40}},
       "material": "Toon", "position": [-15, 40, 30]},
      {"name": "Block", "object": {"class": "Box", "params": {"width": 40, "length": 25, "height": 45}},
       "material": "Toon", "position": [25, -20, 0], "rotation": [0, 0, 25]}],
    "effects": [{"class": "Korvo3_Line", "params": {"lineSizeType": 0},
      "calls": [{"interface": "Kvo3Line", "function": "setLineset", "args": [[
        {"class": "Korvo3_LineSet", "params": {}}]]}]}]})");
  doc["effects"][0]["calls"][0]["args"][0][0]["params"] = lineset;
  return doc.dump();
}

Picture RenderOne(HostCore& core, ClassDirectory& directory, const std::string& text) {
  const std::vector<Picture> frames = freshhost::RenderSceneText(core, directory, text, 240, 180, 2);
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? Picture() : frames[0];
}

// The basic block of the first line set of the scene's first effect, found as the host finds anything: through
// references and class ids.
IParamBlock2* FirstLinesetBlock(HostCore& core) {
  constexpr Class_ID kLinesetClassID(0x20101757, 0x081403F9);
  Effect* effect = core.NumEffects() > 0 ? core.GetEffect(0) : nullptr;
  for (int i = 0; effect && i < effect->NumRefs(); ++i) {
    ReferenceTarget* r = effect->GetReference(i);
    if (r && r->SuperClassID() == REF_TARGET_CLASS_ID && r->ClassID() == kLinesetClassID) return r->GetParamBlock(0);
  }
  return nullptr;
}

TEST(LineSettingsRenderDeathTest, SettingsSavedFromOneScenesLineSetDrawTheSameLinesInAnother) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const fs::path file = fs::path(getenv("KORVO3_COMMON_DOCUMENTS")) / "ink.kv3";
    // Red outlines, thick with a random size and a wave, and thin grey hidden lines.
    const nlohmann::json styled = {{"name", "Styled"},
                                   {"objects", {"Ball", "Block"}},
                                   {"edgeOutlineInvisible", true},
                                   {"sub[10].size", 3},
                                   {"sub[10].color", {0.8, 0.1, 0.1}},
                                   {"sub[10].detail.noiseEnable", true},
                                   {"sub[10].detail.noiseAmp", 2},
                                   {"sub[10].detail.noisePeriod", 25},
                                   {"sub[10].detail.strokeSizeRnd", 50},
                                   {"sub[21].size", 1},
                                   {"sub[21].color", {0.5, 0.5, 0.5}}};
    const Picture styledLines = RenderOne(core, directory, Scene(styled));
    IParamBlock2* basic = FirstLinesetBlock(core);
    ASSERT_NE(basic, nullptr);
    const ParamDef* save = basic->GetDesc()->FindParamByName("save");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(basic->SetValue(save->id, 0, file.c_str()));
    ASSERT_TRUE(fs::exists(file));

    // Another scene, whose line set has its own name and starts from the defaults.
    const nlohmann::json plain = {{"name", "Plain"}, {"objects", {"Ball", "Block"}}};
    nlohmann::json loading = plain;
    loading["load"] = file.string();
    const Picture plainLines = RenderOne(core, directory, Scene(plain));
    const Picture loadedLines = RenderOne(core, directory, Scene(loading));
    EXPECT_FALSE(plainLines == styledLines) << "the settings change the lines";
    EXPECT_TRUE(loadedLines == styledLines) << "the loaded settings draw the saved scene's lines";
  });
}

}  // namespace
