// Timers on the virtual clock.

#include "host/win/Timer.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "host/win/WindowTable.h"

namespace {

// Periods shorter than this are raised to it, so a SetTimer with elapse 0 fires once every 10 ms
// of clock.
constexpr UINT kMinPeriod = 10;
// Thread timers, which have a null window, get ids counting up from here, one per SetTimer call,
// so each call makes a new key and never replaces an earlier thread timer.
constexpr UINT_PTR kFirstThreadTimer = 0x7000;

struct TimerRecord {
  UINT period;
  TIMERPROC proc;
  std::uint64_t due;
  std::uint64_t order;  // ties between timers due at one time go by when they were set
};

struct TimerState {
  std::mutex lock;
  std::uint64_t clock = 0;
  std::uint64_t nextOrder = 0;
  UINT_PTR nextThreadId = kFirstThreadTimer;
  // Keyed by (window, id): calling SetTimer again with the same key overwrites the record, which
  // restarts the timer with the new period and proc.
  std::map<std::pair<HWND, UINT_PTR>, TimerRecord> timers;
};

// Allocated once and never deleted, so the state stays usable while other statics are being
// destroyed.
TimerState& S() {
  static TimerState* s = new TimerState;
  return *s;
}

using Lock = std::lock_guard<std::mutex>;

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd && !IsWindow(hwnd)) return 0;
  if (!hwnd && !proc) return 0;
  Lock guard(S().lock);
  if (!hwnd) id = S().nextThreadId++;
  const UINT period = std::max(elapse, kMinPeriod);
  // The first due time is one period after now: with the clock at 100 and elapse 5, the period is
  // 10 and the timer is due at 110.
  S().timers[{hwnd, id}] = TimerRecord{period, proc, S().clock + period, S().nextOrder++};
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  Lock guard(S().lock);
  return S().timers.erase({hwnd, id}) ? TRUE : FALSE;
}

void KillTimersOf(HWND hwnd) {
  Lock guard(S().lock);
  std::erase_if(S().timers, [hwnd](const auto& t) { return t.first.first == hwnd; });
}

// Due timers are collected and rescheduled under the lock, and the lock is released before any
// handler runs, so handlers may call SetTimer or KillTimer themselves.
int DispatchDueTimers() {
  struct Due {
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC proc;
    std::uint64_t due;
    std::uint64_t order;
  };
  std::vector<Due> due;
  DWORD now;
  {
    Lock guard(S().lock);
    now = static_cast<DWORD>(S().clock);
    for (auto& [key, t] : S().timers) {
      if (t.due > S().clock) continue;
      due.push_back(Due{key.first, key.second, t.proc, t.due, t.order});
      // The next time counts from the clock, not from the old due time, so missed periods
      // coalesce: due 110, period 10, clock 135 gives one dispatch and a next time of 145.
      t.due = S().clock + t.period;
    }
  }
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  int dispatched = 0;
  for (const Due& d : due) {
    {
      Lock guard(S().lock);
      if (!S().timers.count({d.hwnd, d.id})) continue;  // killed by an earlier timer's handler
    }
    if (d.hwnd && !IsWindow(d.hwnd)) continue;
    if (d.proc) {
      d.proc(d.hwnd, WM_TIMER, d.id, now);
    } else {
      SendMessageA(d.hwnd, WM_TIMER, d.id, 0);
    }
    ++dispatched;
  }
  return dispatched;
}

DWORD GetTimerClock() {
  Lock guard(S().lock);
  return static_cast<DWORD>(S().clock);
}

void AdvanceTimerClock(DWORD milliseconds) {
  Lock guard(S().lock);
  S().clock += milliseconds;
}

long long MillisecondsToNextTimer() {
  Lock guard(S().lock);
  long long soonest = -1;
  for (const auto& [key, t] : S().timers) {
    const long long in = t.due > S().clock ? static_cast<long long>(t.due - S().clock) : 0;
    if (soonest < 0 || in < soonest) soonest = in;
  }
  return soonest;
}

UINT GetTimerPeriod(HWND hwnd, UINT_PTR id) {
  Lock guard(S().lock);
  auto it = S().timers.find({hwnd, id});
  return it == S().timers.end() ? 0 : it->second.period;
}
