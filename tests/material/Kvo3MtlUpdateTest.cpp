// The toon material's update: the cache it fills for the shading, what it updates and for how long, the viewport
// colours that summarise its gradation, and the sub-material check that puts a wrong sub-material back once the
// edits have settled, on the user-interface thread.

#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlShader.h"

#include <gtest/gtest.h>

#include "tests/core/util/Eventually.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/DelayCallback.h"
#include "host/sdk/StdMat.h"
#include "host/win/Window.h"
#include "material/Kvo3MtlEx.h"
#include "material/Kvo3MtlLine.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

using shadetest::ColorNear;
using shadetest::TestConstantMap;

constexpr const char* kExtWarning = "Only [Advanced Settings] materials can be applied.";
constexpr const char* kLineWarning = "Only [Line Functions] materials can be applied.";

using namespace std::chrono_literals;

class Kvo3MtlUpdateTest : public Kvo3MtlFixture {
 protected:
  // The sub-material checks of the materials made here wait by this clock, so when they run depends on the time
  // the case sets, not on how busy the machine is. It is never destroyed: a material kept past its case may still
  // hold it.
  static ManualDelayClock& CheckClock() {
    static ManualDelayClock* clock = new ManualDelayClock;
    return *clock;
  }

  void SetUp() override {
    Kvo3Mtl::SetSubMaterialCheckClock(&CheckClock());
    Kvo3MtlFixture::SetUp();
    // Another case may have taken the library's hidden window down.
    if (!GetDelayCallbackWindow()) CreateDelayCallbackWindow();
    PumpMessages();
  }
  void TearDown() override {
    SetMessageBoxHook({});
    PumpMessages();
    Kvo3MtlFixture::TearDown();
    Kvo3Mtl::SetSubMaterialCheckClock(nullptr);
  }

  static Interval UpdateAt(Kvo3Mtl* m, TimeValue t) {
    Interval valid = FOREVER;
    m->Update(t, valid);
    return valid;
  }
  // Moves the check's clock on by `step` and waits until the worker has caught up: it has posted its call, gone
  // back to sleep, or ended.
  static void Advance(std::chrono::milliseconds step) {
    ManualDelayClock& clock = CheckClock();
    if (clock.Advance(step) > 0) {
      ASSERT_TRUE(Eventually([&] { return NumPostedMessages() > 0 || clock.SleepersAhead() > 0; }));
    }
  }
  // Moves the check's clock on in steps of 10 ms until the worker has posted its call; how long that took, or -1
  // when nothing was posted within a second of the clock's time.
  static long long AdvanceUntilPosted() {
    // The worker may not have started its wait yet; time moved before it did would not count for it.
    if (!Eventually([] { return NumPostedMessages() > 0 || CheckClock().SleepersAhead() > 0; })) return -1;
    for (long long ms = 0; ms <= 1000; ms += 10) {
      if (NumPostedMessages() > 0) return ms;
      Advance(10ms);
    }
    return -1;
  }
  static int Shown(const char* text) {
    int n = 0;
    for (const MessageBoxCall& c : MessageBoxLog()) n += c.text == text ? 1 : 0;
    return n;
  }
  static Mtl* NewSub(ClassDesc2* desc) { return static_cast<Mtl*>(static_cast<ReferenceTarget*>(desc->Create(FALSE))); }
};

