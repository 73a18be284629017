#include "core/util/DelayedCall.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/util/CritSectLock.h"

DelayedCall::DelayedCall(DelayClock& clock) : clock_(&clock) {
  InitializeCriticalSection(&lock_);
}

DelayedCall::~DelayedCall() {
  Stop();
  DeleteCriticalSection(&lock_);
}

bool DelayedCall::Start(int delayMs, Callback callback, void* userData) {
  CritSectLock lock(&lock_);
  if (stopped_) return false;
  callback_ = callback;
  userData_ = userData;
  const int delay = std::max(delayMs, 0);
  if (working_) {
    delay_ = std::max(delay_, delay);  // the worker waits again once its current wait is over
    return true;
  }
  // A worker that decided to end did so under this lock and needs it no more: only its exit is left to wait for.
  if (thread_.joinable()) thread_.join();
  delay_ = delay;
  try {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  } catch (const std::system_error&) {
    delay_ = 0;
    return false;
  }
  working_ = true;
  return true;
}

void DelayedCall::Stop() {
  std::jthread worker;
  {
    CritSectLock lock(&lock_);
    stopped_ = true;
    delay_ = 0;
    worker = std::move(thread_);
  }
  // Outside the lock: the worker needs it to see that it is stopped.
  if (worker.joinable()) {
    worker.request_stop();
    worker.join();
  }
}

bool DelayedCall::Pending() {
  CritSectLock lock(&lock_);
  return working_;
}

void DelayedCall::Run(std::stop_token stop) {
  for (;;) {
    int wait = 0;
    {
      CritSectLock lock(&lock_);
      if (stopped_) {
        working_ = false;
        return;
      }
      wait = delay_;
      delay_ = 0;
      if (wait == 0) {
        if (callback_) callback_(userData_);
        // The worker decides to end while it still holds the lock, so a request made while the callback ran is
        // either seen here (it came from the callback) or finds the worker ending and starts a new one.
        if (delay_ == 0) {
          working_ = false;
          return;
        }
        continue;
      }
    }
    clock_->SleepUntil(clock_->Now() + std::chrono::milliseconds(wait), stop);
  }
}
