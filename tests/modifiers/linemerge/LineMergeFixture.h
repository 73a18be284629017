#pragma once
// What the line-merge tests share: scenes read from JSON into the test host's scene, saved and merged as a host
// does, a recording choice handler, and a compact description of the scene's line effects that tells the scene's
// own nodes and materials from merged ones ("Box" is the scene's, "Box*" one that came in with the merge).

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/util/ReferenceHolder.h"
#include "host/app/HostCore.h"
#include "host/app/SceneDescription.h"
#include "host/app/SceneMerge.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mtl.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "modifiers/linemerge/Kvo3HelperLineMerge.h"
#include "modifiers/linemerge/LineMerge.h"
#include "modifiers/linemerge/LineMergeScene.h"

ClassDirectory& TestClassDirectory();

namespace linemergetest {

inline HostCore& Core() { return *static_cast<HostCore*>(GetCOREInterface()); }

// A line effect with the given line sets: {"name", ["objects"], ["mtls"]} each.
struct SetSpec {
  std::string name;
  std::vector<std::string> objects;
  std::vector<std::string> mtls;
};

inline std::string Quoted(const std::vector<std::string>& names) {
  std::string s = "[";
  for (size_t i = 0; i < names.size(); ++i) s += (i ? ", \"" : "\"") + names[i] + "\"";
  return s + "]";
}

inline std::string LineJson(const std::vector<SetSpec>& sets) {
  std::string args = "[";
  for (size_t i = 0; i < sets.size(); ++i) {
    args += (i ? ", " : "") + std::string(R"({"class": "Korvo3_LineSet", "params": {"name": ")") + sets[i].name +
            R"(", "objects": )" + Quoted(sets[i].objects) + R"(, "mtls": )" + Quoted(sets[i].mtls) + "}}";
  }
  return R"({"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset", "args": [)" +
         args + "]]}]}";
}

class LineMergeFixture : public testing::Test {
 protected:
  void SetUp() override {
    theHold.Reset();
    Core().GetScene().Reset();
    liveBefore = Animatable::LiveCount();
  }
  void TearDown() override {
    SetLineMergeChoiceHandler(nullptr);
    Core().GetScene().Reset();
    theHold.Reset();
    EXPECT_FALSE(LineMergeInProgress());
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "a case left objects behind";
  }

  static void Load(const std::string& json) {
    RenderSettings settings;
    std::string error;
    ASSERT_TRUE(LoadSceneDescriptionText(json, "test.json", "", TestClassDirectory(), Core().GetScene(), settings,
                                         &error))
        << error;
  }
  static std::vector<std::uint8_t> Save() {
    MemorySink sink;
    std::string error;
    EXPECT_TRUE(Core().GetScene().Save(sink, &error)) << error;
    return sink.Bytes();
  }
  // Merges the file into the open scene, remembering which nodes and materials were the scene's own before.
  void Merge(const std::vector<std::uint8_t>& file, MergeOptions options = {}) {
    own.clear();
    const SceneContents scene = CollectSceneContents();
    for (int i = 0; i < scene.nodes.Count(); ++i) own.insert(scene.nodes[i]->GetHandle());
    for (int i = 0; i < scene.mtls.Count(); ++i) own.insert(scene.mtls[i]->GetHandle());
    MemorySource source(file);
    std::string error;
    ASSERT_TRUE(MergeSceneFile(Core(), source, options, &error)) << error;
  }

  // Answers every question with these choices and records what was asked.
  void Answer(const LineMergeChoices& choices) {
    asked.clear();
    shown.clear();
    SetLineMergeChoiceHandler([this, choices](const LineMergeQuestion& q, LineMergeChoices& c) {
      asked.push_back(q);
      shown.push_back(c);
      c = choices;
      return true;
    });
  }

  std::string Tag(ReferenceTarget* t, const char* name) const {
    return std::string(name ? name : "?") + (own.count(t->GetHandle()) ? "" : "*");
  }
  // "Set1[Cone,Box*|Red*] Set2[...]": each line set's name, objects and materials.
  std::string Describe(Kvo3Line* line) const {
    std::string s;
    for (int i = 0; i < line->getLinesetNum(); ++i) {
      Kvo3Lineset* set = line->GetLineset(i);
      if (!set) {
        s += (s.empty() ? "" : " ") + std::string("none");
        continue;
      }
      s += (s.empty() ? "" : " ") + std::string(set->GetParamBlockByID(Kvo3Lineset::kBasicBlock)->GetStr(0)) + "[";
      for (int j = 0; INode* n = set->GetObject(j); ++j) s += (j ? "," : "") + Tag(n, n->GetName());
      s += "|";
      for (int j = 0; Mtl* m = set->GetMaterial(j); ++j) s += (j ? "," : "") + Tag(m, m->GetName());
      s += "]";
    }
    return s;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (Kvo3Line* line : SceneLineEffects()) lines.push_back(Describe(line));
    return lines;
  }
  // The scene's nodes below the root, in tree order.
  std::string Nodes() const {
    std::string s;
    const SceneContents scene = CollectSceneContents();
    for (int i = 1; i < scene.nodes.Count(); ++i) {
      auto* n = static_cast<INode*>(scene.nodes[i]);
      s += (s.empty() ? "" : " ") + Tag(n, n->GetName());
    }
    return s;
  }

  std::set<AnimHandle> own;  // by handle: a deleted object's address may come back
  std::vector<LineMergeQuestion> asked;
  std::vector<LineMergeChoices> shown;
  int liveBefore = 0;
};

// The file both merge tests start from: "Box" (red) and "Ball" (blue), a helper, and one line effect with "Set1"
// (Box, Red) and "Set2" (Ball, Blue); more line effects when asked for.
inline std::string SourceScene(int lines = 1) {
  std::string effects;
  for (int i = 0; i < lines; ++i)
    effects += (i ? ", " : "") + LineJson({{"Set1", {"Box"}, {"Red"}}, {"Set2", {"Ball"}, {"Blue"}}});
  return R"({"materials": [{"name": "Red", "class": "StdMat"}, {"name": "Blue", "class": "StdMat"}],
             "nodes": [{"name": "Box", "object": {"class": "Box"}, "material": "Red"},
                       {"name": "Ball", "object": {"class": "Sphere"}, "material": "Blue"},
                       {"name": "Merger", "object": {"class": "Korvo3_HelperLineMerge"}}],
             "effects": [)" +
         effects + "]}";
}

// The scene merged into: its own "Box" (red) and "Cone", and a line effect whose first set is named firstSet
// (Cone) and whose "Other" set holds Box and Red; no line effect at all when withLine is false.
inline std::string TargetScene(const std::string& firstSet = "Set1", bool withLine = true) {
  return R"({"materials": [{"name": "Red", "class": "StdMat"}],
             "nodes": [{"name": "Box", "object": {"class": "Box"}, "material": "Red"},
                       {"name": "Cone", "object": {"class": "Cylinder"}}],
             "effects": [)" +
         (withLine ? LineJson({{firstSet, {"Cone"}, {}}, {"Other", {"Box"}, {"Red"}}}) : std::string()) + "]}";
}

}  // namespace linemergetest
