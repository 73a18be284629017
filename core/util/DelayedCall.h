#pragma once
// DelayedCall: runs one callback once, on a worker thread, a short time after the last of a burst of requests.
// Each Start requests a run at least `delay` milliseconds from now; a request made while a run is pending
// postpones it by one further wait, so the callback runs once, between the delay and twice the delay after the
// last request of the burst, and never while another run of the same object is in progress. A request made while
// the callback runs, or while the worker is ending, is never lost: it leads to one more run after its delay.
//
// Threads: Start and Stop are called from the host's main thread. The callback runs on the worker while the
// object's lock is held, so a Start or Stop made meanwhile waits until it returns; the callback must therefore not
// wait for the main thread. The callback may call Start on its own object (that asks for one more run), never Stop.
//
// Stop is cooperative: a sleeping worker is woken and leaves without running the callback; a running callback is
// waited for. After Stop the object runs nothing again.

#include <stop_token>
#include <thread>

#include "core/util/DelayClock.h"
#include "host/win/Sync.h"

class DelayedCall {
 public:
  using Callback = void (*)(void* userData);

  explicit DelayedCall(DelayClock& clock = DelayClock::Steady());
  ~DelayedCall();  // stops
  DelayedCall(const DelayedCall&) = delete;
  DelayedCall& operator=(const DelayedCall&) = delete;

  // Requests one run of callback(userData) at least delayMs milliseconds from now (a negative delay counts as 0);
  // the latest request's callback and user data are the ones run. True when a run is pending afterwards; false when
  // no worker thread could be started (the next request tries again) or after Stop.
  bool Start(int delayMs, Callback callback, void* userData);

  // Cancels a pending run, waits for a run in progress and ends the worker. Safe to call more than once.
  void Stop();

  // True from a Start until the worker has run the callback and ended with nothing more requested, that is while
  // a run is pending or in progress. A call made while the callback runs waits for it.
  bool Pending();

 private:
  void Run(std::stop_token stop);

  DelayClock* clock_;
  CRITICAL_SECTION lock_;  // guards every field below and the callback's run
  std::jthread thread_;
  int delay_ = 0;  // milliseconds still to wait; 0 when no further wait is pending
  Callback callback_ = nullptr;
  void* userData_ = nullptr;
  bool working_ = false;  // a worker was started and has not yet decided to end
  bool stopped_ = false;
};
