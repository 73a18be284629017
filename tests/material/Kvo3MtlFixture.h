#pragma once
// What the toon material's tests share: a fixture that makes materials and zones, holds them as the scene would,
// and checks that every case gives back all it made; and small readers of a zone table.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/util/ReferenceHolder.h"
#include "host/app/ClassDirectory.h"
#include "host/app/HostCore.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/win/MessageBox.h"
#include "host/sdk/Texmap.h"
#include "material/GradationFiles.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlLine.h"
#include "material/Kvo3Zone.h"
#include "tests/core/TestEnvironment.h"

namespace kvo3mtltest {

inline constexpr Class_ID kTestMapClassID(0x6B7A0002, 0x00000016);

// A texture map of the host's kind that clones and keeps its name in scene files.
class TestMap : public Texmap {
 public:
  explicit TestMap(const char* name = "") { SetName(name); }
  Class_ID ClassID() override { return kTestMapClassID; }
  void GetClassName(CStr& s) override { s = "TestMap"; }
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = new TestMap(GetName());
    BaseClone(this, copy, remap);
    return copy;
  }
};

class TestMapDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new TestMap); }
  const char* ClassName() override { return "TestMap"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return kTestMapClassID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "Kvo3MtlTestMap"; }
};

inline TestMapDesc& TheTestMapDesc() {
  static TestMapDesc desc;
  return desc;
}

// Listens to a material as its dependents do: the messages it hears, and the thread each arrived on.
class Listener : public ReferenceMaker {
 public:
  explicit Listener(ReferenceTarget* t) { ReplaceReference(0, t); }
  ~Listener() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? target : nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
    heard.push_back(m);
    threads.push_back(std::this_thread::get_id());
    return REF_SUCCEED;
  }
  int Heard(RefMessage m) const { return static_cast<int>(std::count(heard.begin(), heard.end(), m)); }
  ReferenceTarget* target = nullptr;
  std::vector<RefMessage> heard;
  std::vector<std::thread::id> threads;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) target = t;
  }
};

inline Tab<ReferenceTarget*> TabOf(std::initializer_list<ReferenceTarget*> targets) {
  Tab<ReferenceTarget*> tab;
  for (ReferenceTarget* t : targets) tab.Append(1, &t);
  return tab;
}

// A table of items of one type, in order.
template <class T>
Tab<T*> TabOfItems(std::initializer_list<T*> items) {
  Tab<T*> t;
  for (T* item : items) t.Append(1, &item);
  return t;
}

// A new Line Functions material that nothing holds yet.
inline Kvo3MtlLine* NewMtlLine() {
  return dynamic_cast<Kvo3MtlLine*>(static_cast<ReferenceTarget*>(theKvo3MtlLineDesc->Create(FALSE)));
}

inline IParamBlock2* ZoneBlock(Kvo3Zone* z) {
  return z->GetParamBlock(Kvo3Zone::kBasicBlock);
}

struct Range {
  float lo;
  float hi;
  bool operator==(const Range& o) const { return lo == o.lo && hi == o.hi; }
};
inline std::ostream& operator<<(std::ostream& os, const Range& r) {
  return os << "[" << r.lo << ", " << r.hi << "]";
}
using Ranges = std::vector<Range>;

inline Range RangeOf(Kvo3Zone* z) {
  return {ZoneBlock(z)->GetFloat(Kvo3Zone::kPosMin), ZoneBlock(z)->GetFloat(Kvo3Zone::kPosMax)};
}

// The ranges of the material's zones in table order ({-1, -1} for an empty entry).
inline Ranges RangesOf(Kvo3Mtl* m) {
  Ranges r;
  for (int i = 0; i < m->getZoneNum(); ++i) r.push_back(m->GetZone(i) ? RangeOf(m->GetZone(i)) : Range{-1, -1});
  return r;
}

inline HostCore& Core() {
  return *static_cast<HostCore*>(GetCOREInterface());
}

class Kvo3MtlFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() { TestClassDirectory().Register(&TheTestMapDesc()); }
  static void TearDownTestSuite() { TestClassDirectory().Unregister(&TheTestMapDesc()); }

  void SetUp() override {
    theHold.Reset();
    gradationIni->Clear();
    ClearMessageBoxLog();
    Core().SetQuietMode(false);
    liveBefore = Animatable::LiveCount();
  }
  void TearDown() override {
    holders.clear();
    theHold.Reset();
    gradationIni->Clear();
    Core().SetQuietMode(false);
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }

  // Holds target for the rest of the case, as a scene holds what it uses.
  template <class T>
  T* Keep(T* target) {
    holders.push_back(std::make_unique<ReferenceHolder>());
    holders.back()->SetSingle(target);
    return target;
  }

  Kvo3Mtl* NewMtl() {
    return Keep(static_cast<Kvo3Mtl*>(static_cast<ReferenceTarget*>(theKvo3MtlDesc->Create(FALSE))));
  }
  // A new zone that nothing holds yet: handing it to a table holds it.
  static Kvo3Zone* NewZone(float lo, float hi, const Color& c = Color(0.5f, 0.5f, 0.5f), int id = 1) {
    auto* z = static_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
    ZoneBlock(z)->SetValue(Kvo3Zone::kPosMin, 0, lo);
    ZoneBlock(z)->SetValue(Kvo3Zone::kPosMax, 0, hi);
    ZoneBlock(z)->SetValue(Kvo3Zone::kColor, 0, c);
    ZoneBlock(z)->SetValue(Kvo3Zone::kId, 0, id);
    return z;
  }
  // Replaces m's table by new zones with these ranges.
  static void GiveZones(Kvo3Mtl* m, const Ranges& ranges) {
    Tab<ReferenceTarget*> tab;
    for (const Range& r : ranges) {
      ReferenceTarget* z = NewZone(r.lo, r.hi);
      tab.Append(1, &z);
    }
    m->setZone(tab);
  }

  static int WarningsShown() {
    int n = 0;
    for (const MessageBoxCall& c : MessageBoxLog()) n += c.text == "Maximum number of zones exceeded." ? 1 : 0;
    return n;
  }

  int liveBefore = 0;
  std::vector<std::unique_ptr<ReferenceHolder>> holders;
};

}  // namespace kvo3mtltest
