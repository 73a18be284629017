#pragma once
// Starting the program a tail names and waiting for it to end.

#include <string>

#include "launcher/CommandLine.h"

// The environment variable through which the started program finds its whole command line, the tail exactly as
// Runvane received it (a Windows program reads the same string from the system).
inline constexpr const char* kCommandLineVariable = "RUNVANE_COMMAND_LINE";

struct StartOutcome {
  bool started = false;
  // errno of the failed start, or of a wait that failed after the start; 0 when the program ran to its end.
  int error = 0;
};

// Starts command.programName exactly as named, without a shell and without a search path, with command.arguments
// as its argument vector; it gets Runvane's environment (plus kCommandLineVariable = commandLine), current directory
// and standard streams, and no other open file; every signal is at its default handling and none is blocked in it.
// Waits without a time limit for it to end, ignoring SIGINT and SIGQUIT meanwhile (they are the program's to act
// on); its exit status is not read.
StartOutcome StartAndWait(const LaunchCommand& command, const std::string& commandLine);
