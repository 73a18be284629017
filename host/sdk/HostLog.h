#pragma once
// The host's log: what the host and its plug-ins have to tell the user without stopping for an answer. A host in
// quiet mode (a command-line render) shows no message box; what would have been one is added here, and the host
// program shows the entries as they come (korvo3-host prints them on stderr) and ends with a failure when an error
// was logged. One log per process; any thread may add to it.

#include <functional>
#include <string>
#include <vector>

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level = LogLevel::Info;
  std::string source;  // who logged it ("Korvo 3", "korvo3-host")
  std::string text;    // may hold several lines
};

class HostLog {
 public:
  void Add(LogLevel level, const std::string& source, const std::string& text);
  // Every entry since the last Clear, oldest first.
  std::vector<LogEntry> Entries() const;
  int Count(LogLevel level) const;
  void Clear();
  // Called with each entry as it is added (while the log's lock is held, so it must not log); empty stops that.
  void SetListener(std::function<void(const LogEntry&)> listener);
};

HostLog& GetHostLog();

// "error", "warning" or "info".
const char* LogLevelName(LogLevel level);
