#pragma once
// The checks of the ini fuzz target that need no plug-in objects, shared with the test that replays its regression
// inputs: the in-memory store's promises (what it holds writes out as text that reads back as the same store;
// every section and key it lists can be found) and the host's profile functions' (they stay within their buffers
// and terminate what they write).

#include <cstring>
#include <string>
#include <string_view>

#include "core/ini/MemIniHandler.h"
#include "fuzz/FuzzCheck.h"
#include "host/win/Profile.h"

// Loads text into store and checks it.
inline void FuzzIniStore(std::string_view text, MemIniHandler& store) {
  store.LoadText(text);
  const std::string saved = store.SaveText();
  MemIniHandler again;
  again.LoadText(saved);
  FUZZ_CHECK(again.SaveText() == saved);
  // Every section and key listed is found; where names repeat, the first of them answers. (A name holding a NUL
  // byte cannot be asked for: the store is asked by C string.)
  auto askable = [](const std::string& name) { return name.find('\0') == std::string::npos; };
  for (int s = 0; s < store.GetSectionCount(); ++s) {
    const IniSection* section = store.GetSection(s);
    FUZZ_CHECK(section);
    if (!askable(section->name)) continue;
    const IniSection* found = store.FindSection(section->name.c_str(), false);
    FUZZ_CHECK(found && found->name == section->name);
    if (found != section) continue;
    for (const auto& entry : section->entries) {
      if (!askable(entry->key)) continue;
      const IniEntry* e = store.FindKey(section->name.c_str(), entry->key.c_str(), false);
      FUZZ_CHECK(e && e->key == entry->key);
    }
  }
}

inline void CheckProfileList(const char* buf, DWORD written, DWORD size) {
  FUZZ_CHECK(written < size);
  FUZZ_CHECK(buf[written] == '\0');
}

// Reads the file at path through the profile functions. Each call reads the whole file again, as the functions
// promise to see it as it is now, so only the first few sections are asked for, and in each the first and the last
// key it lists: every lookup goes through the same code (the first match answers), and asking for every key made a
// run cost sections x keys reads of the file.
inline void FuzzProfileFile(const char* path) {
  constexpr DWORD kSize = 512;
  constexpr int kSectionsAsked = 8;
  char names[kSize];
  CheckProfileList(names, GetPrivateProfileSectionNamesA(names, kSize, path), kSize);
  int sections = 0;
  for (const char* name = names; *name && name < names + kSize && sections < kSectionsAsked;
       name += std::strlen(name) + 1, ++sections) {
    char lines[kSize];
    CheckProfileList(lines, GetPrivateProfileSectionA(name, lines, kSize, path), kSize);
    char keys[kSize];
    CheckProfileList(keys, GetPrivateProfileStringA(name, nullptr, "", keys, kSize, path), kSize);
    const char* first = keys;
    const char* last = nullptr;
    for (const char* key = keys; *key && key < keys + kSize; key += std::strlen(key) + 1) last = key;
    if (!last) continue;
    for (const char* key : {first, last}) {
      char value[64];
      const DWORD n = GetPrivateProfileStringA(name, key, "?", value, sizeof value, path);
      // (A value may hold a NUL byte of the file; it is copied as it stands, so only the end is checked.)
      FUZZ_CHECK(n < sizeof value && value[n] == '\0');
      GetPrivateProfileIntA(name, key, -1, path);
      if (last == first) break;  // one key: asked once
    }
  }
}
