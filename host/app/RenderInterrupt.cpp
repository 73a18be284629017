#include "host/app/RenderInterrupt.h"

#include <unistd.h>

#include <csignal>

namespace {

std::atomic<bool>* gAbortFlag = nullptr;
volatile std::sig_atomic_t gInterrupted = 0;
// Set and cleared on the main thread while the handler may run on any thread: lock-free atomics, so that the
// handler may read them.
std::atomic<const char*> gQuitMessage{nullptr};
std::atomic<std::size_t> gQuitLength{0};
// The temporary file of a write under way, removed before quitting; its message is written only after it is gone.
std::atomic<const char*> gRemovePath{nullptr};
std::atomic<const char*> gRemoveMessage{nullptr};
std::atomic<std::size_t> gRemoveLength{0};
struct sigaction gPrevious {};

extern "C" void OnRenderInterrupt(int) {
  gInterrupted = 1;
  if (const char* path = gRemovePath.load()) {
    // Removed here, the file can no longer be renamed into place: the file it was to replace stays as it was. When
    // it is gone already, the write ended (or failed) without us, and the command tells which.
    if (unlink(path) == 0) {
      [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, gRemoveMessage.load(), gRemoveLength.load());
      _exit(130);
    }
  } else if (const char* message = gQuitMessage.load()) {
    // write and _exit are safe in a handler; a short write changes nothing about the exit.
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, message, gQuitLength.load());
    _exit(130);
  }
  if (gAbortFlag) gAbortFlag->store(true);
}

}  // namespace

RenderInterrupt::RenderInterrupt(std::atomic<bool>& abortFlag, std::string quitMessage)
    : quitMessage_(std::move(quitMessage)) {
  static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
                std::atomic<bool>::is_always_lock_free);
  gInterrupted = 0;
  sigaction(SIGINT, nullptr, &gPrevious);
  if (gPrevious.sa_handler == SIG_IGN) return;
  gAbortFlag = &abortFlag;
  if (!quitMessage_.empty()) {
    gQuitLength.store(quitMessage_.size());
    gQuitMessage.store(quitMessage_.c_str());
  }
  struct sigaction action {};
  action.sa_handler = &OnRenderInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a file being written is finished, not cut short
  catching_ = sigaction(SIGINT, &action, nullptr) == 0;
  if (!catching_) AbortTheRender();
}

RenderInterrupt::~RenderInterrupt() {
  if (!catching_) return;
  sigaction(SIGINT, &gPrevious, nullptr);
  AbortTheRender();
  gAbortFlag = nullptr;
}

void RenderInterrupt::AbortTheRender() {
  gQuitMessage.store(nullptr);
  gRemovePath.store(nullptr);
}

void RenderInterrupt::QuitRemoving(std::string path, std::string message) {
  AbortTheRender();
  if (!catching_ || path.empty()) return;
  // The handler reads the strings through the atomics; the path goes last, as it is what makes the handler look.
  removedPath_ = std::move(path);
  removedMessage_ = std::move(message);
  gRemoveLength.store(removedMessage_.size());
  gRemoveMessage.store(removedMessage_.c_str());
  gRemovePath.store(removedPath_.c_str());
}

bool RenderInterrupt::Interrupted() const {
  return gInterrupted != 0;
}
