#pragma once
// "Did you mean" for names a user typed: the known names nearest to an unknown one.

#include <string>
#include <vector>

// Up to three of known that are near name (differing in case only, or by a few typed letters: insertions,
// deletions, substitutions and swapped neighbours, about one per three letters; or beginning with name, when it
// has three letters or more; or one being the other with letters left out, as names are shortened: "MultiMtl" and
// "MultiMaterial"), nearest first, known's order among equals.
std::vector<std::string> NearestNames(const std::string& name, const std::vector<std::string>& known);

// The same as a clause for a message: "; did you mean \"a\"?" or "; did you mean \"a\", \"b\" or \"c\"?", empty
// when nothing is near.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& known);
