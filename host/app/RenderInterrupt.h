#pragma once
// RenderInterrupt: Ctrl-C during a command that renders. While one exists, SIGINT is caught in one of two ways.
// While the scene is still being read (given a message, until AbortTheRender), nothing has been made that needs
// undoing and no reader looks at the abort flag, so SIGINT writes the message to stderr and ends the process at once
// with status 130. Then, during the render, SIGINT sets the render's abort flag (the render stops at its next check)
// and is remembered, so that the command can exit 130 even when the signal came too late to stop anything (during
// the last file written) or before the render had cleared its flag. A process that was started with SIGINT ignored
// (a background job of a shell without job control) keeps ignoring it: nothing is installed then. The previous
// disposition comes back on destruction. One at a time, on the main thread.
//
// A command that writes a file through a temporary one (save) names it with QuitRemoving: SIGINT then removes that
// file and ends the process with the message, so the file it was to replace stays as it was and nothing is left
// behind. Once the temporary file is gone (renamed into place, or removed on a failure), SIGINT is remembered and
// sets the flag instead, and the command decides.

#include <atomic>
#include <string>

class RenderInterrupt {
 public:
  // Without a message SIGINT aborts the render from the start.
  explicit RenderInterrupt(std::atomic<bool>& abortFlag, std::string quitMessage = {});
  ~RenderInterrupt();
  RenderInterrupt(const RenderInterrupt&) = delete;
  RenderInterrupt& operator=(const RenderInterrupt&) = delete;

  // From now on SIGINT sets the abort flag instead of ending the process.
  void AbortTheRender();
  // From now on SIGINT removes the file at path and ends the process with the message (status 130), unless the file
  // is gone: see above. AbortTheRender ends this again. A signal that came before it is only remembered.
  void QuitRemoving(std::string path, std::string message);
  // Whether SIGINT arrived since construction.
  bool Interrupted() const;
  // Whether SIGINT is caught (false when the process ignores it).
  bool Catching() const { return catching_; }

 private:
  bool catching_ = false;
  std::string quitMessage_;  // read by the handler while quitting
  std::string removedPath_;  // the file the handler removes, and the message it then writes
  std::string removedMessage_;
};