TEST_F(Kvo3MtlUpdateTest, UpdateCachesParametersForTheShading) {
  Kvo3Mtl* m = NewMtl();
  IParamBlock2* b = m->GetParamBlock(0);
  using Read = std::function<float(const Kvo3MtlCache&)>;
  struct Case {
    ParamID id;
    float value;  // written as a float or an int, as the parameter is
    bool isFloat;
    Read read;
    float cached;
  };
  const Case cases[] = {
      {Kvo3Mtl::kShade, 30, true, [](const Kvo3MtlCache& c) { return c.shade; }, 0.3f},
      {Kvo3Mtl::kHiAlpha, 40, true, [](const Kvo3MtlCache& c) { return c.hiAlpha; }, 0.4f},
      {Kvo3Mtl::kHiLevel, 250, false, [](const Kvo3MtlCache& c) { return c.hiLevel; }, 2.5f},
      {Kvo3Mtl::kHiGross, 60, false, [](const Kvo3MtlCache& c) { return c.hiGross; }, 0.6f},
      {Kvo3Mtl::kHiAniso, 70, false, [](const Kvo3MtlCache& c) { return c.hiAniso; }, 0.7f},
      {Kvo3Mtl::kHiOrient, 90, false, [](const Kvo3MtlCache& c) { return c.hiOrient; }, 0.9f},
      {Kvo3Mtl::kHiSharp, 100, false, [](const Kvo3MtlCache& c) { return c.hiSharp; }, 0.99f},
      {Kvo3Mtl::kHiSquash, 20, false, [](const Kvo3MtlCache& c) { return c.hiSquash; }, 0.2f},
      {Kvo3Mtl::kHiDiff, 50, false, [](const Kvo3MtlCache& c) { return c.hiDiff; }, 0.5f},
      {Kvo3Mtl::kHiDiffRange, -100, false, [](const Kvo3MtlCache& c) { return c.hiDiffRange; }, -1.0f},
      {Kvo3Mtl::kHiMapOpacity, 40, true, [](const Kvo3MtlCache& c) { return c.hiMapOpacity; }, 40.0f},
      {Kvo3Mtl::kBumpAmount, -50, false, [](const Kvo3MtlCache& c) { return c.bumpAmount; }, -0.5f},
      {Kvo3Mtl::kReflecAmount, 25, false, [](const Kvo3MtlCache& c) { return c.reflecAmount; }, 0.25f},
      {Kvo3Mtl::kStrokeScale, 200, true, [](const Kvo3MtlCache& c) { return c.strokeScale; }, 0.5f},
      {Kvo3Mtl::kHiBlend, 6, false, [](const Kvo3MtlCache& c) { return float(c.hiBlend); }, 6},
      {Kvo3Mtl::kHiMapchChannel, 3, false, [](const Kvo3MtlCache& c) { return float(c.hiMapchChannel); }, 3},
      {Kvo3Mtl::kRndInterval, 7, false, [](const Kvo3MtlCache& c) { return float(c.rndInterval); }, 7},
      {Kvo3Mtl::kHiMapEnable, 0, false, [](const Kvo3MtlCache& c) { return float(c.hiMapEnable); }, 0},
      {Kvo3Mtl::kBumpHiDisable, 1, false, [](const Kvo3MtlCache& c) { return float(c.bumpHiDisable); }, 1},
      {Kvo3Mtl::kRndMoveDetect, 1, false, [](const Kvo3MtlCache& c) { return float(c.rndMoveDetect); }, 1},
  };
  for (const Case& c : cases) {
    if (c.isFloat)
      b->SetValue(c.id, 0, c.value);
    else
      b->SetValue(c.id, 0, static_cast<int>(c.value));
  }
  IParamBlock2* ex = m->GetSubMtl(1)->GetParamBlock(0);
  ex->SetValue(Kvo3MtlEx::kHiDesignEnable, 0, 1);
  ex->SetValue(Kvo3MtlEx::kHiDesignAmount, 0, 60.0f);

  EXPECT_TRUE(UpdateAt(m, 0) == FOREVER) << "nothing animated";
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.read(m->Cache()), c.cached) << "parameter " << c.id;
  EXPECT_FLOAT_EQ(m->ExCache().hiDesignAmount, 0.6f) << "the Advanced Settings cache is copied";
  EXPECT_EQ(m->Cache().advanced, m->GetSubMtl(1));

  // The internal shader is set up from the caches: its block takes the highlight values, its toon values the
  // eased diffraction and squash (1 - (1 - f)^2) and the design.
  Kvo3MtlShader* shader = m->GetShader();
  ASSERT_NE(shader, nullptr);
  EXPECT_FLOAT_EQ(shader->GetParamBlock(0)->GetFloat(Kvo3MtlShader::kAnisotropy), 0.7f);
  const Kvo3MtlShaderToon& toon = shader->GetToonValues();
  EXPECT_FLOAT_EQ(toon.diffraction, 0.75f);
  EXPECT_FLOAT_EQ(toon.squash, 0.36f);
  EXPECT_FLOAT_EQ(toon.diffractionRange, -1.0f);
  EXPECT_FLOAT_EQ(toon.designAmount, 0.6f);
  EXPECT_EQ(toon.designShape, m->ExCache().polygon);
}

