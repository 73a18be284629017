#include "host/app/OutputFolder.h"

#include <system_error>

namespace fs = std::filesystem;

bool OutputFolder::Make(const std::string& path, std::string* error) {
  made_.clear();
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot make the output folder " + path + ": " + why;
    RemoveMade();
    return false;
  };
  if (path.empty()) return fail("no folder given");
  // The levels that are missing, deepest first, up to the first that exists.
  std::vector<fs::path> missing;
  std::error_code ec;
  fs::path start = fs::path(path).lexically_normal();
  if (!start.has_filename() && start != start.root_path()) start = start.parent_path();  // "out/" is "out"
  for (fs::path p = start; !p.empty(); p = p.parent_path()) {
    const fs::file_status st = fs::status(p, ec);
    if (fs::exists(st)) {
      if (!fs::is_directory(st)) return fail(p.string() + " is in the way: it is not a folder");
      break;
    }
    // A level below something that is no folder reads as missing; that something is named when it is reached.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return fail(ec.message());
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!fs::create_directory(*it, ec) && ec) return fail(ec.message());
    made_.push_back(*it);
  }
  return true;
}

void OutputFolder::RemoveMade() {
  std::error_code ec;
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (!fs::is_empty(*it, ec) || !fs::remove(*it, ec)) break;
  }
  made_.clear();
}
