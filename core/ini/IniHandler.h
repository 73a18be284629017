#pragma once
// IniHandler: one ini-style settings file, read and written a key at a time. This base goes to the file on every
// call through the system's profile functions (names compare without regard to case there); MemIniHandler keeps
// a whole file in memory instead. The typed operations below are defined once here and work on either store
// through the two virtual operations Write and Read.
//
// Paths: a store is bound to folder + file name (both must be non-empty) or to one whole path; a path that does not
// fit kIniPathSize is refused rather than cut to another file's name. A store with an empty path reads nothing
// (empty text, 0) and writes nothing (0), so no settings file ever lands at the root of the file system when the
// settings folder is unknown.
//
// Values are narrow text: numbers as "%d" and "%f", colours as "%f %f %f", nodes by name. A value that is present
// but does not parse as the number asked for counts as missing: the typed reads then return 0 and leave their
// output as it was.

#include "host/sdk/ClassId.h"
#include "host/sdk/Color.h"
#include "host/sdk/Point.h"

#include <memory>
#include <string>

class INode;
class ProfileSnapshot;

// Size of a store's path buffer, terminator included.
constexpr int kIniPathSize = 1024;
// Size of the text buffers of the typed reads and of FormatText128, terminator included.
constexpr int kIniTextSize = 128;
// Size of the buffer ReadName uses.
constexpr int kIniNameSize = 256;

class IniHandler {
 public:
  IniHandler();
  IniHandler(const char* folder, const char* fileName);
  IniHandler(const IniHandler&) = delete;
  IniHandler& operator=(const IniHandler&) = delete;
  virtual ~IniHandler();

  // Folder followed by file name when both are non-empty, else the empty path; false when the result is empty.
  bool SetPath(const char* folder, const char* fileName);
  // The whole path; false (and the empty path) for a null, empty or too long path.
  bool SetPath(const char* path);
  const char* GetPath() const { return path_; }

  // Sets key in section to value in the file (the system creates the file and the section); a null value is the
  // empty text. Nonzero when written; 0, writing nothing, for a section, key or value the file could not hold as
  // itself (see Storable).
  virtual int Write(const char* section, const char* key, const char* value);
  // Copies the value of key in section into out, at most outSize - 1 characters and always terminated (nothing for
  // outSize <= 0). Nonzero only when the value is not empty; a missing file, section or key gives "" and 0.
  virtual int Read(const char* section, const char* key, char* out, int outSize);
  // The whole value of key in section, however long, up to its first NUL (a value Read would give cut to its
  // buffer): 1 when it is not empty, else "" and 0, as Read.
  virtual int ReadWhole(const char* section, const char* key, std::string& out);

  int WriteInt(const char* section, const char* key, int v);
  int WriteFloat(const char* section, const char* key, float v);  // "%f": six decimals
  int WriteColor(const char* section, const char* key, const Color& c);
  // 1 without writing anything for a null node, else the node's name.
  int WriteNodeName(const char* section, const char* key, INode* node);
  int WriteSuperClassID(const char* section, SClass_ID sclass);  // key "SClass_ID"
  int WriteClassID(const char* section, const Class_ID& id);     // key "Class_ID", "%u %u"

  // 1 and out set when the value is present and parses; else 0 and out untouched.
  int ReadInt(const char* section, const char* key, int& out);
  int ReadFloat(const char* section, const char* key, float& out);  // finite numbers only
  int ReadSuperClassID(const char* section, SClass_ID& out);
  // The value of key "Name", as Read with the given buffer (kIniNameSize by convention).
  int ReadName(const char* section, char* out, int outSize = kIniNameSize);
  // The value of key "Name" whole, as ReadWhole.
  int ReadName(const char* section, std::string& out) { return ReadWhole(section, "Name", out); }

  // Whether an entry reads back from an ini file as written: no line break anywhere; section name and key not
  // empty and without blanks at either end; no "]" in the section name; no "=" in the key and no "[" or ";"
  // starting it. A value may be anything without a line break (blanks at its ends are lost on reading).
  static bool Storable(const char* section, const char* key, const char* value);

 private:
  char path_[kIniPathSize];
};

// The user-default files of the stroke texture, the brush detail and the reflection map, each bound to its file in
// the settings folder (empty when the folder is unknown).
class StrokeIniHandler : public IniHandler {
 public:
  StrokeIniHandler();
  ~StrokeIniHandler() override;
};

class BrushDetailIniHandler : public IniHandler {
 public:
  BrushDetailIniHandler();
  ~BrushDetailIniHandler() override;
};

class RefMapIniHandler : public IniHandler {
 public:
  RefMapIniHandler();
  ~RefMapIniHandler() override;
};

// A store's file as it was when the snapshot was made, read once: for readers that take many values of it at a time
// (a curve, a block's defaults), which would otherwise read the whole file again for every value. Reads answer as
// the store's Read answered then; writes are refused (0), since the snapshot would not show them.
class IniFileSnapshot : public IniHandler {
 public:
  explicit IniFileSnapshot(const IniHandler& store);
  ~IniFileSnapshot() override;

  int Write(const char* section, const char* key, const char* value) override;
  int Read(const char* section, const char* key, char* out, int outSize) override;

 private:
  std::unique_ptr<ProfileSnapshot> file_;  // null for a store without a path
};

// Writes v as printf's "%f" writes it (six decimals), terminated; returns the length. A float takes at most 47
// characters, so the text always fits.
int FormatFixed6(char (&out)[kIniTextSize], float v);

// Text parsers of the stored formats. Each returns 1 and sets out when the whole text (blanks aside) is the
// expected numbers, else 0 with out untouched.
int ParseInt(const char* text, int& out);
int ParseFloat(const char* text, float& out);       // finite numbers only
int ParseClassID(const char* text, Class_ID& out);  // "%u %u"
int ParsePoint3(const char* text, Point3& out);     // "%f %f %f", finite numbers only

// The scene node named `name` (null when there is none, when name is null or empty, or without a host), always 1.
int FindNodeByName(const char* name, INode*& out);
