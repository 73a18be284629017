#pragma once
// What the rollout tests of the outputs share: an object's rollouts open in the host panel of its kind (render
// effects and elements in the render-effects panel, maps in the material editor), the rollouts' titles and picture,
// and renders of a scene description in this process, so that a case can render, change a setting through a
// rollout and render again.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/app/HostPanels.h"
#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/Hold.h"
#include "host/sdk/RenderElement.h"
#include "host/win/Paint.h"
#include "host/win/Windows.h"
#include "tests/core/TestEnvironment.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace outputtest {

using enginetest::Core;

// A rendered image beside the user-interface pictures, for a person to look at.
inline void SaveRender(const Bitmap& bm, const std::string& name) {
  const std::filesystem::path dir(KORVO3_PICTURE_DIR);
  std::filesystem::create_directories(dir);
  std::string error;
  EXPECT_TRUE(bm.WritePngFile((dir / name).string(), 8, &error)) << error;
}

struct Rendered {
  Bitmap frame;
  std::map<std::string, Bitmap> elements;  // by element name
};

class OutputRolloutFixture : public enginetest::LineEngineFixture {
 protected:
  void TearDown() override {
    effects.reset();
    editor.reset();
    PumpMessages();
    LineEngineFixture::TearDown();
  }

  void ShowEffect(SpecialFX* fx) {
    editor.reset();
    effects = std::make_unique<EffectsPanel>(Core(), TestClassDirectory(), Core().GetMAXHWnd());
    ASSERT_TRUE(effects->Open(fx));
    PumpMessages();
  }
  void ShowMap(MtlBase* m) {
    effects.reset();
    editor = std::make_unique<MtlEditor>(Core(), TestClassDirectory(), Core().GetMAXHWnd());
    ASSERT_TRUE(editor->Open(m));
    PumpMessages();
  }
  HWND Rollup() const { return effects ? effects->GetRollupWindow() : editor->GetRollupWindow(); }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    IRollupWindow* r = GetIRollup(Rollup());
    if (!r) return out;
    for (int i = 0; i < r->GetNumPanels(); ++i) out.push_back(r->GetPanelTitle(i));
    ReleaseIRollup(r);
    return out;
  }
  // The whole column as the user sees it.
  PixelImage Picture() {
    PumpMessages();
    PumpMessages();
    return CaptureWindow(effects ? effects->Column().Window() : editor->Column().Window());
  }
  static int Steps() { return theHold.NumUndoSteps(); }

  // Puts the scene of a description into the host's scene (in place of what was there).
  void LoadScene(const std::string& text) {
    Core().GetScene().Reset();
    std::string error;
    ASSERT_TRUE(LoadSceneDescriptionText(text, "scene.json", "", TestClassDirectory(), Core().GetScene(), settings,
                                         &error))
        << error;
  }
  // Renders the loaded scene as it stands now.
  Rendered Render(int threads = 2) {
    Rendered out;
    RoadOptions options;
    options.threads = threads;
    options.outputFolder = outputFolder;
    options.sink = [&](int, const Bitmap& bm, std::string*) {
      out.frame = bm;
      return true;
    };
    options.elementSink = [&](int, IRenderElement* e, int, const Bitmap& bm, std::string*) {
      out.elements[e->ElementName()] = bm;
      return true;
    };
    RenderRoad road(Core());
    std::string error;
    EXPECT_TRUE(road.Run(settings, options, &error)) << error;
    return out;
  }
  // The first object of the loaded scene with the super class and the class.
  template <class T>
  static T* SceneObject() {
    Scene& scene = Core().GetScene();
    for (int i = 0; i < scene.NumObjects(); ++i) {
      if (auto* t = dynamic_cast<T*>(scene.GetObject(i))) return t;
    }
    return nullptr;
  }

  std::unique_ptr<EffectsPanel> effects;
  std::unique_ptr<MtlEditor> editor;
  RenderSettings settings;
  std::string outputFolder;
};

}  // namespace outputtest
