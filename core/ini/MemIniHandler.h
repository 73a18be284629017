#pragma once
// MemIniHandler: a whole ini file held in memory as an ordered list of sections, each an ordered list of key/value
// entries. LoadFile reads the file once; Read and Write answer from memory; SaveFile writes the whole content back
// only when asked (never on destruction). Keeping the memory and the file in step is the owner's task.
//
// Order is creation order: file order after a load, then appended at the end. Section names and keys compare as
// case-sensitive byte strings ("Default" and "default" are two sections), and the first match in list order wins.
// The store parses its file itself, so sections that differ only in case stay apart, which the system's profile
// functions (case-insensitive) would merge.
//
// File format, as SaveFile writes it: for each section a line "[name]", then one line "key = value" per entry, every
// line ended by CR LF, nothing else. LoadFile reads that and hand-edited variants: LF, CR LF or CR line ends, blanks
// around names, keys and values dropped, the value after the first "=" (it may contain further "="), blank lines
// and lines starting with ";" skipped, lines before the first section and lines without "=" ignored.
//
// What the format cannot hold is refused by Write (0, nothing stored; see IniHandler::Storable), since it would
// come back from the file as something else. A value keeps its text, except that a reload drops blanks at either
// end of it.
//
// The path of a store is where its owner loads and saves it; Read and Write never touch the file.

#include "core/ini/IniHandler.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IniEntry {
  std::string key;
  std::string value;  // possibly empty
};

struct IniSection;
inline std::string_view IniNameOf(const IniEntry* e) {
  return e->key;
}

// The first item of each name among items that stay where they are (entries or sections, named by IniNameOf), for
// lookups by a view of a name. Open addressing over pointers to the items: adding an item allocates nothing but the
// table's occasional growth, as a store of a few thousand entries is loaded and written for every settings file.
template <typename Item>
class IniNameIndex {
 public:
  Item* Find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const std::size_t hash = Hash(name);
    for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      const Slot& s = slots_[at];
      if (!s.item) return nullptr;
      if (s.hash == hash && IniNameOf(s.item) == name) return s.item;
    }
  }
  // Indexes item under its name unless an item of that name is indexed already (the first one stays).
  void Add(Item* item) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const std::string_view name = IniNameOf(item);
    const std::size_t hash = Hash(name);
    for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      Slot& s = slots_[at];
      if (!s.item) {
        s = {item, hash};
        ++used_;
        return;
      }
      if (s.hash == hash && IniNameOf(s.item) == name) return;
    }
  }
  void Clear() {
    slots_.clear();
    used_ = 0;
  }

 private:
  struct Slot {
    Item* item = nullptr;
    std::size_t hash = 0;
  };
  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
  std::size_t Mask() const { return slots_.size() - 1; }
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 8 : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& s : old) {
      if (!s.item) continue;
      std::size_t at = s.hash & Mask();
      while (slots_[at].item) at = (at + 1) & Mask();
      slots_[at] = s;
    }
  }

  std::vector<Slot> slots_;  // a power of two long, at most half used
  std::size_t used_ = 0;
};

struct IniSection {
  std::string name;
  std::vector<std::unique_ptr<IniEntry>> entries;  // owned, so an entry stays where it is while others are added
  // The first entry of each key, kept by the store as it adds entries, so that a lookup does not walk them all.
  IniNameIndex<IniEntry> firstOfKey;
};

inline std::string_view IniNameOf(const IniSection* s) {
  return s->name;
}

class MemIniHandler : public IniHandler {
 public:
  MemIniHandler() = default;
  MemIniHandler(const char* folder, const char* fileName) : IniHandler(folder, fileName) {}
  ~MemIniHandler() override;

  // Copies the value into out (at most outSize - 1 characters, always terminated) and returns 1 when the entry
  // exists and its value is not empty; else out is "" and 0. Creates nothing.
  int Read(const char* section, const char* key, char* out, int outSize) override;
  int ReadWhole(const char* section, const char* key, std::string& out) override;
  // Sets the entry (a null value is the empty text), appending its section and the entry when missing; 1, or 0
  // for a section, key or value the file could not hold.
  int Write(const char* section, const char* key, const char* value) override;

  // The first section of that name; with create, a missing one is appended (a null name is the empty text).
  IniSection* FindSection(const char* name, bool create);
  // The first entry of key in the first section of that name; with create, a missing section and entry are
  // appended, the entry with an empty value.
  IniEntry* FindKey(const char* section, const char* key, bool create);
  // Destroys the first section of that name with its entries: 1, or 0 when there is none.
  int RemoveSection(const char* name);
  void Clear();

  int GetSectionCount() const { return static_cast<int>(sections_.size()); }
  const char* GetSectionName(int pos) const;  // null outside 0..GetSectionCount()-1
  const IniSection* GetSection(int pos) const;

  // Replaces the content by the file's. A missing file gives an empty store and true. False, with the content as
  // it was, for an empty path and for a file that exists but cannot be read.
  bool LoadFile(const char* path);
  // Writes the content to the file through a temporary file renamed into place. False for an empty path or when
  // any step fails (why, in *error when given); the previous file is then untouched.
  bool SaveFile(const char* path, std::string* error = nullptr);

  // The same without a file: the content becomes what the text holds, or is given as the text SaveFile writes.
  void LoadText(std::string_view text);
  std::string SaveText() const;

 private:
  // The first section of each name: stores of thousands of sections (a line effect's settings) are looked up once
  // per value read or written.
  void IndexSections();
  std::vector<std::unique_ptr<IniSection>> sections_;
  IniNameIndex<IniSection> firstOfName_;
  // The section the last lookup found: writers and readers go through a section's keys one after another.
  IniSection* lastFound_ = nullptr;
};
