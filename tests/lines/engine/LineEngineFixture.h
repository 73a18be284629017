#pragma once
// What the line engine's tests share: line effects, line sets, scene nodes and materials made for a case and given
// back after it; a frame of hand-made render instances; and stages that stand in for edge finding, welding and
// painting, fill every draw brush with segments and write down what the renderer asked of them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sdk/Bitmap.h"
#include "host/sdk/INode.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/RenderInstance.h"
#include "host/sdk/StdMat.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/InstanceLinesetInfo.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineStages.h"
#include "lines/engine/PartialRenderParamInstance.h"
#include "tests/lines/LinesFixture.h"

namespace enginetest {

using kvo3mtltest::Core;

inline std::string NameOf(Kvo3Lineset* s) {
  IParamBlock2* basic = s ? s->GetParamBlock(Kvo3Lineset::kBasicBlock) : nullptr;
  const char* name = basic ? basic->GetStr(Kvo3Lineset::kName) : nullptr;
  return name ? name : "?";
}

// "<line set>/<side>" of a draw brush; "gone" once its line set no longer exists.
inline std::string Label(Kvo3DrawBrush& db) {
  Kvo3Lineset* s = db.record ? db.record->LiveLineset() : nullptr;
  return (s ? NameOf(s) : std::string("gone")) + "/" + std::to_string(db.side);
}

// Stages that find, weld and paint nothing of their own but fill every draw brush with segments at extraction and
// write down every call: "extract", "isect", "weld A/0", "begin", "list", "draw A/0", "composite".
class RecordingStages : public LineStages {
 public:
  RecordingStages() { LineStages::Install(this); }
  ~RecordingStages() override { LineStages::Install(nullptr); }
  RecordingStages(const RecordingStages&) = delete;
  RecordingStages& operator=(const RecordingStages&) = delete;

  // What one draw call received.
  struct Drawn {
    std::string label;
    AnimHandle brush = 0;
    std::uint16_t seed = 0;
    float sizeScale = 0.0f;
    Color overridden;  // white through the override of the first segment's Line Functions record
  };

  void ExtractObjectEdges(const LineExtractionPass& pass) override {
    events.push_back("extract");
    lastOutsideLength = pass.outsideLength;
    if (failExtract) FailLineStage();
    for (int i = 0; i < pass.renderer->NumRecords(); ++i) {
      LinesetRecord* r = pass.renderer->GetRecord(i);
      for (int k = 0; k < r->drawBrushCount; ++k) {
        Kvo3DrawBrush& db = r->drawBrushes[static_cast<std::size_t>(k)];
        for (int s = 0; s < segmentsPerBrush; ++s) {
          LineSegment seg;
          seg.kind = KindBit(db.edgeKind);
          seg.start = Point2(static_cast<float>(s), 0.0f);
          seg.end = Point2(static_cast<float>(s + 1), 0.0f);
          seg.instance = seg.otherInstance = 0;
          seg.mtlLineIndex = pass.instanceCount > 0 ? pass.overrides[0].GetMtlLineIndex(0) : kNoMtlLineIndex;
          db.AppendSegment(seg);
        }
      }
    }
  }
  void ExtractIntersectionEdges(const LineExtractionPass&) override { events.push_back("isect"); }
  void WeldDrawBrush(Kvo3DrawBrush& db, TimeValue, CheckAbortCallback* abort, float scale) override {
    events.push_back("weld " + Label(db));
    lastWeldScale = scale;
    if (abortAtWeld && --abortAtWeld == 0) Core().AbortRender();
    if (onWeld) onWeld(abort);
  }
  std::unique_ptr<LineDrawPass> BeginDraw(const LineDrawSetup& setup) override {
    events.push_back("begin");
    lastSetup = setup;
    if (failDraw) return nullptr;
    return std::make_unique<Pass>(*this);
  }

  std::vector<std::string> events;
  std::vector<Drawn> drawn;
  int segmentsPerBrush = 1;
  bool failExtract = false;
  bool failDraw = false;
  int abortAtWeld = 0;  // the n-th weld asks the host to abort the render
  std::function<void(CheckAbortCallback*)> onWeld;
  float lastOutsideLength = -1.0f;
  float lastWeldScale = -1.0f;
  LineDrawSetup lastSetup;

