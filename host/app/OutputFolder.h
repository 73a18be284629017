#pragma once
// The folder a render writes into. Make creates it with whatever parents are missing and says why it cannot;
// RemoveMade takes back the levels Make created when nothing was written into them, so a render whose first frame
// fails leaves no empty folder behind.

#include <filesystem>
#include <string>
#include <vector>

class OutputFolder {
 public:
  // False with the reason in *error: a file (or anything else that is no folder) in the way, or what the system
  // says (no permission, a read-only file system, ...); nothing is left made then.
  bool Make(const std::string& path, std::string* error);
  // Removes the levels Make created, deepest first, each only while it is empty.
  void RemoveMade();

 private:
  std::vector<std::filesystem::path> made_;  // outermost first
};
