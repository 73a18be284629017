#pragma once
// The open scene: the root of the node tree and the scene's other top-level objects (render effects, render
// elements, loose materials), held as references. Opening a file replaces it only when the whole file loads.

#include <string>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/sdk/INode.h"

class ByteSink;
class ByteSource;

class Scene : public ReferenceMaker {
 public:
  explicit Scene(const ClassDirectory& directory);
  ~Scene() override;

  INode* RootNode() { return static_cast<INode*>(refs_[0]); }
  int NumObjects() const { return static_cast<int>(refs_.size()) - 1; }
  ReferenceTarget* GetObject(int i);  // null outside the list
  void AddObject(ReferenceTarget* obj);
  // An empty scene: a new root without children, no other objects.
  void Reset();
  // Makes contents the scene: contents[0] is the root node, the rest its other objects.
  void SetContents(const std::vector<ReferenceTarget*>& contents) { Replace(contents); }

  // Writes the scene between notifications 13 (about to be saved) and 14 (saved). After a save that succeeded the
  // scene is not modified, whatever the handlers of 13 and 14 changed: what they do for the file (and undo
  // afterwards) is part of saving, not a change the user made.
  // With fileFolder (the folder of the file written; the path's form gives it), the file names the scene's
  // parameters hold are written relative to it, and opening or merging the file finds them beside it.
  bool Save(ByteSink& sink, std::string* error, const std::string& fileFolder = "");
  bool Save(const std::string& path, std::string* error);
  // On success the scene holds the file's contents, the undo history is dropped, the scene is not modified and
  // notifications 9 and then 10 are sent; on failure the scene is as it was and *error says why.
  bool Open(ByteSource& source, std::string* error, const std::string& fileFolder = "");
  bool Open(const std::string& path, std::string* error);

  // Whether the scene changed since it was last saved or opened: an undo step was recorded since, or SetModified
  // said so.
  bool IsModified() const;
  void SetModified(bool on);

  int NumRefs() override { return static_cast<int>(refs_.size()); }
  RefTargetHandle GetReference(int i) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  void Replace(const std::vector<ReferenceTarget*>& contents);

  void MarkSaved();

  const ClassDirectory& directory_;
  std::vector<ReferenceTarget*> refs_;
  unsigned int savedPutCount_ = 0;
  bool modified_ = false;
};
