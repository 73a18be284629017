#pragma once
// RenderInterrupt: Ctrl-C during a render. While one exists, SIGINT sets the render's abort flag (the render stops
// at its next check) and is remembered, so that the command can exit 130 even when the signal came too late to
// stop anything (during the last file written) or before the render had cleared its flag. A process that was
// started with SIGINT ignored (a background job of a shell without job control) keeps ignoring it: nothing is
// installed then. The previous disposition comes back on destruction. One at a time, on the main thread.

#include <atomic>

class RenderInterrupt {
 public:
  explicit RenderInterrupt(std::atomic<bool>& abortFlag);
  ~RenderInterrupt();
  RenderInterrupt(const RenderInterrupt&) = delete;
  RenderInterrupt& operator=(const RenderInterrupt&) = delete;

  // Whether SIGINT arrived since construction.
  bool Interrupted() const;
  // Whether SIGINT is caught (false when the process ignores it).
  bool Catching() const { return catching_; }

 private:
  bool catching_ = false;
};
