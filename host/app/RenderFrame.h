#pragma once
// One frame of a render: the scene evaluated at the frame's time for its camera and image size. It holds what
// every view of the frame shares: the render instances (one per renderable geometry node, in the node tree's
// depth-first order, so an instance keeps its index from frame to frame while the scene keeps its nodes; a node the
// camera does not see gives a hidden instance, which still casts shadows), their
// meshes, the lights, the materials to update, the ray scene, and the render context plug-ins receive.
//
// Build evaluates the scene on the user-interface thread; afterwards the frame is not changed until the next
// Build, and any number of shading threads may read it.
//
// Frame to frame a node keeps its mesh, and the instance derived from it, while what its pipeline gives cannot have
// changed: the time lies in the validity its mesh reported, the node's pipeline version is the one the mesh was
// made under (a change message from its object, modifiers or anything they depend on changes it), and a mesh in
// world space was moved by the same transform. Such an instance only follows its node's transform and the camera;
// when none of the instances changed in camera space, the ray scene is kept as well.
//
// Nodes whose pipelines give equal meshes (every vertex, face, map channel, vertex-data channel and selection the
// same, bit for bit, and no specified normals) share one mesh and what the instances derive from it alone:
// a scene of many copies of one box holds one box mesh, not one per node.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/app/RayScene.h"
#include "host/app/RenderLight.h"
#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderGlobalContext.h"

class Atmospheric;
class GeomObject;
class INode;
class IRenderElement;
class Mtl;
struct SampleView;
class Texmap;

// One view of a frame: the picture a camera takes of the frame's instances.
struct RenderView {
  // The device, projection and camera of the view. Its instance and element lists are the frame's.
  RenderGlobalContext context;
  // Nothing nearer or farther than these distances in front of the camera is seen.
  float nearClip = 0.0f;
  float farClip = 1.0e30f;
  // Indices of instances the view does not see (they may still cast shadows).
  std::vector<int> excluded;
  // Planes in the view's camera space: only points p with a px + b py + c pz + d >= 0 for every plane are seen.
  std::vector<Point4> clipPlanes;
  // A view a map renders (a reflection): it sees the instances whose nodes show in reflections, whether the
  // camera sees them or not.
  bool secondary = false;
};

struct FrameSetup {
  TimeValue time = 0;
  int width = 320;
  int height = 240;
  std::string camera;  // the camera node's name; empty: the first camera node of the tree
  Color ambient;       // the scene's ambient light
  Color background;    // what shading sees behind the surfaces where no environment map is given
  Texmap* envMap = nullptr;
  Atmospheric* atmosphere = nullptr;      // applied to what camera rays see; null: none
  bool shadows = true;                    // lights that cast shadows do (the contexts' `shadow`)
  std::vector<IRenderElement*> elements;  // the render elements, in list order
  bool inMtlEditor = false;               // a material-editor preview
  // Every face is seen from both sides, whatever its material says (MTLREQ_2SIDE).
  bool forceTwoSided = false;
  // Asked between the long steps of Build (each node's mesh, its normals, the ray tracer's tree): once it answers
  // true, Build gives up with "the render was aborted". None: Build runs to its end.
  std::function<bool()> checkAbort;
};

class RenderFrame {
 public:
  RenderFrame();
  ~RenderFrame();
  RenderFrame(const RenderFrame&) = delete;
  RenderFrame& operator=(const RenderFrame&) = delete;

  // Evaluates the scene under root for setup. False with the reason (naming the node) when there is no camera,
  // the camera's values cannot make a view, or an object cannot give its mesh; the frame is then empty.
  bool Build(INode* root, const FrameSetup& setup, std::string* error);
  // Empties the frame, the meshes kept for the next frame included.
  void Clear();
  // How many instances of the last Build had their node's mesh evaluated (the others kept the one before).
  int MeshesEvaluated() const { return meshesEvaluated_; }

  // The update pass: Update(time) of every distinct material of the instances (the default material included),
  // of the environment map and of the atmosphere; then the faces whose material is not two-sided for their
  // material id (MTLREQ_2SIDE of Requirements) are made one-sided in the ray scene, unless the setup forces two
  // sides. Call it on the user-interface thread before any view is shaded.
  void UpdateMaterials();

  const FrameSetup& Setup() const { return setup_; }
  TimeValue Time() const { return setup_.time; }
  // The frame's context, which the frame notifications carry, and the camera's view of the frame. The context
  // holds the camera's view parameters (GetViewParams).
  RenderGlobalContext& Context() { return cameraView_.context; }
  const RenderView& CameraView() const { return cameraView_; }

