#include "host/app/RenderInterrupt.h"

#include <csignal>

namespace {

std::atomic<bool>* gAbortFlag = nullptr;
volatile std::sig_atomic_t gInterrupted = 0;
struct sigaction gPrevious {};

extern "C" void OnRenderInterrupt(int) {
  gInterrupted = 1;
  if (gAbortFlag) gAbortFlag->store(true);
}

}  // namespace

RenderInterrupt::RenderInterrupt(std::atomic<bool>& abortFlag) {
  gInterrupted = 0;
  sigaction(SIGINT, nullptr, &gPrevious);
  if (gPrevious.sa_handler == SIG_IGN) return;
  gAbortFlag = &abortFlag;
  struct sigaction action {};
  action.sa_handler = &OnRenderInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a file being written is finished, not cut short
  catching_ = sigaction(SIGINT, &action, nullptr) == 0;
}

RenderInterrupt::~RenderInterrupt() {
  if (!catching_) return;
  sigaction(SIGINT, &gPrevious, nullptr);
  gAbortFlag = nullptr;
}

bool RenderInterrupt::Interrupted() const {
  return gInterrupted != 0;
}
