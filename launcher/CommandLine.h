#pragma once
// Runvane's command line. On Windows a program receives its command line as one string, and an installer gives
// Runvane the program to start followed by that program's own command line (the tail). On Linux the launcher gets
// an argument vector instead; it rebuilds the same tail from it, reads the program name from the tail, and splits
// the tail back into the argument vector the program receives. Both directions follow the Windows rules, so every
// argument reaches the program exactly as it was given.
//
// Strings are UTF-8 bytes: the rules only look at space, tab, double quote and backslash, which never occur inside
// a multi-byte character.

#include <optional>
#include <string>
#include <vector>

// What the tail asks to start.
struct LaunchCommand {
  // Started exactly as written: a name without a slash is a file of the current directory; no search path is used.
  std::string programName;
  // The program's argument vector: the program name first, then the words of the tail that follow it.
  std::vector<std::string> arguments;
};

// Reads a tail. The program name is the text after a leading double quote up to the next one (all the rest when
// there is no second quote); otherwise the text before the first space (a tab does not end it). The text after the
// name is split by SplitArguments.
LaunchCommand ParseTail(const std::string& tail);

// Splits text into words by the Windows rules: blanks (space, tab) outside double quotes separate words; a double
// quote opens or closes a quoted run and "" inside one is a literal quote; 2n backslashes before a quote are n
// backslashes and the quote still counts, 2n+1 are n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> SplitArguments(const std::string& text);

// Writes one argument so that SplitArguments reads it back unchanged (quoted only when it must be).
std::string QuoteArgument(const std::string& argument);

// Rebuilds the tail from the words of a Linux command line, the program name first; no words give the empty tail.
// Returns nothing when the program name cannot be written so that ParseTail reads it back: a name that must be
// quoted (it is empty or holds a blank) and holds a double quote, or a name that begins with one.
std::optional<std::string> BuildTail(const std::vector<std::string>& words);