  int NumInstances() const { return static_cast<int>(instancePtrs_.size()); }
  RenderInstance* Instance(int i) const {
    return i >= 0 && i < NumInstances() ? instancePtrs_[static_cast<std::size_t>(i)] : nullptr;
  }
  int NumLights() const { return static_cast<int>(lights_.size()); }
  RenderLight* Light(int i) const {
    return i >= 0 && i < NumLights() ? lights_[static_cast<std::size_t>(i)].get() : nullptr;
  }
  // The material of instances whose node has none: a standard material at its defaults.
  Mtl* DefaultMtl() const { return defaultMtl_; }
  const RayScene& Rays() const { return rays_; }
  // The camera view prepared for shading samples that no camera ray reaches (occluders of shadow rays).
  const SampleView& ShadowView() const { return *shadowView_; }

 private:
  // What a node's pipeline gave: its mesh, the instance made of it, and what decides whether they still hold.
  // A frame holds one per node: what few nodes need is kept apart.
  struct NodeMesh {
    std::shared_ptr<Mesh> mesh;  // shared with the nodes whose meshes are equal
    std::shared_ptr<RenderInstance> inst;
    std::uint64_t version = 0;  // the node's pipeline version the mesh was made under
    Interval valid;             // the times at which the mesh holds
    // Made by world-space modifiers: the mesh holds for this object transform alone. Null for the others.
    std::unique_ptr<Matrix3> worldTM;
  };
  // The per-frame state goes; the kept meshes and the ray scene stay.
  void ClearFrame();
  // What a new instance derives what depends on its mesh alone from: the instance at that index of this frame (>= 0,
  // made before it), the instance of an earlier frame at -2 - the value in the list Build keeps of them, or
  // kDerivesItself.
  static constexpr int kDerivesItself = -1;
  // The node's mesh for this frame: entry's when it still holds (with entry's instance), otherwise evaluated into
  // entry, whose instance is then made later. False with the reason when the node's object cannot give its mesh.
  // sharesWith: as ShareMesh gives it, for a mesh evaluated now.
  bool NodeInstance(INode* node, GeomObject* geom, NodeMesh& entry, int index,
                    std::vector<std::shared_ptr<RenderInstance>>& earlier, int& sharesWith, std::string* error);
  // The mesh a node gave, or an equal one the frame already holds, which it then shares (into entry). Gives where
  // the instance at index (still to be made) derives what depends on the mesh alone from: the instance of the same
  // mesh that did before this one, when one did (an instance of an earlier frame is added to earlier).
  int ShareMesh(std::unique_ptr<Mesh> mesh, NodeMesh& entry, int index,
                std::vector<std::shared_ptr<RenderInstance>>& earlier);
  // The instance's node, material, index and flags for this frame (what it derives comes after).
  void SetUp(RenderInstance& inst, INode* node, int index) const;

  // The meshes the frame holds, by a key of their counts and of a sample of their vertices and faces (MeshKey), with
  // an instance of each that derived from it.
  struct HeldMesh {
    std::weak_ptr<Mesh> mesh;
    std::weak_ptr<RenderInstance> derivedBy;
    int pending = -1;  // during a Build: the index of the instance, still to be made, that derives from it
  };
  std::unordered_multimap<std::uint64_t, HeldMesh> heldMeshes_;

  FrameSetup setup_;
  RenderView cameraView_;
  // By node (in the order of their addresses), one entry after another: a frame may hold very many.
  std::vector<std::pair<INode*, NodeMesh>> nodeMeshes_;
  static bool NodeBefore(const std::pair<INode*, NodeMesh>& entry, const INode* node) {
    return std::less<const INode*>()(entry.first, node);
  }
  int meshesEvaluated_ = 0;
  std::vector<RenderInstance*> instancePtrs_;
  std::vector<RenderInstance*> rayInstances_;  // the instances the ray scene was built of, while it stands
  // The camera-space vertices of the instances the ray scene was built of, one instance after another, where the
  // instances read them (until they derive them again) and the ray scene does.
  std::vector<Point3> rayVerts_;
  std::vector<std::unique_ptr<RenderLight>> lights_;
  std::vector<Mtl*> materials_;  // distinct, in first-use order
  Mtl* defaultMtl_ = nullptr;
  RayScene rays_;
  std::unique_ptr<SampleView> shadowView_;
};
