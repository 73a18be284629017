// The normal copy modifier on nodes of the host's scene: the copy for each pairing of triangle and polygon meshes,
// the copy states, the blends, the map channel, sources that are refused, changes of the source, and the modifier's
// block, clone and scene-file chunk.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/app/SceneDescription.h"
#include "host/sdk/ChunkIO.h"
#include "tests/core/TestEnvironment.h"
#include "tests/modifiers/NormcpyFixture.h"

namespace normcpytest {
namespace {

class Kvo3NormcpyModTest : public NormcpyFixture {};

TEST_F(Kvo3NormcpyModTest, TheBlockHasEveryParameterWithItsDefault) {
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kTri));
  M* mod = AddCopy(hull, nullptr);
  IParamBlock2* pb = Block(mod);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pb->GetINode(M::kNode), nullptr);
  EXPECT_EQ(pb->GetInt(M::kGeomEnable), 1);
  EXPECT_EQ(pb->GetFloat(M::kGeomBlend), 100.0f);
  EXPECT_EQ(pb->GetInt(M::kMapchEnable), 0);
  EXPECT_EQ(pb->GetFloat(M::kMapchBlend), 100.0f);
  EXPECT_EQ(pb->GetInt(M::kMapchChannel), 99);
  EXPECT_EQ(pb->GetInt(M::kDispGeomEnable), 0);
  EXPECT_EQ(pb->GetInt(M::kDispMapchEnable), 0);
  EXPECT_EQ(pb->GetFloat(M::kDispLength), 10.0f);
  const char* names[] = {"node",         "geomEnable",     "geomBlend",       "mapchEnable", "mapchBlend",
                         "mapchChannel", "dispGeomEnable", "dispMapchEnable", "dispLength"};
  // The loop indexes both the block and names by the same integer, so it assumes the parameter ids
  // are exactly 0 to 8 in this order; adding a parameter means changing the bound and the array
  // together.
  for (int id = 0; id < 9; ++id) EXPECT_STREQ(pb->GetDesc()->GetParamDef(id)->intName.data(), names[id]);
  // The geometry blend must be animatable and the display length must not; the keyed-blend test
  // below sets keys on kGeomBlend and relies on this.
  EXPECT_EQ(pb->GetDesc()->GetParamDef(M::kGeomBlend)->flags & P_ANIMATABLE, P_ANIMATABLE);
  EXPECT_EQ(pb->GetDesc()->GetParamDef(M::kDispLength)->flags & P_ANIMATABLE, 0u);

  CStr name;
  mod->GetClassName(name);
  EXPECT_EQ(std::string(name.data()), "Korvo 3 Normal Copy");
  // The expected values of ChannelsUsed and ChannelsChanged are equal, so the modifier is checked
  // to change every channel it reads.
  EXPECT_EQ(mod->ChannelsUsed(), 7u);
  EXPECT_EQ(mod->ChannelsChanged(), 7u);
  EXPECT_EQ(mod->InputType(), mapObjectClassID);
  EXPECT_EQ(mod->SubAnim(0), pb);
}

// Each of the four kind pairings builds its own Ball and Hull and resets the scene at the end of
// the pass, so the next pass starts from an empty scene with the same node names.
TEST_F(Kvo3NormcpyModTest, CopiesTheSourceNormalsForEveryPairOfMeshKinds) {
  const std::vector<Point3> sphereNormals = BuiltNormals(SphereMesh());
  for (Kind targetKind : {Kind::kTri, Kind::kPoly}) {
    for (Kind sourceKind : {Kind::kTri, Kind::kPoly}) {
      SCOPED_TRACE(std::string(targetKind == Kind::kTri ? "triangle" : "polygon") + " target, " +
                   (sourceKind == Kind::kTri ? "triangle" : "polygon") + " source");
      INode* ball = AddNode("Ball", MakeObject(SphereMesh(), sourceKind));
      INode* hull = AddNode("Hull", MakeObject(HullMesh(), targetKind));
      M* mod = AddCopy(hull, ball);
      EXPECT_EQ(CopyState(hull, mod), kNormcpyCopied);
      Object* result = Result(hull);
      EXPECT_TRUE(SameNormals(CornerNormals(result), sphereNormals));
      // Only a triangle result is checked for the specified-normal flags and for the normals built
      // per corner; a polygon result is checked through its corner normals alone.
      if (auto* tri = dynamic_cast<TriObject*>(result)) {
        const MeshNormalSpec* spec = tri->GetMesh().GetSpecifiedNormals();
        EXPECT_TRUE(spec->GetFlag(MESH_NORMAL_MODIFIER_SUPPORT));
        // These are spot checks of one face corner and one normal index, not of every one.
        EXPECT_TRUE(spec->GetSpecified(5, 1) && spec->GetNormalExplicit(7));
        // What the renderer reads per corner.
        EXPECT_TRUE(SameNormals(BuiltNormals(tri->GetMesh()), sphereNormals));
      }
      Core().GetScene().Reset();
    }
  }
}