TEST_F(Kvo3MtlUpdateTest, UpdateRefreshesOnlyWhenItsValidityHasEnded) {
  Kvo3Mtl* m = NewMtl();
  auto* hiMap = new TestConstantMap;
  hiMap->validity = Interval(0, 100);
  auto* reflec = new TestConstantMap;
  m->SetSubTexmap(0, hiMap);
  m->SetSubTexmap(4, reflec);
  auto* zoneMap = new TestConstantMap;
  m->GetZone(1)->SetSubTexmap(0, zoneMap);

  EXPECT_TRUE(UpdateAt(m, 10) == Interval(0, 100));
  EXPECT_EQ(hiMap->updates, 1);
  EXPECT_EQ(reflec->updates, 1);
  EXPECT_EQ(zoneMap->updates, 1) << "the zones are updated";
  EXPECT_TRUE(m->Validity(10) == Interval(0, 100));

  EXPECT_TRUE(UpdateAt(m, 50) == Interval(0, 100)) << "inside the validity only valid narrows";
  EXPECT_EQ(hiMap->updates, 1);
  EXPECT_EQ(zoneMap->updates, 1);

  UpdateAt(m, 150);
  EXPECT_EQ(hiMap->updates, 2) << "outside it everything is read again";

  m->GetParamBlock(0)->SetValue(Kvo3Mtl::kShade, 0, 50.0f);
  UpdateAt(m, 150);
  EXPECT_FLOAT_EQ(m->Cache().shade, 0.5f) << "a change empties the cache";
  ZoneBlock(m->GetZone(0))->SetValue(Kvo3Zone::kPosMax, 0, 20.0f);
  UpdateAt(m, 150);
  EXPECT_FLOAT_EQ(m->GetZone(0)->MaxPos(), 0.2f) << "so does a change of a zone";
}

