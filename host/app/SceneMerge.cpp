/*
 * Merges a saved scene file into the open scene. The file is read and checked, its objects are
 * created, and the merged nodes' meshes and map files are read. Each merged node whose name
 * matches a scene node, ignoring case, is then kept, skipped or renamed, or the scene node is
 * deleted, as the options' callback chooses. The merged root's children then move under the scene
 * root. After a successful Read, pre- and post-merge notifications bracket every outcome, and
 * objects left unreferenced are freed by handle.
 */
#include "host/app/SceneMerge.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "host/app/HostCore.h"
#include "host/app/MapFiles.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Notify.h"
#include "host/sdk/Object.h"
#include "host/sdk/Texmap.h"

namespace {

// Searches the tree under root for name, ignoring case, and ignores except and unnamed nodes.
bool NameTaken(INode* root, const std::string& name, INode* except) {
  std::vector<INode*> nodes;
  CollectTree(root, nodes);
  for (INode* n : nodes) {
    if (n != except && n->GetName() && strcasecmp(n->GetName(), name.c_str()) == 0) return true;
  }
  return false;
}

// Frees what a merge does not bring in: objects nothing references any more, found by handle since freeing one
// may free others.
void DropUnused(const std::vector<AnimHandle>& handles) {
  // One pass in list order: a target passed over while something still references it is not
  // revisited, even if its referrer is freed later in the list.
  for (AnimHandle h : handles) {
    auto* t = static_cast<ReferenceTarget*>(Animatable::GetAnimByHandle(h));
    if (t && !t->HasDependents()) t->DeleteMe();
  }
}

// Whether the source starts as a JSON document does: a JSON scene given where a saved scene file belongs.
bool LooksLikeJson(ByteSource& source) {
  char start[256];
  const std::size_t n = source.ReadAt(0, start, sizeof start);
  // Only the first byte is checked before three bytes are skipped. At most 256 bytes are examined,
  // so a document with more leading whitespace than that is not taken for JSON.
  std::size_t i = n >= 3 && static_cast<unsigned char>(start[0]) == 0xEF ? 3 : 0;  // a byte-order mark
  while (i < n && std::isspace(static_cast<unsigned char>(start[i]))) ++i;
  return i < n && start[i] == '{';
}

// Reads the files the merged nodes need (meshes, pictures) now, so that one that cannot be read is an error of the
// merge, which names the merged file, rather than of the render that follows.
bool ReadNodeFiles(INode* mergedRoot, std::string* why) {
  std::vector<INode*> nodes;
  CollectTree(mergedRoot, nodes);
  TargetSet seen;
  for (INode* node : nodes) {
    // The merged root only holds the nodes; its children move into the scene and it does not, so
    // its own files are not read.
    if (node == mergedRoot) continue;
    const std::string label = std::string("node \"") + (node->GetName() ? node->GetName() : "") + "\": ";
    if (auto* geom = dynamic_cast<GeomObject*>(node->FindBaseObject())) {
      Mesh mesh;
      Interval valid = FOREVER;
      std::string reason;
      // The mesh is built at time 0 only to detect a failure; the result is discarded.
      if (!geom->EvalMesh(0, mesh, valid, &reason)) {
        *why = label + reason;
        return false;
      }
    }
    Texmap* failed = nullptr;
    std::string reason;
    if (!LoadMapFilesUnder(node, 0, seen, &failed, &reason)) {
      *why = label + MapLabel(failed) + ": " + reason;
      return false;
    }
  }
  return true;
}

}  // namespace

