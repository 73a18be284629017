#pragma once
// Loads plug-in modules the way the host does and registers their classes in the host's class directory.
//
// Loading a module: open it with every symbol bound at once, register it as a module (binding its exported
// resource table, if it has one) to get its handle, look up the six entry points (DllMain, LibVersion,
// LibInitialize, LibNumberClasses, LibClassDesc, LibDescription — all required), then call DllMain with
// DLL_PROCESS_ATTACH, check LibVersion against HOST_SDK_VERSION, call LibInitialize and register each class that
// LibClassDesc reports. Null descriptors are passed over; a descriptor whose identity is already in the directory
// is left out and does not count as the module's. A module that fails any step is taken back out completely
// (process detach if it attached, module handle released, library closed), the directory is left as it was, and
// the error names the file and the reason.
//
// Unloading goes in reverse load order: the module's classes leave the directory, DllMain hears
// DLL_PROCESS_DETACH, the module handle is released and the library closed. Every instance of a module's classes
// must be gone by then — their code leaves with the library. The core interface a plug-in relies on must be
// installed before the first load and stay until everything is unloaded.

#include "host/app/ClassDirectory.h"
#include "host/win/Module.h"

#include <string>
#include <vector>

class PluginLoader {
 public:
  struct Module {
    std::string path;                 // as given to Load
    HINSTANCE handle;                 // the module handle DllMain received
    std::string description;          // LibDescription(), empty when it gave null
    std::vector<ClassDesc*> classes;  // registered by this module, in LibClassDesc order; valid while loaded
  };

  explicit PluginLoader(ClassDirectory& directory);
  ~PluginLoader();  // unloads everything
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  // Loads one module. On failure returns false, sets *error (when given) to "<path>: <reason>" and changes nothing.
  // A module that is already loaded is refused.
  bool Load(const std::string& path, std::string* error);
  // Loads every regular file named "*.dlt" in dir, in name order. A module that fails adds its error to *errors
  // (when given) and the rest still load; an unreadable folder is one error. Returns the number loaded.
  int LoadFolder(const std::string& dir, std::vector<std::string>* errors);
  void UnloadAll();

  int NumModules() const { return static_cast<int>(modules_.size()); }
  const Module* GetModule(int i) const;  // in load order; null outside the list

 private:
  struct Loaded {
    Module info;
    void* library;  // the dlopen handle
    DllMainProc dllMain;
  };
  // Takes one module back out: its classes, its process detach, its handle, its library.
  void Unload(Loaded& m);

  ClassDirectory& directory_;
  std::vector<Loaded> modules_;
};

// The command line's way of loading a plug-in folder: nothing when dir is empty, else every module of it, each
// failure reported on stderr as "korvo3-host: <error>" while the rest still load; a folder that holds no module
// at all is said to (a mistyped --plugins would otherwise go unnoticed).
void LoadPluginFolderReportingErrors(PluginLoader& loader, const std::string& dir);

