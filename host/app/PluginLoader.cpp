/*
 * Loads plug-in modules through dlopen, checks their SDK version, initializes them and records the
 * classes they register in the shared class directory. Load binds each module's six entry points,
 * then registers the module, attaches it and initializes it; any failing step undoes only what
 * earlier steps did, in reverse. Loaded modules are kept in load order, and UnloadAll takes them
 * out from the back. LoadFolder feeds Load with the folder's "*.dlt" files in sorted order.
 */
#include "host/app/PluginLoader.h"

#include "host/app/ConsoleText.h"
#include "host/sdk/Version.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

struct EntryPoints {
  DllMainProc dllMain = nullptr;
  ULONG (*libVersion)() = nullptr;
  int (*libInitialize)() = nullptr;
  int (*libNumberClasses)() = nullptr;
  ClassDesc* (*libClassDesc)(int) = nullptr;
  const char* (*libDescription)() = nullptr;
};

// dlsym on a library handle also searches the libraries it depends on; what a module exports must be its own, or
// a module without a resource table would get the table of a library it links.
void* OwnSymbol(void* library, const char* name) {
  void* sym = dlsym(library, name);
  if (!sym) return nullptr;
  link_map* map = nullptr;
  Dl_info info;
  // Any failed lookup gives null, which callers treat as a missing export; the symbol counts only
  // when the file holding it is the one behind this handle.
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(sym, &info) || !info.dli_fname) return nullptr;
  return std::strcmp(info.dli_fname, map->l_name) == 0 ? sym : nullptr;
}

template <typename Fn>
bool Bind(void* library, const char* name, Fn& fn) {
  // Converts the untyped symbol address to the entry point's function-pointer type.
  fn = reinterpret_cast<Fn>(OwnSymbol(library, name));
  return fn != nullptr;
}

// The name of the first entry point the module does not export, or null when it has all six.
const char* BindEntryPoints(void* library, EntryPoints& ep) {
  if (!Bind(library, "DllMain", ep.dllMain)) return "DllMain";
  if (!Bind(library, "LibVersion", ep.libVersion)) return "LibVersion";
  if (!Bind(library, "LibInitialize", ep.libInitialize)) return "LibInitialize";
  if (!Bind(library, "LibNumberClasses", ep.libNumberClasses)) return "LibNumberClasses";
  if (!Bind(library, "LibClassDesc", ep.libClassDesc)) return "LibClassDesc";
  if (!Bind(library, "LibDescription", ep.libDescription)) return "LibDescription";
  return nullptr;
}

std::string VersionMismatch(ULONG version) {
  char text[96];
  std::snprintf(text, sizeof text, "built for SDK version 0x%08X, this host loads 0x%08X",
                static_cast<unsigned>(version), static_cast<unsigned>(HOST_SDK_VERSION));
  return text;
}

}  // namespace

PluginLoader::PluginLoader(ClassDirectory& directory) : directory_(directory) {}

PluginLoader::~PluginLoader() {
  UnloadAll();
}