TEST_F(Kvo3NormcpyModTest, TheCopyStateSaysWhetherTheStructuresMatch) {
  // One flat face adds one normal (its own) and keeps every smooth one.
  auto oneNormalMore = [] {
    Mesh m = SphereMesh();
    m.faces()[20].smGroup = 0;
    return m;
  };
  // Same faces and normals in reversed order must give kNormcpyNoMatch, so a match depends on face
  // order and not only on counts.
  auto reordered = [] {
    Mesh m = SphereMesh();
    std::reverse(m.faces().begin(), m.faces().end());
    return m;
  };
  // Appends a copy of face 0, giving one face and three corners more; the table below expects this
  // to copy as a source but fail as a target.
  auto extraFace = [] {
    Mesh m = SphereMesh();
    const Face first = m.getFace(0);
    m.setNumFaces(m.getNumFaces() + 1);
    m.setFace(m.getNumFaces() - 1, first);
    return m;
  };
  struct Case {
    const char* name;
    std::function<Mesh()> source;  // none: no source node
    std::function<Mesh()> target;
    int state;
  } cases[] = {
      {"no source node", nullptr, [] { return HullMesh(); }, kNormcpyNoSourceNode},
      {"the same structure", [] { return SphereMesh(); }, [] { return HullMesh(); }, kNormcpyCopied},
      {"a source with one normal more", oneNormalMore, [] { return HullMesh(); }, kNormcpyNoMatch},
      {"the same faces in another order", reordered, [] { return HullMesh(); }, kNormcpyNoMatch},
      {"a source with more corners", extraFace, [] { return HullMesh(); }, kNormcpyCopied},
      {"a target with more corners", [] { return SphereMesh(); }, extraFace, kNormcpyNoMatch},
      {"a source without faces", [] { return Mesh(); }, [] { return HullMesh(); }, kNormcpyNoMatch},
      {"a sphere of other segments", [] { return SphereMesh(16); }, [] { return HullMesh(); }, kNormcpyNoMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty source function gives no Ball at all, so AddCopy gets a null source node.
    INode* ball = c.source ? AddNode("Ball", MakeObject(c.source(), Kind::kTri)) : nullptr;
    // The target mesh is kept so a failed copy can be compared with the target's own built
    // normals.
    const Mesh target = c.target();
    INode* hull = AddNode("Hull", MakeObject(target, Kind::kTri));
    M* mod = AddCopy(hull, ball);
    EXPECT_EQ(CopyState(hull, mod), c.state);
    if (c.state != kNormcpyCopied) {
      EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), BuiltNormals(target))) << "a failed copy copies nothing";
    }
    Core().GetScene().Reset();
  }
}

