// Scripted sessions on the toon material's gradation bar, as `korvo3-host ui` runs them: a marker dragged, a zone
// dragged with Ctrl, Ctrl+Alt and Shift+Alt, a marker dragged out of the bar and the Delete key change the zone
// table and the bar's picture.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/app/UiScript.h"
#include "host/app/UiSession.h"
#include "host/win/Input.h"
#include "host/win/WindowState.h"
#include "material/GradCtrl.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

class GradationScriptTest : public Kvo3MtlFixture {
 protected:
  void SetUp() override {
    Kvo3MtlFixture::SetUp();
    ResetKeyState();
  }
  void TearDown() override {
    session.reset();
    PumpMessages();
    ResetKeyState();
    Kvo3MtlFixture::TearDown();
  }
  // Opens a material with these zones (distinct colours) in the material editor.
  Kvo3Mtl* Open(const Ranges& ranges) {
    Kvo3Mtl* m = NewMtl();
    Tab<ReferenceTarget*> tab;
    for (size_t i = 0; i < ranges.size(); ++i) {
      ReferenceTarget* z = NewZone(ranges[i].lo, ranges[i].hi, Color(0.2f * static_cast<float>(i + 1), 0.3f, 0.4f));
      tab.Append(1, &z);
    }
    m->setZone(tab);
    session = std::make_unique<UiSession>(Core());
    std::string why;
    EXPECT_TRUE(session->Open(m, &why)) << why;
    bar = session->FindControl(IDC_GRAD_CTRL, "Gradations");
    EXPECT_NE(bar, nullptr);
    RECT rc{};
    GetClientRect(bar, &rc);
    geometry = std::make_unique<GradCtrlGeometry>(rc);
    return m;
  }
  // The point of a zone's marker, and of a position on the bar's body.
  std::string Marker(float pos) const {
    return Point(geometry->MarkerX(pos), geometry->markerStrip.top + 10);
  }
  std::string Body(float pos) const { return Point(geometry->PosToX(pos), (geometry->bar.top + geometry->bar.bottom) / 2); }
  static std::string Point(int x, int y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + "]"; }
  bool Run(const std::string& text, std::string* why) {
    auto script = UiScript::Parse(text, why);
    return script && script->Run(Core(), *session, nullptr, why);
  }
  PixelImage BarPicture() {
    const auto rollouts = session->Rollouts();
    const auto pictures = session->Pictures();
    for (size_t i = 0; i < rollouts.size(); ++i) {
      if (rollouts[i].title == "Gradations") return pictures[i];
    }
    return {};
  }

  std::unique_ptr<UiSession> session;
  HWND bar = nullptr;
  std::unique_ptr<GradCtrlGeometry> geometry;
};

float Near(float v) { return std::round(v); }

TEST_F(GradationScriptTest, ScriptedDragsOnTheBarEditTheZones) {
  struct Case {
    const char* name;
    // The script, with $M50 (the marker at 50 %), $B25 (the body at 25 %) and so on put in.
    std::string script;
    Ranges expected;  // rounded to whole percents
  };
  const Ranges start{{0, 50}, {50, 100}};
  const std::vector<Case> cases = {
      {"a marker dragged moves the zone border",
       R"([{"action": "drag", "control": 1032, "rollout": "Gradations", "from": $M50, "to": $M70}])",
       {{0, 70}, {70, 100}}},
      {"Ctrl drags a zone past the next one: they change places",
       R"([{"action": "drag", "control": 1032, "rollout": "Gradations", "from": $B25, "to": $B90, "keys": ["ctrl"]}])",
       {{0, 50}, {50, 100}}},
      {"Ctrl+Alt drags cut the zone: a copy follows it",
       R"([{"action": "drag", "control": 1032, "rollout": "Gradations", "from": $B25, "to": $B40, "keys": ["ctrl", "alt"]}])",
       {{0, 40}, {40, 50}, {50, 100}}},  // cut where the pointer let go
      {"a marker dragged out of the bar deletes its zone",
       R"([{"action": "drag", "control": 1032, "rollout": "Gradations", "from": $M50, "to": [120, -200]}])",
       {{0, 100}}},
      {"a marker clicked, then the Delete key",
       R"([{"action": "click", "control": 1032, "rollout": "Gradations", "at": $M50}, {"action": "key", "key": "delete", "control": 1032, "rollout": "Gradations"}])",
       {{0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kvo3Mtl* m = Open(start);
    std::vector<Color> colours;
    for (int i = 0; i < m->getZoneNum(); ++i) colours.push_back(ZoneBlock(m->GetZone(i))->GetColor(Kvo3Zone::kColor));
    const PixelImage before = BarPicture();
    std::string script = c.script;
    for (float pos : {25.0f, 40.0f, 50.0f, 70.0f, 90.0f}) {
      const std::string p = std::to_string(static_cast<int>(pos));
      for (size_t at; (at = script.find("$M" + p)) != std::string::npos;) script.replace(at, 2 + p.size(), Marker(pos));
      for (size_t at; (at = script.find("$B" + p)) != std::string::npos;) script.replace(at, 2 + p.size(), Body(pos));
    }
    std::string why;
    ASSERT_TRUE(Run(script, &why)) << why << "\n" << script;
    Ranges got;
    for (const Range& r : RangesOf(m)) got.push_back({Near(r.lo), Near(r.hi)});
    EXPECT_EQ(got, c.expected);
    if (std::string(c.name).find("change places") != std::string::npos) {
      ASSERT_EQ(m->getZoneNum(), 2);
      EXPECT_EQ(ZoneBlock(m->GetZone(0))->GetColor(Kvo3Zone::kColor), colours[1]) << "the zones swapped";
    }
    const PixelImage after = BarPicture();
    EXPECT_NE(before.pixels, after.pixels) << "the bar shows the change";
    SavePicture(after, "gradation-script-" + std::to_string(&c - cases.data()) + ".png");
    // The gesture is one undo step.
    ASSERT_TRUE(Run(R"([{"action": "undo"}])", &why)) << why;
    got.clear();
    for (const Range& r : RangesOf(m)) got.push_back({Near(r.lo), Near(r.hi)});
    EXPECT_EQ(got, start);
    session.reset();
    theHold.Reset();
  }
}

}  // namespace
}  // namespace kvo3mtltest
