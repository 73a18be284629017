#include "host/app/NameSuggest.h"

#include <algorithm>
#include <cctype>

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance with swaps of neighbours counting once, ignoring case; gives up (returns limit + 1) once the
// distance must exceed limit.
std::size_t Distance(const std::string& a, const std::string& b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  std::vector<std::size_t> before(m + 1), prev(m + 1), cur(m + 1);
  for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    cur[0] = i;
    std::size_t rowMin = cur[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
        cur[j] = std::min(cur[j], before[j - 2] + 1);
      rowMin = std::min(rowMin, cur[j]);
    }
    if (rowMin > limit) return limit + 1;
    before.swap(prev);
    prev.swap(cur);
  }
  return prev[m];
}

// Whether the shorter of two names is the longer with letters left out, as a name is shortened ("MultiMtl" of
// "MultiMaterial"): same first letter, at least four letters, at least half as long as the longer.
bool Abbreviates(const std::string& a, const std::string& b) {
  const std::string& shortName = a.size() <= b.size() ? a : b;
  const std::string& longName = a.size() <= b.size() ? b : a;
  if (shortName.size() < 4 || shortName.size() * 2 < longName.size() || Lower(shortName[0]) != Lower(longName[0]))
    return false;
  std::size_t k = 0;
  for (char c : longName) {
    if (k < shortName.size() && Lower(c) == Lower(shortName[k])) ++k;
  }
  return k == shortName.size();
}

}  // namespace

std::vector<std::string> NearestNames(const std::string& name, const std::vector<std::string>& known) {
  // Names typed by users are short; a very long one is no typo of anything known.
  constexpr std::size_t kMaxLength = 256;
  if (name.empty() || name.size() > kMaxLength) return {};
  const std::size_t limit = std::max<std::size_t>(1, (name.size() + 1) / 3);
  std::vector<std::pair<std::size_t, std::size_t>> near;  // distance, index in known
  for (std::size_t k = 0; k < known.size(); ++k) {
    if (known[k].empty() || known[k] == name) continue;
    const std::size_t d = Distance(name, known[k], limit);
    // The start of a longer name ("Checker" for "CheckerMap") is near too, after the typos.
    const bool starts = name.size() >= 3 && known[k].size() > name.size() &&
                        std::equal(name.begin(), name.end(), known[k].begin(),
                                   [](char a, char b) { return Lower(a) == Lower(b); });
    if (d <= limit || starts) {
      near.push_back({std::min(d, limit + 1), k});
    } else if (Abbreviates(name, known[k])) {  // a shortened form or the full one: after the others
      near.push_back({limit + 2, k});
    }
  }
  std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (const auto& [d, k] : near) {
    if (std::find(out.begin(), out.end(), known[k]) != out.end()) continue;
    out.push_back(known[k]);
    if (out.size() == 3) break;
  }
  return out;
}

std::string DidYouMean(const std::string& name, const std::vector<std::string>& known) {
  const std::vector<std::string> near = NearestNames(name, known);
  if (near.empty()) return "";
  std::string text = "; did you mean ";
  for (std::size_t i = 0; i < near.size(); ++i) {
    if (i > 0) text += i + 1 == near.size() ? " or " : ", ";
    text += "\"" + near[i] + "\"";
  }
  return text + "?";
}