TEST_F(Kvo3NormcpyModTest, RefusesItsOwnNodeAndForgetsADeletedSource) {
  INode* ball = AddNode("Ball", MakeObject(SphereMesh(), Kind::kTri));
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kPoly));
  M* mod = AddCopy(hull, nullptr);
  EXPECT_FALSE(Block(mod)->SetValue(M::kNode, 0, hull)) << "its own node would evaluate itself";
  // The refused SetValue leaves the node parameter empty rather than half set.
  EXPECT_EQ(Block(mod)->GetINode(M::kNode), nullptr);
  EXPECT_EQ(CopyState(hull, mod), kNormcpyNoSourceNode);

  // Nor can it be put on the node it copies from.
  auto* second = static_cast<M*>(static_cast<ReferenceTarget*>(theKvo3NormcpyModDesc->Create(FALSE)));
  // The second modifier is made outside any node and pointed at Ball; AddModifier on Ball must
  // then refuse it.
  ASSERT_TRUE(Block(second)->SetValue(M::kNode, 0, ball));
  EXPECT_FALSE(Core().AddModifier(*ball, *second));
  // AddModifier refused it and the shown code puts it on no node, so it is deleted by hand.
  second->DeleteThis();

  ASSERT_TRUE(Block(mod)->SetValue(M::kNode, 0, ball));
  EXPECT_EQ(CopyState(hull, mod), kNormcpyCopied);
  // Deleting the source node clears the node parameter, and the copy state falls back to
  // kNormcpyNoSourceNode.
  Core().DeleteNode(ball);
  EXPECT_EQ(Block(mod)->GetINode(M::kNode), nullptr);
  EXPECT_EQ(CopyState(hull, mod), kNormcpyNoSourceNode) << "the node's result was evaluated again";
  EXPECT_FALSE(SameNormals(CornerNormals(Result(hull)), BuiltNormals(SphereMesh())));

  // A scene that names the node itself is refused with the place it names.
  std::string error;
  RenderSettings settings;
  // The description names the modifier's own node as its source; loading must fail and the error
  // text must contain that node's name.
  EXPECT_FALSE(LoadSceneDescriptionText(R"({"nodes": [{"name": "Self", "object": {"class": "Sphere"},
      "modifiers": [{"class": "Korvo3_NormalCopyModifier", "params": {"node": "Self"}}]}]})",
                                        "self.json", "", TestClassDirectory(), Core().GetScene(), settings, &error));
  EXPECT_NE(error.find("Self"), std::string::npos) << error;
}

TEST_F(Kvo3NormcpyModTest, BlendsMixTheTargetsOwnNormalsWithTheSources) {
  const std::vector<Point3> own = BuiltNormals(HullMesh());
  const std::vector<Point3> source = BuiltNormals(SphereMesh());
  INode* ball = AddNode("Ball", MakeObject(SphereMesh(), Kind::kTri));
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kTri));
  M* mod = AddCopy(hull, ball);

  ASSERT_TRUE(Block(mod)->SetValue(M::kGeomBlend, 0, 50.0f));
  std::vector<Point3> halfway;
  // The expected half blend is the sum of own and source made unit length; for example own (1,0,0)
  // and source (0,1,0) give about (0.707,0.707,0).
  for (size_t i = 0; i < own.size(); ++i) halfway.push_back(Normalize(own[i] + source[i]));
  EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), halfway));

  ASSERT_TRUE(Block(mod)->SetValue(M::kGeomBlend, 0, 0.0f));
  EXPECT_EQ(CopyState(hull, mod), kNormcpyCopied);
  EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), own)) << "blend 0 keeps the object's own normals";
  // The hull is built as a triangle mesh, so the result is cast to TriObject; the flags are read
  // from its specified normals.
  const MeshNormalSpec* spec = dynamic_cast<TriObject*>(Result(hull))->GetMesh().GetSpecifiedNormals();
  EXPECT_TRUE(spec->GetSpecified(0, 0) && spec->GetNormalExplicit(0)) << "but marks them specified and explicit";
}

// The vectors of the map channel, per face corner in flat order.
std::vector<Point3> ChannelVectors(Object* obj, int channel) {
  std::vector<Point3> v;
  // Triangle meshes give three map vertices per map face, in the face's t order, so index i is
  // face i/3, corner i%3.
  if (auto* tri = dynamic_cast<TriObject*>(obj)) {
    const Mesh& m = tri->GetMesh();
    for (int f = 0; f < m.getNumMapFaces(channel); ++f)
      for (int k = 0; k < 3; ++k) v.push_back(m.getMapVert(channel, static_cast<int>(m.getMapFace(channel, f).t[k])));
  } else if (auto* poly = dynamic_cast<PolyObject*>(obj)) {
    // The channel may be absent on a polygon mesh; the null check in the loop then leaves the list
    // empty.
    MNMap* map = poly->GetMesh().M(channel);
    for (int f = 0; map && f < map->numf(); ++f)
      for (int id : map->F(f)->tv) v.push_back(*map->V(id));
  }
  // An object of neither kind or a missing channel gives an empty list, so comparisons with a full
  // list fail instead of reading bad memory.
  return v;
}