bool MergeSceneFile(HostCore& core, ByteSource& source, const MergeOptions& options, std::string* error) {
  Scene& scene = core.GetScene();
  SceneFileContents file;
  file.SetFileFolder(options.fileFolder);
  // A failed Read returns before any notification is sent.
  if (!file.Read(source, error)) {
    // LooksLikeJson reads the source again from offset 0.
    if (error && LooksLikeJson(source))
      *error += ": this is a JSON scene; give it as the scene, or save it as a scene file to merge it";
    return false;
  }

  // The merge starts before the file's objects exist: what plug-ins find at 11 is the scene's own.
  if (options.noQuestions) BroadcastNotification(NOTIFY_MERGE_NO_QUESTIONS);
  BroadcastNotification(NOTIFY_FILE_PRE_MERGE);
  std::vector<ReferenceTarget*> contents;
  auto endEmpty = [&](const std::string& why) {
    if (error) *error = why;
    BroadcastNotification(NOTIFY_FILE_POST_MERGE);
    return false;
  };
  std::string why;
  // A failed Create has already deleted what it made, so there is nothing to drop here.
  if (!file.Create(core.Directory(), &contents, &why)) return endEmpty(why);
  std::vector<AnimHandle> loaded;
  for (ReferenceTarget* t : contents) loaded.push_back(t->GetHandle());
  // The first root must be a node; the other created objects are freed when unreferenced, here or
  // after a successful merge.
  if (contents.empty() || contents[0]->SuperClassID() != BASENODE_CLASS_ID) {
    DropUnused(loaded);
    return endEmpty("the scene file has no root node");
  }
  auto* mergedRoot = static_cast<INode*>(contents[0]);
  if (!ReadNodeFiles(mergedRoot, &why)) {
    DropUnused(loaded);
    return endEmpty(why);
  }

  INode* root = scene.RootNode();
  std::vector<INode*> merged;
  CollectTree(mergedRoot, merged);
  std::vector<AnimHandle> mergedHandles;
  for (INode* n : merged) mergedHandles.push_back(n->GetHandle());
  // Iterates handles because kSkip deletes a node together with the nodes under it. A node whose
  // handle no longer resolves is passed by.
  for (AnimHandle h : mergedHandles) {
    auto* node = static_cast<INode*>(Animatable::GetAnimByHandle(h));
    if (!node || !node->GetName()) continue;  // skipped with a node above it
    // Collected again for each merged node, because a kReplace on an earlier node may have deleted
    // scene nodes. Only the first match counts.
    std::vector<INode*> sceneNodes;
    CollectTree(root, sceneNodes);
    INode* existing = nullptr;
    for (INode* n : sceneNodes) {
      if (n->GetName() && strcasecmp(n->GetName(), node->GetName()) == 0) {
        existing = n;
        break;
      }
    }
    if (!existing) continue;
    // Without a callback, a clash keeps both nodes under the same name.
    switch (options.onClash ? options.onClash(node, existing) : MergeClash::kKeepBoth) {
      case MergeClash::kKeepBoth:
        break;
      case MergeClash::kSkip:
        if (INode* parent = node->GetParentNode()) parent->DetachChild(node);
        node->DeleteMe();
        break;
      case MergeClash::kReplace:
        // The scene node is deleted now; the merged node joins under the same name when the
        // children are attached.
        core.DeleteNode(existing, FALSE);
        break;
      case MergeClash::kRename: {
        const std::string base = node->GetName();
        // Tries base001, base002 and so on up to base99999, taking the first name free in both the
        // scene and the merged tree, the node itself excepted. If every one is taken, the name
        // stays.
        for (int k = 1; k < 100000; ++k) {
          char suffix[16];
          std::snprintf(suffix, sizeof suffix, "%03d", k);
          if (!NameTaken(root, base + suffix, nullptr) && !NameTaken(mergedRoot, base + suffix, node)) {
            node->SetName((base + suffix).c_str());
            break;
          }
        }
        break;
      }
    }
  }

  // Undo is suspended while children move, so attaching them is not recorded as undoable steps.
  theHold.Suspend();
  while (mergedRoot->NumberOfChildren() > 0) root->AttachChild(mergedRoot->GetChildNode(0));
  theHold.Resume();
  // Frees whatever the attach left unreferenced, such as the emptied merged root if nothing refers
  // to it.
  DropUnused(loaded);
  scene.SetModified(true);
  BroadcastNotification(NOTIFY_FILE_POST_MERGE);
  return true;
}

bool MergeSceneFile(HostCore& core, const std::string& path, const MergeOptions& options, std::string* error) {
  FileSource source(path);
  if (!source.IsOpen()) {
    if (error) *error = "cannot read " + path + ": " + source.Why();
    return false;
  }
  // A copy, so the caller's options stay untouched; the file's folder lets Create resolve relative
  // file names.
  MergeOptions withFolder = options;
  withFolder.fileFolder = FileFolder(path);
  return MergeSceneFile(core, source, withFolder, error);
}