bool PluginLoader::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error) *error = path + ": " + reason;
    return false;
  };
  std::error_code ec;
  // The error_code form does not throw, and a missing file gets a plain reason rather than the
  // loader's message.
  if (!std::filesystem::exists(path, ec)) return fail("no such file");

  // dlopen looks a bare name up on the library search path; the module is the file named, relative or not.
  const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
  // Clears any earlier loader error, so the text read after a failed dlopen belongs to this call.
  dlerror();
  // RTLD_NOW makes unresolved symbols fail here rather than at their first call; RTLD_LOCAL keeps
  // this module's symbols out of later lookups made for other libraries.
  void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    return fail(std::string("not a loadable library: ") + (why ? why : "unknown error"));
  }
  // Opening a loaded library again hands back the same handle; a second attach would register its classes twice.
  for (const Loaded& m : modules_) {
    if (m.library == library) {
      // Drops the extra reference this dlopen took, so the copy that is already loaded stays open.
      dlclose(library);
      return fail("already loaded");
    }
  }
  EntryPoints ep;
  if (const char* missing = BindEntryPoints(library, ep)) {
    dlclose(library);
    return fail(std::string("missing export ") + missing);
  }

  const auto* resources = static_cast<const ModuleResources*>(OwnSymbol(library, kModuleResourcesSymbol));
  const std::string fileName = std::filesystem::path(path).filename().string();
  HINSTANCE handle = RegisterModule(fileName.c_str(), resources);
  // attached records whether DllMain accepted the attach, so a detach is sent only to balance one.
  auto takeBack = [&](bool attached, const std::string& reason) {
    if (attached) ep.dllMain(handle, DLL_PROCESS_DETACH, nullptr);
    UnregisterModule(handle);
    dlclose(library);
    return fail(reason);
  };
  if (!ep.dllMain(handle, DLL_PROCESS_ATTACH, nullptr)) return takeBack(false, "DllMain refused the process attach");
  const ULONG version = ep.libVersion();
  // Checked after the attach, so a mismatch is undone with a detach as well.
  if (version != HOST_SDK_VERSION) return takeBack(true, VersionMismatch(version));
  if (ep.libInitialize() == 0) return takeBack(true, "LibInitialize failed");

  const char* description = ep.libDescription();
  Loaded m{{path, handle, description ? description : "", {}}, library, ep.dllMain};
  const int numClasses = ep.libNumberClasses();
  for (int i = 0; i < numClasses; ++i) {
    ClassDesc* cd = ep.libClassDesc(i);
    // Register returning false, as for an identity already in the directory, leaves the descriptor
    // out of the module's list.
    if (cd && directory_.Register(cd)) m.info.classes.push_back(cd);
  }
  modules_.push_back(std::move(m));
  return true;
}

int PluginLoader::LoadFolder(const std::string& dir, std::vector<std::string>* errors) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // An iteration error ends the loop and is reported once; an entry whose type cannot be read
  // counts as not a regular file and is skipped.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->path().extension() == ".dlt" && it->is_regular_file(typeError)) files.push_back(it->path());
  }
  if (ec) {
    if (errors) errors->push_back(dir + ": cannot read folder: " + ec.message());
    return 0;
  }
  // Sorting gives name order, since the folder listing's order is unspecified.
  std::sort(files.begin(), files.end());

  int loaded = 0;
  for (const std::filesystem::path& file : files) {
    std::string error;
    if (Load(file.string(), &error)) {
      ++loaded;
    } else if (errors) {
      errors->push_back(error);
    }
  }
  return loaded;
}

void PluginLoader::UnloadAll() {
  while (!modules_.empty()) {
    // Taking from the back unloads in reverse load order; Unload runs before pop_back because it
    // needs the entry.
    Unload(modules_.back());
    modules_.pop_back();
  }
}

const PluginLoader::Module* PluginLoader::GetModule(int i) const {
  return i >= 0 && i < NumModules() ? &modules_[static_cast<size_t>(i)].info : nullptr;
}

void PluginLoader::Unload(Loaded& m) {
  // Classes leave the directory before the detach, so it never holds a descriptor of a detached
  // module.
  for (ClassDesc* cd : m.info.classes) directory_.Unregister(cd);
  m.dllMain(m.info.handle, DLL_PROCESS_DETACH, nullptr);
  UnregisterModule(m.info.handle);
  dlclose(m.library);
}

void LoadPluginFolderReportingErrors(PluginLoader& loader, const std::string& dir) {
  if (dir.empty()) return;
  std::vector<std::string> errors;
  const int loaded = loader.LoadFolder(dir, &errors);
  for (const std::string& e : errors) std::fprintf(stderr, "korvo3-host: %s\n", Escaped(e).c_str());
  // Only when nothing loaded and nothing failed; failures were already printed above.
  if (loaded == 0 && errors.empty())
    std::fprintf(stderr, "korvo3-host: no plug-in modules (*.dlt) in %s\n", Escaped(dir).c_str());
}