TEST_F(Kvo3NormcpyModTest, TheMapChannelHoldsTheSourceNormals) {
  const std::vector<Point3> own = BuiltNormals(HullMesh());
  const std::vector<Point3> source = BuiltNormals(SphereMesh());
  std::vector<Point3> halfway, lerp;
  // The geometry blend is expected to be made unit length, the channel blend not; own (1,0,0) and
  // source (0,1,0) give (0.707,0.707,0) and (0.5,0.5,0) respectively.
  for (size_t i = 0; i < own.size(); ++i) {
    halfway.push_back(Normalize(own[i] + source[i]));
    lerp.push_back((own[i] + source[i]) * 0.5f);
  }
  for (Kind kind : {Kind::kTri, Kind::kPoly}) {
    SCOPED_TRACE(kind == Kind::kTri ? "triangle target" : "polygon target");
    // The source is always a triangle mesh; only the target's kind varies between passes.
    INode* ball = AddNode("Ball", MakeObject(SphereMesh(), Kind::kTri));
    INode* hull = AddNode("Hull", MakeObject(HullMesh(), kind));
    M* mod = AddCopy(hull, ball);
    IParamBlock2* pb = Block(mod);

    // Only the channel: it holds the source normals, the object keeps its own (now specified and explicit).
    pb->SetValue(M::kMapchEnable, 0, 1);
    pb->SetValue(M::kGeomEnable, 0, 0);
    EXPECT_EQ(CopyState(hull, mod), kNormcpyCopied);
    EXPECT_TRUE(SameNormals(ChannelVectors(Result(hull), 99), source));
    EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), own));

    // Half way in the channel is the plain mean (not made unit length); another channel works the same.
    pb->SetValue(M::kMapchBlend, 0, 50.0f);
    // Moving the channel from the default 99 to 3 must move the output to channel 3.
    pb->SetValue(M::kMapchChannel, 0, 3);
    EXPECT_TRUE(SameNormals(ChannelVectors(Result(hull), 3), lerp));

    // Both: the channel first, then the geometry, each with its own blend.
    pb->SetValue(M::kMapchBlend, 0, 100.0f);
    pb->SetValue(M::kGeomEnable, 0, 1);
    pb->SetValue(M::kGeomBlend, 0, 50.0f);
    // The channel at 100 holds the source again while the geometry at 50 gives the halfway
    // normals, so the two blends act apart.
    EXPECT_TRUE(SameNormals(ChannelVectors(Result(hull), 3), source));
    EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), halfway));
    Core().GetScene().Reset();
  }
}

TEST_F(Kvo3NormcpyModTest, FollowsChangesOfTheSource) {
  INode* ball = AddNode("Ball", MakeObject(SphereMesh(), Kind::kTri));
  INode* other = AddNode("Other", MakeObject(HullMesh(), Kind::kTri));
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kTri));
  M* mod = AddCopy(hull, ball);
  EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), BuiltNormals(SphereMesh())));

  // The source's geometry changes: a sphere squashed flat.
  auto* base = dynamic_cast<TriObject*>(ball->GetObjectRef());
  // The sphere's vertices are squashed in place, with z scaled by 0.25, and the change message is
  // sent by hand; the hull must then show the squashed sphere's normals.
  for (int i = 0; i < base->mesh.getNumVerts(); ++i) {
    const Point3 p = base->mesh.getVert(i);
    base->mesh.setVert(i, Point3(p.x, p.y, p.z * 0.25f));
  }
  base->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), BuiltNormals(base->mesh)));

  // Another source; then a source whose structure no longer fits.
  ASSERT_TRUE(Block(mod)->SetValue(M::kNode, 0, other));
  EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), BuiltNormals(HullMesh())));
  // Ball's mesh is replaced by a 16-segment sphere; pointing the node back at Ball then finds the
  // structures no longer match.
  base->mesh = SphereMesh(16);
  Block(mod)->SetValue(M::kNode, 0, ball);
  EXPECT_EQ(CopyState(hull, mod), kNormcpyNoMatch);
}

