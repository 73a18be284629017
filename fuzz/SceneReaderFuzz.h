#pragma once
// Feeds arbitrary text to the JSON scene reader. Besides crashes and sanitizer reports it checks the reader's
// promises: a scene it refuses says why and leaves the open scene as it was; a scene it accepts is saved as a
// scene file that opens again with as many objects.

#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "host/app/ClassDirectory.h"
#include "host/app/Scene.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/HostLog.h"

// File names in the text are taken in baseDir.
inline int FuzzSceneReader(const ClassDirectory& directory, const std::string& baseDir, const std::uint8_t* data,
                           std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The reader warns in the host's log (values out of range): one input's warnings at a time, so that a long run
  // does not grow it without end.
  GetHostLog().Clear();
  Scene scene(directory);
  auto* kept = new INode;
  kept->SetName("kept");
  scene.RootNode()->AttachChild(kept);
  RenderSettings settings;
  std::string error;
  if (!LoadSceneDescriptionText(text, "fuzz.json", baseDir, directory, scene, settings, &error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(scene.RootNode()->NumberOfChildren() == 1 && scene.RootNode()->GetChildNode(0) == kept);
    return 0;
  }
  MemorySink sink;
  FUZZ_CHECK(scene.Save(sink, &error));
  MemorySource source(sink.Bytes());
  Scene again(directory);
  FUZZ_CHECK(again.Open(source, &error));
  FUZZ_CHECK(again.NumObjects() == scene.NumObjects());
  return 0;
}