// A zone's colour map or stroke set through the material's own sub-map slots empties the material's cache like its
// own maps do, so the next update reaches the new map.
TEST_F(Kvo3MtlUpdateTest, ZoneMapsSetThroughTheMaterialAreUpdatedNextTime) {
  Kvo3Mtl* m = NewMtl();
  Tab<ReferenceTarget*> strokes = TabOf({new TestConstantMap});
  m->GetZone(2)->setStroke(strokes);
  struct Case {
    const char* name;
    int zone;
    int k;  // the zone's own sub-map: 0 the colour map, 1 and up its strokes
  };
  const Case cases[] = {{"colour map", 1, 0}, {"stroke", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateAt(m, 0);
    ASSERT_TRUE(m->Validity(0) == FOREVER);
    const int slot = m->FindZoneSubTexmap(m->GetZone(c.zone), c.k);
    ASSERT_GE(slot, 5);
    auto* map = new TestConstantMap;
    m->SetSubTexmap(slot, map);
    ASSERT_EQ(m->GetSubTexmap(slot), map);
    UpdateAt(m, 0);
    EXPECT_EQ(map->updates, 1);
  }
}

TEST_F(Kvo3MtlUpdateTest, ViewportColoursSummariseTheGradation) {
  Kvo3Mtl* m = NewMtl();
  // Black over [0, 50] and white over [50, 100], Normal at 100 %: wA is 0.75 and 0.25, wB 0.25 and 0.75, so
  // mA = 0.25 grey and mB = 0.75 grey; the value 0.75 rises by 0.5 x 0.75 to 1.125, clamped to white.
  Tab<ReferenceTarget*> two = TabOf({NewZone(0, 50, Color(0, 0, 0)), NewZone(50, 100, Color(1, 1, 1))});
  m->setZone(two);
  UpdateAt(m, 0);
  EXPECT_TRUE(ColorNear(m->GetDiffuse(), Color(1, 1, 1)));
  Core().SetAmbient(Color(1, 1, 1));
  EXPECT_TRUE(ColorNear(m->GetSelfIllumColor(), Color(0.5f, 0.5f, 0.5f)));
  Core().SetAmbient(Color(0.2f, 0.4f, 0.6f));
  EXPECT_TRUE(ColorNear(m->GetSelfIllumColor(), Color(0.2f, 0.2f, 0.2f))) << "scaled by the mean ambient light";

  // One zone over everything: both means are its colour over the basic material's, so nothing is raised and
  // nothing is self-illuminated. Base (0.8, 0.6, 0.4) plus self-illumination 0.5, clamped: (1, 1, 0.9); multiplied
  // by grey 0.5 that is (0.5, 0.5, 0.45), and at alpha 50 % (0.75, 0.75, 0.675).
  auto* basic = static_cast<StdMat*>(m->GetSubMtl(0));
  basic->SetDiffuse(Color(0.8f, 0.6f, 0.4f));
  basic->SetSelfIllumColorOn(TRUE);
  basic->SetSelfIllumColor(Color(0.5f, 0.5f, 0.5f));
  Kvo3Zone* all = NewZone(0, 100, Color(0.5f, 0.5f, 0.5f));
  ZoneBlock(all)->SetValue(Kvo3Zone::kBlend, 0, 3);
  ZoneBlock(all)->SetValue(Kvo3Zone::kAlpha, 0, 50.0f);
  Tab<ReferenceTarget*> one = TabOf({all});
  m->setZone(one);
  UpdateAt(m, 0);
  EXPECT_TRUE(ColorNear(m->GetDiffuse(), Color(0.75f, 0.75f, 0.675f), 1e-5f));
  EXPECT_TRUE(ColorNear(m->GetSelfIllumColor(), Color(0, 0, 0)));

  Tab<ReferenceTarget*> none;
  m->setZone(none);
  UpdateAt(m, 0);
  EXPECT_EQ(m->GetDiffuse(), Color(0, 0, 0));
  EXPECT_EQ(m->GetSelfIllumColor(), Color(0, 0, 0));
}

// The host updates the material several times while the user edits; the check runs once they have settled, and
// only when the user-interface thread dispatches its posted call.
TEST_F(Kvo3MtlUpdateTest, WrongSubMaterialComesBackAfterTheEditsSettleWithOneWarning) {
  struct Slot {
    int sub;
    const char* warning;
  };
  for (Slot slot : {Slot{1, kExtWarning}, Slot{2, kLineWarning}}) {
    SCOPED_TRACE(slot.sub);
    ClearMessageBoxLog();
    std::vector<std::thread::id> boxThreads;
    SetMessageBoxHook([&](const MessageBoxCall&) {
      boxThreads.push_back(std::this_thread::get_id());
      return IDOK;
    });
    Kvo3Mtl* m = NewMtl();
    Listener listener(m);
    UpdateAt(m, 0);
    const Kvo3MtlCache before = m->Cache();
    Mtl* right = m->GetSubMtl(slot.sub);
    Mtl* wrong = NewDefaultStdMat();
    m->SetSubMtl(slot.sub, wrong);
    m->GetParamBlock(0)->SetValue(Kvo3Mtl::kShade, 0, 70.0f);

    // Five updates 10 ms apart: each postpones the check.
    for (int i = 0; i < 5; ++i) {
      if (i > 0) Advance(10ms);
      EXPECT_TRUE(UpdateAt(m, 0) == FOREVER) << "valid is left alone";
      ASSERT_TRUE(Eventually([] { return CheckClock().SleepersAhead() == 1; })) << "the check waits";
    }
    EXPECT_EQ(m->Cache().shade, before.shade) << "the cache waits for the right sub-material";
    const long long posted = AdvanceUntilPosted();
    EXPECT_GE(posted, Kvo3Mtl::kSubMaterialCheckDelayMs) << "it runs no sooner than the delay after the last update";
    EXPECT_LE(posted, 2 * Kvo3Mtl::kSubMaterialCheckDelayMs) << "and no later than twice the delay";
    ASSERT_TRUE(Eventually([&] { return !m->SubMaterialCheckPending(); })) << "the worker ends once it has posted";
    EXPECT_EQ(NumPostedMessages(), 1u) << "one check for the whole burst";
    EXPECT_EQ(m->GetSubMtl(slot.sub), wrong) << "the worker changes nothing itself";
    EXPECT_TRUE(MessageBoxLog().empty());
    const size_t heardBefore = listener.heard.size();

    PumpMessages();
    EXPECT_EQ(m->GetSubMtl(slot.sub), right);
    EXPECT_EQ(m->GetExtBackup(), nullptr);
    EXPECT_EQ(m->GetLineBackup(), nullptr);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, slot.warning);
    EXPECT_EQ(MessageBoxLog()[0].caption, "Korvo 3");
    EXPECT_EQ(MessageBoxLog()[0].owner, Core().GetMAXHWnd());
    EXPECT_EQ(MessageBoxLog()[0].type & MB_ICONWARNING, MB_ICONWARNING);
    ASSERT_GT(listener.heard.size(), heardBefore);
    EXPECT_EQ(listener.heard.back(), REFMSG_CHANGE) << "the dependents are told";
    for (std::thread::id id : listener.threads) EXPECT_EQ(id, std::this_thread::get_id());
    for (std::thread::id id : boxThreads) EXPECT_EQ(id, std::this_thread::get_id());

    UpdateAt(m, 0);
    EXPECT_FLOAT_EQ(m->Cache().shade, 0.7f) << "with the slot mended the cache is filled again";
    EXPECT_FALSE(m->SubMaterialCheckPending()) << "no further check waits";
    Advance(1000ms);
    EXPECT_EQ(NumPostedMessages(), 0u) << "no further check";
  }
}