TEST_F(Kvo3NormcpyModTest, APrimitiveIsConvertedAndTheResultHoldsAsLongAsTheSource) {
  // Two host spheres: the target is twisted first, so its own normals differ from the source's.
  std::string error;
  RenderSettings settings;
  // Hull is twisted before the copy, so a working copy is told apart from the hull's own sphere
  // normals.
  ASSERT_TRUE(LoadSceneDescriptionText(R"({"nodes": [
      {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 30, "segments": 12}}},
      {"name": "Hull", "object": {"class": "Sphere", "params": {"radius": 30, "segments": 12}},
       "modifiers": [{"class": "Twist", "params": {"angle": 40}},
                     {"class": "Korvo3_NormalCopyModifier", "params": {"node": "Ball", "geomBlend": 100}}]}]})",
                                       "prim.json", "", TestClassDirectory(), Core().GetScene(), settings, &error))
      << error;
  INode* hull = Core().GetINodeByName("Hull");
  M* mod = nullptr;
  // Every stack of the hull is searched; if more than one M were found, the last would be kept.
  for (IDerivedObject* s : NodeStacks(hull))
    for (int i = 0; i < s->NumModifiers(); ++i)
      if (auto* m = dynamic_cast<M*>(s->GetModifier(i))) mod = m;
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(CopyState(hull, mod), kNormcpyCopied);
  Mesh sphere;
  // The same radius 30, 12-segment sphere is built directly to give the expected normals, compared
  // within 1e-4.
  BuildSphereMesh(sphere, 30.0f, 12);
  EXPECT_TRUE(SameNormals(CornerNormals(Result(hull)), BuiltNormals(sphere), 1e-4f));
  Object* result = Result(hull);
  EXPECT_FALSE(result->IsObjectLocked() && result == hull->FindBaseObject()) << "the primitive itself is untouched";
  EXPECT_TRUE(result->ChannelValidity(0, GEOM_CHAN_NUM).InInterval(0));

  // Keyed blend: the result holds only where the parameters do.
  Block(mod)->SetKey(M::kGeomBlend, 0, 0.0f);
  Block(mod)->SetKey(M::kGeomBlend, 10 * GetTicksPerFrame(), 100.0f);
  EXPECT_EQ(mod->LocalValidity(5 * GetTicksPerFrame()), Interval(5 * GetTicksPerFrame(), 5 * GetTicksPerFrame()));
  // With the geometry output off, its keyed blend no longer narrows the validity.
  Block(mod)->SetValue(M::kGeomEnable, 0, 0);
  EXPECT_TRUE(mod->LocalValidity(5 * GetTicksPerFrame()).IsInfinite()) << "a switched-off output's blend is not read";
  // With no source node the validity is infinite even with geometry on again, so no parameter is
  // read.
  Block(mod)->SetValue(M::kNode, 0, static_cast<INode*>(nullptr));
  Block(mod)->SetValue(M::kGeomEnable, 0, 1);
  EXPECT_TRUE(mod->LocalValidity(5 * GetTicksPerFrame()).IsInfinite()) << "without a source, nothing else is read";
}

