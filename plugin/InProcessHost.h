#pragma once
// InProcessHost: the plug-in's code in this process, set up as the host sets itself up before it loads the plug-in:
// a settings folder of its own (a fresh temporary Common Documents folder, unless the environment names one; the
// fresh one is removed again at the end), the host's core interface, the library's statics, the module handle with
// the plug-in's resources, and the plug-in's classes registered in the host's class directory next to the host's
// own. The test, benchmark, fuzz and tool programs that run the plug-in without loading Korvo3.dlt share it; the
// destructor undoes it in reverse order.

#include <string>

#include "host/app/ClassDirectory.h"
#include "host/app/HostCore.h"
#include "host/win/WinTypes.h"

class InProcessHost {
 public:
  // tempPrefix names the fresh settings folder (/tmp/<tempPrefix>-XXXXXX); quiet puts the host in quiet mode, so
  // that no message box waits for a user.
  explicit InProcessHost(const char* tempPrefix, bool quiet = false);
  ~InProcessHost();
  InProcessHost(const InProcessHost&) = delete;
  InProcessHost& operator=(const InProcessHost&) = delete;

  // False when the settings folder could not be made.
  bool Ready() const { return ready_; }
  HINSTANCE Module() const { return module_; }

  ClassDirectory directory;
  HostCore core{directory};

 private:
  bool ready_ = false;
  std::string freshFolder_;  // the settings folder made here, removed at the end
  HINSTANCE module_ = nullptr;
};
