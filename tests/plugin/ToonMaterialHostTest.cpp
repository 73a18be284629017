// The toon material in a host that loaded the real Korvo3.dlt: a new material takes the default gradation of the
// settings folder, and a material saved in the host's scene file comes back whole in a freshly started host.
// Every host runs in a child process of its own, with a settings folder of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/app/ClassDirectory.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/app/PluginLoader.h"
#include "host/app/Scene.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/StdMat.h"
#include "host/sdk/Texmap.h"
#include "tests/ChildChecks.h"

namespace {

namespace fs = std::filesystem;

// The plug-in's classes as the host knows them, by identity only: this test does not link the plug-in's code.
constexpr Class_ID kToonMtl(0x20101757, 0x081454DE);
// Identity only, like kToonMtl; the saved-material case checks them as the classes of the loaded
// material's second and third sub-materials.
constexpr Class_ID kAdvanced(0x20101757, 0x08140140);
constexpr Class_ID kLineFunctions(0x20102057, 0x08140140);
constexpr Class_ID kZone(0x20101757, 0x08140210);
constexpr Class_ID kStroke(0x20101757, 0x081401A0);

// A started host with Korvo3.dlt loaded, whose settings folder lies in `docs`.
class Host {
 public:
  // The order matters: the settings folder is set before the plug-in is loaded, and the core is
  // registered before Load. A failed load leaves loaded false with the reason in error, which
  // InNewHost prints before exiting with 2.
  explicit Host(const fs::path& docs) : core(directory) {
    setenv("KORVO3_COMMON_DOCUMENTS", docs.c_str(), 1);
    RegisterHostClasses(directory);
    SetCOREInterface(&core);
    loaded = loader.Load(KORVO3_DLT, &error);
  }
  // Teardown runs in reverse: the hold is reset while the plug-in is still loaded, then the
  // library is unloaded, then the core is unregistered.
  ~Host() {
    theHold.Reset();
    loader.UnloadAll();
    SetCOREInterface(nullptr);
  }

  template <class T = ReferenceTarget>
  T* Create(SClass_ID sclass, Class_ID id) {
    // Goes through ReferenceTarget so that dynamic_cast can reach T. It yields null for an unknown
    // class or a class that is not a T, because dynamic_cast of a null pointer stays null.
    return dynamic_cast<T*>(static_cast<ReferenceTarget*>(directory.Create(sclass, id)));
  }
  FPInterface* Interface(ReferenceTarget* obj, SClass_ID sclass, Class_ID id, const char* name) {
    // Finds the class descriptor from the directory and asks the object for the function-published
    // interface of that name on it.
    return GetObjectInterface(obj, directory.Find(sclass, id), name);
  }

