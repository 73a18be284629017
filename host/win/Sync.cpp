/*
 * Builds the Win32 critical section, thread and timing calls on the C++ standard library. A
 * critical section is a std::recursive_mutex constructed in place inside the caller's
 * CRITICAL_SECTION bytes, so InitializeCriticalSection must come before Enter, Leave and TryEnter,
 * which do nothing on one that is uninitialized or deleted. A thread handle is a heap ThreadHandle
 * sharing a ThreadState with the running thread. The thread stores its exit code and signals under
 * the state's mutex, and WaitForSingleObject and GetExitCodeThread read the state under that same
 * mutex.
 */
#include "host/win/Sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace {

// The bytes hold an object made by placement new, so std::launder is needed to reach it through
// the byte array.
std::recursive_mutex& Mutex(LPCRITICAL_SECTION cs) { return *std::launder(reinterpret_cast<std::recursive_mutex*>(cs->storage)); }

// What a thread handle refers to. The thread and the handle share it, so that either may end first.
struct ThreadState {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
};

struct ThreadHandle {
  std::shared_ptr<ThreadState> state;
};

// Shared source of thread ids. It starts at 1 so that 0 in tThreadId means no id has been assigned
// yet.
std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  new (cs->storage) std::recursive_mutex;
  cs->initialized = true;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || !cs->initialized) return;
  Mutex(cs).~recursive_mutex();
  cs->initialized = false;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && cs->initialized) Mutex(cs).lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && cs->initialized) Mutex(cs).unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return cs && cs->initialized && Mutex(cs).try_lock() ? TRUE : FALSE;
}

HANDLE CreateThread(LPVOID, std::size_t, LPTHREAD_START_ROUTINE fn, LPVOID param, DWORD, DWORD* threadId) {
  if (!fn) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  DWORD id = gNextThreadId++;
  try {
    // The lambda holds its own copy of the shared state, so the exit code can still be stored
    // after CloseHandle has deleted the handle.
    std::thread([state, fn, param, id] {
      tThreadId = id;
      DWORD code = fn(param);
      std::lock_guard<std::mutex> guard(state->lock);
      state->exitCode = code;
      state->done = true;
      state->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // std::thread throws system_error when no thread can be started; the caller gets a null
    // handle.
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (threadId) *threadId = id;
  return new ThreadHandle{state};
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto* h = static_cast<ThreadHandle*>(handle);
  if (!h) return WAIT_FAILED;
  std::unique_lock<std::mutex> guard(h->state->lock);
  auto isDone = [&] { return h->state->done; };
  if (milliseconds == INFINITE) {
    h->state->ended.wait(guard, isDone);
    return WAIT_OBJECT_0;
  }
  // With a timeout of 0 this only checks done. The predicate form also rules out spurious wakeups,
  // and until the thread ends GetExitCodeThread keeps reporting STILL_ACTIVE.
  return h->state->ended.wait_for(guard, std::chrono::milliseconds(milliseconds), isDone) ? WAIT_OBJECT_0
                                                                                          : WAIT_TIMEOUT;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto* h = static_cast<ThreadHandle*>(thread);
  if (!h || !exitCode) return FALSE;
  std::lock_guard<std::mutex> guard(h->state->lock);
  *exitCode = h->state->exitCode;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  auto* h = static_cast<ThreadHandle*>(handle);
  if (!h) return FALSE;
  delete h;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  // Threads not started by CreateThread get an id from the same counter on their first call here.
  if (tThreadId == 0) tThreadId = gNextThreadId++;
  return tThreadId;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetTickCount() {
  using namespace std::chrono;
  // Milliseconds on the steady clock, truncated to 32 bits, so the value wraps about every 49.7
  // days and only differences between readings are meaningful.
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
