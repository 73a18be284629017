#pragma once
// The host's scene file. Every object reachable from the roots — along references and node children, parameter
// blocks included — is written once, with its super class and class id, its own chunks (its Save), and its
// reference table as object indices. A parameter block is written with its owner's class and its block id, from
// which the loader finds its descriptor. An object that holds weak references (WeakRefMaker) or indirect references
// (IIndirectReferenceMaker) has them written too, as the indices of targets that are in the file for another
// reason, else as none.
//
// Loading is all or nothing: every object is created through the class directory (loading = true), then each
// loads its chunks, then references, weak and indirect references and node children are restored, with undo and
// the macro recorder suspended.
// Any unknown class, bad index, failed Load or corrupt chunk deletes what was created and reports an error.
// A file whose references and node children reach more than 2048 objects deep is refused before anything is made.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Reference.h"

// Writes the objects reachable from roots. Fails (with a message) when an object's class is not in the directory
// or the sink fails; the sink then keeps what it had. With fileFolder (the folder of the file written), the file
// names parameters hold are written relative to it.
bool SaveSceneFile(const std::vector<ReferenceTarget*>& roots, const ClassDirectory& directory, ByteSink& sink,
                   std::string* error, const std::string& fileFolder = "");

// A scene file in two steps: Read takes the whole file and checks its structure (a short or corrupt file fails
// here, before any object exists); Create makes the objects (it may still fail: an unknown class, an object that
// refuses its data), and on success *roots holds the root objects, which nothing references yet: the caller takes
// them. Create may be called once per Read.
class SceneFileContents {
 public:
  SceneFileContents();
  ~SceneFileContents();
  SceneFileContents(const SceneFileContents&) = delete;
  SceneFileContents& operator=(const SceneFileContents&) = delete;

  bool Read(ByteSource& source, std::string* error);
  // The folder of the file read: Create takes relative file names in it where such a file is there.
  void SetFileFolder(const std::string& folder);
  bool Create(const ClassDirectory& directory, std::vector<ReferenceTarget*>* roots, std::string* error) const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

// Whether bytes (a file's start) begin as a saved scene file does, so that one given where a JSON scene is
// expected can be told apart from a broken JSON file.
bool IsSavedSceneFile(std::string_view start);

// The folder a scene file at path lives in, as SetFileFolder and SaveSceneFile take it ("." for a bare name).
std::string FileFolder(const std::string& path);

// Reads a scene: Read and Create in one.
bool LoadSceneFile(ByteSource& source, const ClassDirectory& directory, std::vector<ReferenceTarget*>* roots,
                   std::string* error);