  // Declared first because core and loader are both built from it, and members are constructed in
  // declaration order.
  ClassDirectory directory;
  HostCore core;
  PluginLoader loader{directory};
  bool loaded = false;
  std::string error;
};

// Runs body in a child process with a host of its own; the case fails when the body does.
template <class Body>
void InNewHost(const fs::path& docs, Body body) {
  // The body runs in a forked child, so each host starts from a fresh process. The inner scope
  // destroys the host, unloading the plug-in, before checks.Report() picks the exit code; an empty
  // stderr pattern accepts any output.
  EXPECT_EXIT(
      {
        ChildChecks checks;
        {
          Host host(docs);
          if (!host.loaded) {
            std::fprintf(stderr, "%s\n", host.error.c_str());
            std::exit(2);
          }
          body(host);
        }
        std::exit(checks.Report());
      },
      testing::ExitedWithCode(0), "");
}

// mkdtemp fills in the XXXXXX of pattern in place. An empty path comes back when it fails.
fs::path NewFolder() {
  char pattern[] = "/tmp/korvo3-toon-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? fs::path(made) : fs::path();
}

ParamID ParamNamed(IParamBlock2* b, const char* name) {
  // Yields ParamID(-1) when the block is null or has no parameter of that name.
  ParamDef* d = b ? b->GetDesc()->FindParamByName(name) : nullptr;
  return d ? d->id : ParamID(-1);
}

IParamBlock2* BlockOf(ReferenceTarget* t) {
  return t ? t->GetParamBlockByID(0) : nullptr;
}

float Pos(ReferenceTarget* zone, const char* name) {
  IParamBlock2* b = BlockOf(zone);
  // Gives -1 for a zone without a block, which no expected position in 0..100 can match.
  return b ? b->GetFloat(ParamNamed(b, name)) : -1.0f;
}

FPValue Call(FPInterface* fpi, const char* fn, std::initializer_list<FPValue> args = {}) {
  FPParams p;
  // Each argument is appended in order as one FPParams entry.
  for (const FPValue& a : args) p.params.Append(1, &a);
  FPValue result;
  // A failed Invoke is recorded with the function's name, and the returned value is then left as
  // default-constructed.
  EXPECT_EQ(fpi->Invoke(fn, 0, result, &p), FPS_OK) << fn;
  return result;
}

FPValue Int(int v) {
  FPValue a;
  a.LoadInt(v);
  return a;
}

std::string NameOf(MtlBase* m) {
  return m ? std::string(m->GetName().data()) : "<none>";
}

class ToonMaterialHostDeathTest : public testing::Test {
 protected:
  void SetUp() override { root = NewFolder(); }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(ToonMaterialHostDeathTest, NewMaterialsTakeTheDefaultGradationOfTheSettingsFolder) {
  const fs::path settings = root / "docs" / "VELTRA" / "Korvo3";
  fs::create_directories(settings);
  // CRLF lines, as in the saved settings files. The second zone names no posMax; the test expects
  // it to be 100.
  std::ofstream(settings / "korvo3_gradation.ini")
      << "[Default]\r\nZoneNum = 2\r\n0_ID = 3\r\n0_posMax = 40.000000\r\n"
         "1_posMin = 40.000000\r\n1_color = 1.000000 0.000000 0.000000\r\n";
  // Each host gets its own child and settings folder, so the second case, whose folder root/empty
  // is never created, cannot see the first one's file.
  InNewHost(root / "docs", [](Host& host) {
    auto* m = host.Create<Mtl>(MATERIAL_CLASS_ID, kToonMtl);
    ASSERT_NE(m, nullptr);
    FPInterface* fpi = host.Interface(m, MATERIAL_CLASS_ID, kToonMtl, "Kvo3Mtl");
    ASSERT_NE(fpi, nullptr);
    // Two zones, from ZoneNum = 2.
    ASSERT_EQ(Call(fpi, "getZoneNum").i, 2);
    ReferenceTarget* first = Call(fpi, "getZone", {Int(0)}).r;
    ReferenceTarget* second = Call(fpi, "getZone", {Int(1)}).r;
    EXPECT_EQ(Pos(first, "posMax"), 40.0f);
    EXPECT_EQ(BlockOf(first)->GetInt(ParamNamed(BlockOf(first), "ID")), 3);
    EXPECT_EQ(Pos(second, "posMin"), 40.0f);
    EXPECT_EQ(Pos(second, "posMax"), 100.0f);
    EXPECT_EQ(BlockOf(second)->GetColor(ParamNamed(BlockOf(second), "color")), Color(1, 0, 0));
    m->DeleteMe();
  });

  // Without the file a new material has the four built-in zones.
  InNewHost(root / "empty", [](Host& host) {
    auto* m = host.Create<Mtl>(MATERIAL_CLASS_ID, kToonMtl);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Call(host.Interface(m, MATERIAL_CLASS_ID, kToonMtl, "Kvo3Mtl"), "getZoneNum").i, 4);
    m->DeleteMe();
  });
}

TEST_F(ToonMaterialHostDeathTest, ASavedMaterialComesBackWholeInAFreshHost) {
  const std::string file = (root / "toon.scene").string();

  InNewHost(root / "first", [&file](Host& host) {
    auto* m = host.Create<Mtl>(MATERIAL_CLASS_ID, kToonMtl);
    ASSERT_NE(m, nullptr);
    m->SetName("Toon");
    m->GetSubMtl(0)->SetName("Under");

    // Three zones and an empty entry: 0-20 %, 20-70 % with two strokes, nothing, 70-100 % with a colour map.
    const float bounds[] = {0, 20, 70, 100};
    Tab<ReferenceTarget*> table;
    for (int i = 0; i < 3; ++i) {
      ReferenceTarget* z = host.Create(REF_TARGET_CLASS_ID, kZone);
      ASSERT_NE(z, nullptr);
      IParamBlock2* b = BlockOf(z);
      b->SetValue(ParamNamed(b, "posMin"), 0, bounds[i]);
      b->SetValue(ParamNamed(b, "posMax"), 0, bounds[i + 1]);
      b->SetValue(ParamNamed(b, "ID"), 0, i + 2);
      b->SetValue(ParamNamed(b, "color"), 0, Color(0.1f * i, 0.2f, 0.3f));
      table.Append(1, &z);
      // The null entry goes after the second zone, so it sits at index 2 and the third zone at
      // index 3.
      if (i == 1) {
        ReferenceTarget* empty = nullptr;
        table.Append(1, &empty);
      }
    }
    Tab<ReferenceTarget*> strokes;
    for (const char* name : {"hatch A", "hatch B"}) {
      auto* s = host.Create<Texmap>(TEXMAP_CLASS_ID, kStroke);
      ASSERT_NE(s, nullptr);
      s->SetName(name);
      ReferenceTarget* r = s;
      strokes.Append(1, &r);
    }
    FPValue list;
    list.LoadRefTargTabBR(&strokes);
    // The two strokes go on table[1], the 20-70 zone.
    Call(host.Interface(table[1], REF_TARGET_CLASS_ID, kZone, "Kvo3Zone"), "setStroke", {list});

    FPInterface* fpi = host.Interface(m, MATERIAL_CLASS_ID, kToonMtl, "Kvo3Mtl");
    FPValue zones;
    zones.LoadRefTargTabBR(&table);
    Call(fpi, "setZone", {zones});
    ASSERT_EQ(Call(fpi, "getZoneNum").i, 4);

    // Sub-maps: five of the material, 1 + 0 of zone 1, 1 + 2 of zone 2, then zone 4's colour map.
    ASSERT_EQ(m->NumSubTexmaps(), 5 + 1 + 3 + 1);
    auto* colour = host.Create<Texmap>(TEXMAP_CLASS_ID, kStroke);
    colour->SetName("zone colour");
    m->SetSubTexmap(9, colour);
    auto* highlight = host.Create<Texmap>(TEXMAP_CLASS_ID, kStroke);
    highlight->SetName("highlight");
    m->SetSubTexmap(0, highlight);

    Scene scene(host.directory);
    scene.AddObject(m);
    std::string error;
    ASSERT_TRUE(scene.Save(file, &error)) << error;
  });

  InNewHost(root / "second", [&file](Host& host) {
    Scene scene(host.directory);
    std::string error;
    ASSERT_TRUE(scene.Open(file, &error)) << error;
    ASSERT_EQ(scene.NumObjects(), 1);
    auto* m = dynamic_cast<Mtl*>(scene.GetObject(0));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->ClassID() == kToonMtl);
    EXPECT_EQ(NameOf(m), "Toon");

    FPInterface* fpi = host.Interface(m, MATERIAL_CLASS_ID, kToonMtl, "Kvo3Mtl");
    ASSERT_NE(fpi, nullptr);
    ASSERT_EQ(Call(fpi, "getZoneNum").i, 4);
    EXPECT_EQ(BlockOf(m)->Count(ParamNamed(BlockOf(m), "zone")), 4);
    // The empty entry survives the save and load, and zoneAt maps each created zone back to its
    // table index.
    EXPECT_EQ(Call(fpi, "getZone", {Int(2)}).r, nullptr);
    const int zoneAt[] = {0, 1, 3};
    const float bounds[] = {0, 20, 70, 100};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      ReferenceTarget* z = Call(fpi, "getZone", {Int(zoneAt[i])}).r;
      ASSERT_NE(z, nullptr);
      EXPECT_TRUE(z->ClassID() == kZone);
      EXPECT_EQ(Pos(z, "posMin"), bounds[i]);
      EXPECT_EQ(Pos(z, "posMax"), bounds[i + 1]);
      IParamBlock2* b = BlockOf(z);
      EXPECT_EQ(b->GetInt(ParamNamed(b, "ID")), i + 2);
      EXPECT_EQ(b->GetColor(ParamNamed(b, "color")), Color(0.1f * i, 0.2f, 0.3f));
    }
    ReferenceTarget* striped = Call(fpi, "getZone", {Int(1)}).r;
    FPInterface* zfpi = host.Interface(striped, REF_TARGET_CLASS_ID, kZone, "Kvo3Zone");
    ASSERT_EQ(Call(zfpi, "getStrokeNum").i, 2);
    EXPECT_EQ(NameOf(dynamic_cast<Texmap*>(Call(zfpi, "getStroke", {Int(0)}).r)), "hatch A");
    EXPECT_EQ(NameOf(dynamic_cast<Texmap*>(Call(zfpi, "getStroke", {Int(1)}).r)), "hatch B");

    ASSERT_EQ(m->NumSubTexmaps(), 10);
    EXPECT_EQ(NameOf(m->GetSubTexmap(0)), "highlight");
    EXPECT_EQ(NameOf(m->GetSubTexmap(9)), "zone colour");
    // Index 7 counts 5 material maps, zone 1's map at 5, and zone 2's colour map at 6, so it is
    // zone 2's first stroke.
    EXPECT_EQ(NameOf(m->GetSubTexmap(7)), "hatch A");

    ASSERT_EQ(m->NumSubMtls(), 3);
    ASSERT_NE(m->GetSubMtl(0), nullptr);
    EXPECT_TRUE(m->GetSubMtl(0)->ClassID() == STD_MAT_CLASS_ID);
    EXPECT_EQ(NameOf(m->GetSubMtl(0)), "Under");
    ASSERT_NE(m->GetSubMtl(1), nullptr);
    EXPECT_TRUE(m->GetSubMtl(1)->ClassID() == kAdvanced);
    ASSERT_NE(m->GetSubMtl(2), nullptr);
    EXPECT_TRUE(m->GetSubMtl(2)->ClassID() == kLineFunctions);
    EXPECT_EQ(m->gbufID, 1u);

    // The loaded zones belong to the loaded material: moving one keeps its neighbours from overlapping.
    IParamBlock2* b = BlockOf(striped);
    // Raising the 20-70 zone's posMin to 10 must pull the first zone's posMax from 20 down to 10.
    b->SetValue(ParamNamed(b, "posMin"), 0, 10.0f);
    EXPECT_EQ(Pos(Call(fpi, "getZone", {Int(0)}).r, "posMax"), 10.0f);
  });
}

}  // namespace
