/*
 * Walks every node below the root, depth first and the root itself left out, to draw the scene or
 * to measure it. For each node the base object takes part first, then its enabled modifiers in the
 * order NodeModifiers gives. Drawing restores the identity transform and the starting render
 * limits before each call.
 */
#include "host/app/Viewport.h"

#include <vector>

#include "host/sdk/DerivedObject.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mesh.h"

namespace {

// The modifiers of a node with their contexts, in the order they apply.
std::vector<std::pair<Modifier*, ModContext*>> NodeModifiers(INode* node) {
  std::vector<std::pair<Modifier*, ModContext*>> mods;
  for (IDerivedObject* s : NodeStacks(node)) {
    // Counting down from the last index gives the modifiers in the order they apply; null or
    // disabled entries are skipped.
    for (int i = s->NumModifiers() - 1; i >= 0; --i) {
      Modifier* mod = s->GetModifier(i);
      if (mod && mod->IsEnabled()) mods.emplace_back(mod, s->GetModContext(i));
    }
  }
  return mods;
}

template <class Visit>
void Walk(INode* node, Visit&& visit) {
  for (int i = 0; node && i < node->NumberOfChildren(); ++i) {
    visit(node->GetChildNode(i));
    Walk(node->GetChildNode(i), visit);
  }
}

}  // namespace

void DrawViewport(INode* root, TimeValue t, ViewExp& vpt) {
  GraphicsWindow* gw = vpt.getGW();
  const DWORD limits = gw->getRndLimits();
  // Each draw may leave its own transform or limits set, so both are reset before every call and
  // once at the end.
  auto reset = [&] {
    gw->setTransform(Matrix3());
    gw->setRndLimits(limits);
  };
  Walk(root, [&](INode* node) {
    reset();
    if (Object* base = node->FindBaseObject()) base->Display(t, node, &vpt, 0);
    for (const auto& [mod, mc] : NodeModifiers(node)) {
      reset();
      mod->Display(t, node, &vpt, 0, mc);
    }
  });
  reset();
}

Box3 ViewportBounds(INode* root, TimeValue t, ViewExp& vpt) {
  Box3 box;
  Walk(root, [&](INode* node) {
    if (auto* geom = dynamic_cast<GeomObject*>(node->EvalWorldState(t).obj)) {
      Mesh mesh;
      Interval valid = FOREVER;
      // A mesh that fails to evaluate adds nothing to the box.
      if (geom->EvalMesh(t, mesh, valid, nullptr)) box += TransformBox(mesh.getBoundingBox(), node->GetObjTMAfterWSM(t));
    } else if (Object* base = node->FindBaseObject()) {
      Box3 drawn;
      base->GetWorldBoundBox(t, node, &vpt, drawn);
      box += drawn;
    }
    // Modifiers grow the shared box in place.
    for (const auto& [mod, mc] : NodeModifiers(node)) mod->GetWorldBoundBox(t, node, &vpt, box, mc);
  });
  return box;
}
