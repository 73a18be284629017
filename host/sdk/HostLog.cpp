/*
 * Keeps the process's entries and listener in one heap-allocated state behind a mutex, so every
 * HostLog object shares one log. Each method holds the lock while it runs. Add calls the listener
 * with the new entry before releasing the lock.
 */
#include "host/sdk/HostLog.h"

#include <algorithm>
#include <mutex>

namespace {

struct State {
  std::mutex lock;
  std::vector<LogEntry> entries;
  std::function<void(const LogEntry&)> listener;
};

// Never destroyed: plug-ins may log while the process ends.
State& S() {
  // The pointer is never deleted, so the state outlives static destructors that run at exit.
  static State* s = new State;
  return *s;
}

}  // namespace

void HostLog::Add(LogLevel level, const std::string& source, const std::string& text) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().entries.push_back({level, source, text});
  if (S().listener) S().listener(S().entries.back());
}

std::vector<LogEntry> HostLog::Entries() const {
  std::lock_guard<std::mutex> guard(S().lock);
  // A copy is returned, so callers read the entries after the lock is released.
  return S().entries;
}

int HostLog::Count(LogLevel level) const {
  std::lock_guard<std::mutex> guard(S().lock);
  return static_cast<int>(
      std::count_if(S().entries.begin(), S().entries.end(), [level](const LogEntry& e) { return e.level == level; }));
}

void HostLog::Clear() {
  std::lock_guard<std::mutex> guard(S().lock);
  S().entries.clear();
}

void HostLog::SetListener(std::function<void(const LogEntry&)> listener) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().listener = std::move(listener);
}

HostLog& GetHostLog() {
  static HostLog log;
  return log;
}

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "error";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Info:
      break;
  }
  // Any level other than Error or Warning reads as "info".
  return "info";
}
