#include "launcher/CommandLine.h"

namespace {

constexpr char kQuote = '"';
constexpr char kBackslash = '\\';

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

LaunchCommand ParseTail(const std::string& tail) {
  LaunchCommand command;
  std::size_t rest;
  if (!tail.empty() && tail[0] == kQuote) {
    std::size_t close = tail.find(kQuote, 1);
    command.programName = tail.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    rest = close == std::string::npos ? tail.size() : close + 1;
  } else {
    std::size_t space = tail.find(' ');
    command.programName = tail.substr(0, space);
    rest = space == std::string::npos ? tail.size() : space + 1;
  }
  command.arguments.push_back(command.programName);
  for (std::string& word : SplitArguments(tail.substr(rest))) command.arguments.push_back(std::move(word));
  return command;
}

std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (;;) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i == n) break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(text[i]))) {
      if (text[i] == kBackslash) {
        std::size_t run = 0;
        for (; i < n && text[i] == kBackslash; ++i) ++run;
        if (i < n && text[i] == kQuote) {
          word.append(run / 2, kBackslash);
          if (run % 2 == 1) {
            word += kQuote;
            ++i;
          }
        } else {
          word.append(run, kBackslash);
        }
      } else if (text[i] == kQuote) {
        if (quoted && i + 1 < n && text[i + 1] == kQuote) {
          word += kQuote;
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word += text[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string out(1, kQuote);
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == kBackslash) {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and the quote itself escaped.
    out.append(c == kQuote ? backslashes * 2 + 1 : backslashes, kBackslash);
    out += c;
    backslashes = 0;
  }
  // The closing quote follows, so trailing backslashes are doubled too.
  out.append(backslashes * 2, kBackslash);
  out += kQuote;
  return out;
}

std::optional<std::string> BuildTail(const std::vector<std::string>& words) {
  if (words.empty()) return std::string();
  // The program name is read without escapes (a Windows path cannot hold a double quote), so it is quoted only when
  // a blank or emptiness asks for it, and a name the plain quotes cannot carry is refused rather than mangled into
  // the name of another program.
  const std::string& name = words.front();
  const bool mustQuote = name.empty() || name.find_first_of(" \t") != std::string::npos;
  std::string tail;
  if (mustQuote) {
    if (name.find(kQuote) != std::string::npos) return std::nullopt;
    tail = kQuote + name + kQuote;
  } else {
    if (name.front() == kQuote) return std::nullopt;
    tail = name;
  }
  for (std::size_t i = 1; i < words.size(); ++i) tail += ' ' + QuoteArgument(words[i]);
  return tail;
}
