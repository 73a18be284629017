/*
 * Holds the open scene as references. Slot 0 is the root node and each later slot is another
 * top-level object, so the reference system tracks what the scene uses. Replace swaps in new
 * contents, and Save and Open wrap the file format with notifications. A scene counts as modified
 * when the hold's global put count has moved since the last save or open, or when SetModified said
 * so.
 */
#include "host/app/Scene.h"

#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Notify.h"

Scene::Scene(const ClassDirectory& directory) : directory_(directory) { Replace({new INode}); }

Scene::~Scene() { DeleteAllRefs(); }

// Object i lives in reference i + 1, because slot 0 is the root.
ReferenceTarget* Scene::GetObject(int i) { return i >= 0 && i < NumObjects() ? refs_[static_cast<size_t>(i) + 1] : nullptr; }

RefTargetHandle Scene::GetReference(int i) {
  return i >= 0 && i < NumRefs() ? refs_[static_cast<size_t>(i)] : nullptr;
}

void Scene::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < NumRefs()) refs_[static_cast<size_t>(i)] = target;
}

void Scene::AddObject(ReferenceTarget* obj) {
  if (!obj) return;
  refs_.push_back(nullptr);
  // Suspended so that adding the object is not recorded for undo.
  theHold.Suspend();
  ReplaceReference(NumRefs() - 1, obj);
  theHold.Resume();
}

void Scene::Replace(const std::vector<ReferenceTarget*>& contents) {
  // The new contents are referenced before the old ones are let go, so objects shared by both survive.
  std::vector<ReferenceTarget*> old = refs_;
  theHold.Suspend();
  // The old contents move to the tail and are released only after the new ones are referenced.
  // With 2 old and 3 new, refs_ has 5 slots: old in 3 and 4, new set in 0 to 2, then 3 and 4
  // released and dropped.
  refs_.assign(old.size() + contents.size(), nullptr);
  for (size_t i = 0; i < old.size(); ++i) refs_[contents.size() + i] = old[i];
  for (size_t i = 0; i < contents.size(); ++i) ReplaceReference(static_cast<int>(i), contents[i]);
  for (size_t i = contents.size(); i < refs_.size(); ++i) ReplaceReference(static_cast<int>(i), nullptr);
  refs_.resize(contents.size());
  theHold.Resume();
  // A null or non-node first entry is replaced by a fresh root, so RootNode() always yields a node
  // afterwards.
  if (!RootNode() || RootNode()->SuperClassID() != BASENODE_CLASS_ID) {
    ReplaceReference(0, new INode);
  }
  RootNode()->SetName("Scene Root");
}

void Scene::Reset() { Replace({new INode}); }

bool Scene::Save(ByteSink& sink, std::string* error, const std::string& fileFolder) {
  BroadcastNotification(NOTIFY_FILE_PRE_SAVE);
  const bool ok =
      SaveSceneFile(std::vector<ReferenceTarget*>(refs_.begin(), refs_.end()), directory_, sink, error, fileFolder);
  BroadcastNotification(NOTIFY_FILE_POST_SAVE);
  // Marked only after the post-save notification, so changes made by the handlers do not leave the
  // scene modified.
  if (ok) MarkSaved();
  return ok;
}

void Scene::MarkSaved() {
  savedPutCount_ = theHold.GetGlobalPutCount();
  modified_ = false;
}

bool Scene::IsModified() const { return modified_ || theHold.GetGlobalPutCount() != savedPutCount_; }

void Scene::SetModified(bool on) {
  if (on) {
    modified_ = true;
  } else {
    // Clearing the flag records the current put count as the saved one.
    MarkSaved();
  }
}

bool Scene::Save(const std::string& path, std::string* error) {
  FileSink sink(path);
  return Save(sink, error, FileFolder(path));
}

bool Scene::Open(ByteSource& source, std::string* error, const std::string& fileFolder) {
  std::vector<ReferenceTarget*> contents;
  SceneFileContents file;
  file.SetFileFolder(fileFolder);
  if (!file.Read(source, error) || !file.Create(directory_, &contents, error)) return false;
  // On failure the made objects that nothing depends on are deleted. Each is looked up again by
  // handle, so one already freed along with an earlier object is not touched.
  if (contents.empty() || contents[0]->SuperClassID() != BASENODE_CLASS_ID) {
    std::vector<AnimHandle> handles;
    for (ReferenceTarget* t : contents) handles.push_back(t->GetHandle());
    for (AnimHandle h : handles) {
      auto* t = static_cast<ReferenceTarget*>(Animatable::GetAnimByHandle(h));
      if (t && !t->HasDependents()) t->DeleteThis();
    }
    if (error) *error = "the scene file has no root node";
    return false;
  }
  // The undo history is dropped before the old contents go, so no undo step refers to them.
  theHold.Reset();
  Replace(contents);
  MarkSaved();
  BroadcastNotification(NOTIFY_FILE_POST_OPEN);
  BroadcastNotification(NOTIFY_SCENE_OPENED);
  return true;
}

bool Scene::Open(const std::string& path, std::string* error) {
  FileSource source(path);
  if (!source.IsOpen()) {
    if (error) *error = "cannot read " + path + ": " + source.Why();
    return false;
  }
  return Open(source, error, FileFolder(path));
}
