// Reading and rebuilding Runvane's tail in process: the tails an installer may hand over on Windows, including those
// no Linux argument vector produces (an unclosed quote, an unquoted tab, an unquoted path with spaces).

#include "launcher/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Each case pairs a tail with the words ParseTail must find in it, so both quoting rules and the
// cases peculiar to the program name are checked in one loop.
TEST(CommandLineTest, ReadsTheProgramNameAndArgumentsOfATail) {
  struct Case {
    const char* name;
    std::string tail;
    std::string programName;
    Words arguments;  // after the program name, which always comes first
  };
  const Case cases[] = {
      {"unquoted name ends at the first space", "a.exe -x", "a.exe", {"-x"}},
      {"quoted path with blanks", R"("C:\Program Files\a.exe" -x "y z")", R"(C:\Program Files\a.exe)", {"-x", "y z"}},
      {"a tab before the first space stays in the name", "a\tb.exe c", "a\tb.exe", {"c"}},
      {"unclosed quote: the rest is the name", R"("unterminated path -x)", "unterminated path -x", {}},
      {"empty quoted name", R"("")", "", {}},
      {"unquoted path with spaces is cut at the first",
       R"(C:\Program Files\x.exe)",
       R"(C:\Program)",
       {R"(Files\x.exe)"}},
      {"name without arguments", "setup", "setup", {}},
      {"empty arguments", R"(a.exe "" x "")", "a.exe", {"", "x", ""}},
      {"runs of blanks separate once", "a.exe  -x \t y\t", "a.exe", {"-x", "y"}},
      {"a quote inside an unquoted name", R"(x"y z)", R"(x"y)", {"z"}},
      {"text right after the closing quote starts the arguments", R"("a b"c d)", "a b", {"c", "d"}},
      {"backslashes are literal unless a quote follows", R"(p a\\b c\d)", "p", {R"(a\\b)", R"(c\d)"}},
      {"2n backslashes before a quote: n of them, and the quote counts", R"(p "c\\" d)", "p", {R"(c\)", "d"}},
      {"2n+1 backslashes before a quote: n of them and a literal quote",
       R"(p d\"e h\\\"i)",
       "p",
       {R"(d"e)", R"(h\"i)"}},
      {"a doubled quote inside quotes is literal", R"(p "f""g" k)", "p", {R"(f"g)", "k"}},
      {"quotes join blanks into one word", R"(p a" b "c)", "p", {"a b c"}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE puts the case's name in any failure report, since every case runs inside this
    // one test.
    SCOPED_TRACE(c.name);
    const LaunchCommand command = ParseTail(c.tail);
    EXPECT_EQ(command.programName, c.programName);
    // The program name is also entry zero of ParseTail's arguments, so the expected list is the
    // name followed by the case's arguments. For "a.exe -x" that gives {"a.exe", "-x"}.
    Words expected{c.programName};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(command.arguments, expected);
  }
}

// A round trip over words that need quoting, escaping or nothing at all. Shell characters such as
// "; rm -rf x" must come back as plain text.
TEST(CommandLineTest, ARebuiltTailReadsBackAsTheSameWords) {
  const Words cases[] = {
      {"prog"},
      {"dir with space/prog", "a b", "c"},
      {"tab\tname", "tab\there"},
      {"", "", "x", ""},
      {"prog", R"(say "hi")", R"(a\b)", R"(dir with\)", R"(q\")", R"(\\")", R"(\)", R"(")", R"("")"},
      {R"(back\slash\)", "trailing\\\\", R"("leading)", "unicode é ✓"},
      {R"(quote"inside)", "; rm -rf x", "$(id)", "`id`", "'single'", "a|b&c>d<e"},
  };
  for (const Words& words : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    // No first word here is one BuildTail refuses, so a missing value is itself a failure.
    const std::optional<std::string> tail = BuildTail(words);
    ASSERT_TRUE(tail.has_value());
    // The whole list is compared, program name included, so a name with blanks or a tab must also
    // survive the trip.
    EXPECT_EQ(ParseTail(*tail).arguments, words) << "tail: " << *tail;
  }
}

TEST(CommandLineTest, QuotesArgumentsOnlyWhenTheyMustBe) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {R"(a\b)", R"(a\b)"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(dir with\)", R"("dir with\\")"},
      {R"(q\")", R"("q\\\"")"},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(QuoteArgument(argument), quoted) << argument;
}

TEST(CommandLineTest, RefusesProgramNamesThatWouldReadBackAsAnotherName) {
  // Each would start another program than the one named: "x, a (with a space), or nothing at all.
  for (const std::string name : {R"("x)", R"(a "b)", R"("")", "\"a\tb"}) {
    // Refusal gives no value at all rather than a tail that reads back as another name.
    EXPECT_FALSE(BuildTail({name, "arg"}).has_value()) << name;
  }
  // An empty word list is not refused: it yields an empty tail.
  EXPECT_EQ(BuildTail({}), std::string());
}

}  // namespace
