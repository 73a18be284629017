#pragma once
// Feeds arbitrary bytes to the reader of saved scene files, as `render --merge` merges them into the open scene and
// as Open opens them. Besides crashes, sanitizer reports and time it checks the reader's promises: a file it refuses
// says why and leaves the open scene as it was; a file it opens is saved again as a file that opens with as many
// objects; a merge that fails adds no node.
//
// Input: one byte of knobs (bit 0: opened rather than merged; bits 1-2: how a merge answers a name clash), then the
// file.

#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "host/app/HostCore.h"
#include "host/app/SceneMerge.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/INode.h"

inline int FuzzSceneFile(HostCore& core, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t knobs = data[0];
  MemorySource source(data + 1, size - 1);
  Scene& scene = core.GetScene();
  scene.Reset();
  auto* kept = new INode;
  kept->SetName("kept");
  scene.RootNode()->AttachChild(kept);
  std::string error;
  if (knobs & 1) {
    if (!scene.Open(source, &error)) {
      FUZZ_CHECK(!error.empty());
      FUZZ_CHECK(scene.RootNode()->NumberOfChildren() == 1 && scene.RootNode()->GetChildNode(0) == kept);
      scene.Reset();
      return 0;
    }
    MemorySink sink;
    FUZZ_CHECK(scene.Save(sink, &error));
    MemorySource saved(sink.Bytes());
    Scene again(core.Directory());
    FUZZ_CHECK(again.Open(saved, &error));
    FUZZ_CHECK(again.NumObjects() == scene.NumObjects());
    scene.Reset();
    return 0;
  }
  MergeOptions options;
  options.noQuestions = true;
  const MergeClash clash = static_cast<MergeClash>((knobs >> 1) & 3);
  options.onClash = [clash](INode*, INode*) { return clash; };
  if (!MergeSceneFile(core, source, options, &error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(scene.RootNode()->NumberOfChildren() == 1 && scene.RootNode()->GetChildNode(0) == kept);
  }
  scene.Reset();
  return 0;
}