TEST_F(Kvo3NormcpyModTest, CloneSaveAndLoadKeepTheSettingsAndTheSource) {
  INode* ball = AddNode("Ball", MakeObject(SphereMesh(), Kind::kTri));
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kTri));
  M* mod = AddCopy(hull, ball);
  Block(mod)->SetValue(M::kMapchChannel, 0, 7);
  // The modifier is switched off before cloning and saving; only the save is checked for keeping
  // this.
  mod->DisableMod();

  DefaultRemapDir remap;
  auto* copy = dynamic_cast<M*>(mod->Clone(remap));
  ASSERT_NE(copy, nullptr);
  // The clone has its own block but its node parameter still points at Ball.
  EXPECT_NE(Block(copy), Block(mod));
  EXPECT_EQ(Block(copy)->GetINode(M::kNode), ball) << "the copy copies from the same node";
  EXPECT_EQ(Block(copy)->GetInt(M::kMapchChannel), 7);
  // The clone is put on a fresh hull to show it copies there too.
  INode* twin = AddNode("Twin", MakeObject(HullMesh(), Kind::kTri));
  ASSERT_TRUE(Core().AddModifier(*twin, *copy));
  EXPECT_EQ(CopyState(twin, copy), kNormcpyCopied);

  // The chunk holds the modifier's base data: switched off stays switched off.
  ChunkWriter w;
  ASSERT_EQ(mod->Save(&w), IO_OK);
  ASSERT_TRUE(w.Complete());
  {
    // The first read opens only the top chunk, to check its id is the modifier base chunk.
    MemorySource source(w.Bytes());
    ChunkReader r(source);
    ASSERT_EQ(r.OpenChunk(), IO_OK);
    EXPECT_EQ(r.CurChunkID(), M::kModifierBaseChunk);
  }
  auto* loaded = static_cast<M*>(static_cast<ReferenceTarget*>(theKvo3NormcpyModDesc->Create(TRUE)));
  {
    // A second reader over the same bytes feeds the load, so the id check above does not advance
    // it.
    MemorySource source(w.Bytes());
    ChunkReader r(source);
    EXPECT_EQ(loaded->Load(&r), IO_OK);
  }
  EXPECT_FALSE(loaded->IsEnabled());

  // A cut chunk fails the load and changes nothing.
  std::vector<std::uint8_t> cut(w.Bytes().begin(), w.Bytes().end() - 1);
  auto* fresh = static_cast<M*>(static_cast<ReferenceTarget*>(theKvo3NormcpyModDesc->Create(TRUE)));
  {
    MemorySource source(cut);
    ChunkReader r(source);
    // The cut chunk must fail with IO_ERROR and leave the fresh modifier enabled.
    EXPECT_EQ(fresh->Load(&r), IO_ERROR);
  }
  EXPECT_TRUE(fresh->IsEnabled());
  // Neither modifier was put on a node here, so both are deleted by hand.
  loaded->DeleteThis();
  fresh->DeleteThis();
}

TEST_F(Kvo3NormcpyModTest, ASavedSceneOpensWithTheCopyInPlace) {
  std::string error;
  RenderSettings settings;
  // The description switches the modifier off, turns on the map channel and sets channel 5, so
  // each survives the round trip below.
  ASSERT_TRUE(LoadSceneDescriptionText(R"({"nodes": [
      {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 30, "segments": 12}}},
      {"name": "Hull", "object": {"class": "Sphere", "params": {"radius": 20, "segments": 12}},
       "modifiers": [{"class": "Korvo3_NormalCopyModifier",
                      "params": {"node": "Ball", "mapchEnable": true, "mapchChannel": 5}, "enabled": false}]}]})",
                                       "saved.json", "", TestClassDirectory(), Core().GetScene(), settings, &error))
      << error;
  MemorySink sink;
  // The scene is saved to memory and opened again from the same bytes; the hull and its modifier
  // are then found again by name and by search.
  ASSERT_TRUE(Core().GetScene().Save(sink, &error)) << error;
  MemorySource source(sink.Bytes());
  ASSERT_TRUE(Core().GetScene().Open(source, &error)) << error;
  INode* hull = Core().GetINodeByName("Hull");
  ASSERT_NE(hull, nullptr);
  M* mod = nullptr;
  for (IDerivedObject* s : NodeStacks(hull))
    for (int i = 0; i < s->NumModifiers(); ++i)
      if (auto* m = dynamic_cast<M*>(s->GetModifier(i))) mod = m;
  ASSERT_NE(mod, nullptr);
  EXPECT_FALSE(mod->IsEnabled());
  EXPECT_EQ(Block(mod)->GetINode(M::kNode), Core().GetINodeByName("Ball"));
  // The modifier loads switched off, so it is enabled before the copy state and channel are read.
  mod->EnableMod();
  EXPECT_EQ(CopyState(hull, mod), kNormcpyCopied);
  // Channel 5 must hold one vector per face corner of the result.
  EXPECT_EQ(ChannelVectors(Result(hull), 5).size(), CornerNormals(Result(hull)).size());
}

}  // namespace
}  // namespace normcpytest
