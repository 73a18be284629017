#pragma once
// Merging a saved scene file into the open scene. The file is read whole and checked first; a file that cannot be
// read changes nothing and sends nothing. Then:
//  1. notification 101 (NOTIFY_MERGE_NO_QUESTIONS) when no one will answer questions (options.noQuestions);
//  2. notification 11 (NOTIFY_FILE_PRE_MERGE), the scene still as it was; only then are the file's objects made
//     and the files their nodes read (meshes, pictures) are read, so that a file that cannot be read is an error of
//     the merge (a file whose objects cannot be made, or whose nodes' files cannot be read, merges nothing, and
//     notification 12 ends the merge all the same);
//  3. each merged node, in the file's tree order, whose name a node of the scene already has (names compared
//     without regard to case, as the host finds nodes by name) goes to options.onClash, which decides: keep both,
//     skip the merged node (with the nodes below it), replace the scene's node (deleted through the core's
//     DeleteNode, so notification 68 goes out for it), or rename the merged node (its name followed by the
//     first free three-digit number);
//  4. the merged top-level nodes become children of the scene's root, after its own, with what they reference
//     (materials, modifiers); the file's other top-level objects (render effects, render elements) are not merged;
//  5. notification 12 (NOTIFY_FILE_POST_MERGE), the merged nodes in the scene.
// The merge changes the scene's undo history only through what handlers record; the scene becomes modified.

#include <functional>
#include <string>

class ByteSource;
class HostCore;
class INode;

enum class MergeClash { kKeepBoth, kSkip, kReplace, kRename };

struct MergeOptions {
  bool noQuestions = false;
  // The folder of the file merged: relative file names in it are looked for there first (the path overload sets it).
  std::string fileFolder;
  // Called with the merged node and the scene's node of the same name; null: keep both.
  std::function<MergeClash(INode* merged, INode* existing)> onClash;
};

bool MergeSceneFile(HostCore& core, ByteSource& source, const MergeOptions& options, std::string* error);
bool MergeSceneFile(HostCore& core, const std::string& path, const MergeOptions& options, std::string* error);