 private:
  class Pass : public LineDrawPass {
   public:
    explicit Pass(RecordingStages& s) : s_(s) {}
    void BeginList() override { s_.events.push_back("list"); }
    void DrawBrush(Kvo3DrawBrush& db, const LineDrawCall& call) override {
      s_.events.push_back("draw " + Label(db));
      Drawn d;
      d.label = Label(db);
      Kvo3Brush* b = db.LiveBrush();
      d.brush = b ? b->GetHandle() : 0;
      d.seed = call.seed;
      d.sizeScale = call.options->sizeScale;
      d.overridden = Color(1.0f, 1.0f, 1.0f);
      LineSegment* seg = db.GetSegment(0);
      if (seg && seg->instance >= 0 && seg->instance < call.instanceCount)
        call.overrides[seg->instance].ApplyColorOverride(d.overridden, seg->mtlLineIndex, seg->LowestKind());
      s_.drawn.push_back(d);
    }
    void Composite(Bitmap& bm) override {
      s_.events.push_back("composite");
      // A mark that the side reached the bitmap: its top-left pixel turns opaque red.
      bm.PutPixel(0, 0, Color64{65535, 0, 0, 65535});
    }

   private:
    RecordingStages& s_;
  };
};

// A frame of render instances made by hand: one per (node, material) pair, without meshes.
struct HandFrame {
  explicit HandFrame(int width = 640, int height = 480) {
    context.devWidth = width;
    context.devHeight = height;
  }
  RenderInstance* Add(INode* node, Mtl* mtl) {
    instances.push_back(std::make_unique<RenderInstance>());
    RenderInstance* inst = instances.back().get();
    inst->node = node;
    inst->mtl = mtl;
    inst->nodeID = static_cast<int>(instances.size()) - 1;
    list.push_back(inst);
    context.SetRenderInstances(list);
    return inst;
  }
  std::vector<std::unique_ptr<RenderInstance>> instances;
  std::vector<RenderInstance*> list;
  RenderGlobalContext context;
};

class LineEngineFixture : public linestest::LinesFixture {
 protected:
  void TearDown() override {
    Core().GetScene().Reset();
    Core().ClearRenderAbort();
    linestest::LinesFixture::TearDown();
  }

  Kvo3Line* NewLine(std::initializer_list<Kvo3Lineset*> sets) {
    auto* line = Keep(Make<Kvo3Line>(theKvo3LineDesc));
    Tab<ReferenceTarget*> list;
    for (Kvo3Lineset* s : sets) {
      ReferenceTarget* r = s;
      list.Append(1, &r);
    }
    line->SetLinesets(list, 0, BitArray());
    return line;
  }
  // A line set that nothing holds yet: once an effect lists it, the effect's reference is its only one.
  static Kvo3Lineset* NamedLineset(const char* name) {
    Kvo3Lineset* s = Make<Kvo3Lineset>(theKvo3LinesetDesc);
    s->GetParamBlock(Kvo3Lineset::kBasicBlock)->SetValue(Kvo3Lineset::kName, 0, name);
    return s;
  }
  // A node of the scene, with an optional material.
  static INode* SceneNode(const char* name, Mtl* mtl = nullptr) {
    auto* n = new INode;
    n->SetName(name);
    Core().GetRootNode()->AttachChild(n);
    if (mtl) n->SetMtl(mtl);
    return n;
  }
  StdMat* Material(const char* name) {
    StdMat* m = NewDefaultStdMat();
    m->SetName(name);
    return Keep(m);
  }
  static void AddObjects(Kvo3Lineset* s, std::initializer_list<INode*> nodes) {
    Tab<INode*> t;
    for (INode* n : nodes) t.Append(1, &n);
    s->AppendObjects(t);
  }
  static void AddMaterials(Kvo3Lineset* s, std::initializer_list<Mtl*> mtls) {
    Tab<Mtl*> t;
    for (Mtl* m : mtls) t.Append(1, &m);
    s->AppendMaterials(t);
  }
  static IParamBlock2* Edge(Kvo3Lineset* s, int side) {
    return s->GetParamBlock(side == 0 ? Kvo3Lineset::kEdgeVisibleBlock : Kvo3Lineset::kEdgeInvisibleBlock);
  }
  // Switches edge kind 1..6 of a side on or off.
  static void SetKind(Kvo3Lineset* s, int side, int kind, bool on) {
    Edge(s, side)->SetValue(static_cast<ParamID>(kind - 1), 0, on ? 1 : 0);
  }
  static IParamBlock2* Main(Kvo3Line* line) { return line->GetParamBlock(0); }
};

}  // namespace enginetest