TEST_F(Kvo3MtlUpdateTest, QuietModePutsBothSlotsBackWithoutAWord) {
  Core().SetQuietMode(true);
  Kvo3Mtl* m = NewMtl();
  Mtl* ext = m->GetSubMtl(1);
  Mtl* line = m->GetSubMtl(2);
  m->SetSubMtl(1, NewDefaultStdMat());
  m->SetSubMtl(2, nullptr);
  UpdateAt(m, 0);
  ASSERT_GE(AdvanceUntilPosted(), 0);
  PumpMessages();
  EXPECT_EQ(m->GetSubMtl(1), ext);
  EXPECT_EQ(m->GetSubMtl(2), line);
  EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(Kvo3MtlUpdateTest, AMaterialDeletedBeforeItsCheckIsNotTouched) {
  for (bool posted : {true, false}) {
    SCOPED_TRACE(posted ? "deleted with the call posted" : "deleted while the check waits");
    ReferenceHolder holder;
    auto* m = static_cast<Kvo3Mtl*>(static_cast<ReferenceTarget*>(theKvo3MtlDesc->Create(FALSE)));
    holder.SetSingle(m);
    const AnimHandle handle = m->GetHandle();
    m->SetSubMtl(1, NewDefaultStdMat());
    UpdateAt(m, 0);
    ASSERT_TRUE(Eventually([] { return CheckClock().SleepersAhead() == 1; })) << "the check waits";
    if (posted) {
      ASSERT_GE(AdvanceUntilPosted(), 0);
    }
    holder.SetNumRefs(0);
    ASSERT_EQ(Animatable::GetAnimByHandle(handle), nullptr);
    EXPECT_EQ(CheckClock().SleepersAhead(), 0) << "deleting the material ended its check";
    Advance(1000ms);
    EXPECT_EQ(NumPostedMessages(), posted ? 1u : 0u);
    PumpMessages();
    EXPECT_TRUE(MessageBoxLog().empty());
  }
}

TEST_F(Kvo3MtlUpdateTest, AWrongSlotWithoutBackupStaysAndTheCacheWaits) {
  // A material as a scene file makes it, with nothing in its sub-material slots and so no backups.
  auto* m = Keep(static_cast<Kvo3Mtl*>(static_cast<ReferenceTarget*>(theKvo3MtlDesc->Create(TRUE))));
  m->GetParamBlock(0)->SetValue(Kvo3Mtl::kShade, 0, 30.0f);
  EXPECT_TRUE(m->Validity(0).Empty()) << "never filled";
  EXPECT_EQ(m->Cache().shade, 0.0f);
  ASSERT_GE(AdvanceUntilPosted(), 0);
  PumpMessages();
  EXPECT_EQ(m->GetSubMtl(1), nullptr);
  EXPECT_TRUE(MessageBoxLog().empty());

  m->SetSubMtl(1, NewSub(theKvo3MtlExDesc.get()));
  m->SetSubMtl(2, NewSub(theKvo3MtlLineDesc.get()));
  EXPECT_TRUE(m->Validity(0) == FOREVER);
  EXPECT_FLOAT_EQ(m->Cache().shade, 0.3f);
}

}  // namespace
}  // namespace kvo3mtltest
