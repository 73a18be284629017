#pragma once
// The Windows profile (ini) functions, narrow-character forms, with the behaviour callers rely on on Windows.
//
// File format, read line by line (LF or CR LF line ends):
// - "[name]" (blanks around the line and inside the brackets ignored, text after "]" ignored) starts a section;
//   a line that starts with "[" but has no "]" is an ordinary line.
// - "key=value" belongs to the current section; key and value are trimmed of blanks (spaces and tabs).
// - Lines starting with ";" are comments; blank lines are ignored. Lines before the first section belong to no
//   section and are never found by a lookup.
// Section and key names compare case-insensitively (ASCII); where a name occurs twice, the first one wins.
//
// Every call reads the file again: nothing is cached, so a change made by another writer is seen at once.
// Paths may use "\" separators (see NormalizeWinPath). A null or missing path reads as a missing file.
//
// Lists ("double-NUL" lists) are NUL-terminated strings followed by one more NUL. When a list does not fit in
// `size` characters, what fits is written, the buffer still ends in two NULs, and the result is size - 2; callers
// detect truncation by that result and retry with a larger buffer.

#include <memory>

#include "host/win/WinTypes.h"

// Copies the value of `key` in `section` into `out`, or `defaultValue` ("" when null) when the file, the section
// or the key is missing. A value enclosed in a matching pair of double or single quotes loses the quotes. Copies
// at most size - 1 characters, always NUL-terminates when size > 0, and returns the number of characters copied
// (size 0: writes nothing, returns 0).
// With key == NULL, `out` receives the section's key names as a double-NUL list; with section == NULL, the
// file's section names (as GetPrivateProfileSectionNamesA). Missing section or file: an empty list and 0.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size, LPCSTR path);

// The leading decimal integer of the value (an optional "-", then digits up to the first other character; no
// digits give 0; values beyond the int range are clamped). `defaultValue` when the key is missing or its value
// empty. Negative numbers come back as their two's-complement UINT, as on Windows.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR path);

// Sets `key` in `section` to `value`, writing a "key=value" line:
// - an existing key (first match) is replaced in place, keeping the key's spelling from the file;
// - a new key goes after the last entry line of its section, before blank lines or the next section;
// - a new section ("[section]" then the key) goes at the end of the file, which is created if missing (its
//   folder is not).
// value == NULL deletes the key; key == NULL deletes the section with all its lines; (NULL, NULL, NULL, path) is
// the flush request of the Windows API and does nothing here, as there is no cache. Deleting something absent
// succeeds without touching the file.
// Every line the call does not change keeps its bytes; every line of the written file ends in CR LF. The new
// content goes to a temporary file beside the target and is renamed over it, so a failed write (folder missing,
// file unreadable or unwritable, disk full) returns FALSE and leaves the previous file as it was.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path);

// The file's section names in file order (duplicates included) as a double-NUL list; returns the characters
// written without the final NUL, or size - 2 when truncated. A missing file gives an empty list and 0.
DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR path);

// The lines of `section` as a double-NUL list: "key=value" with the blanks around the line and the "=" removed
// (the value keeps any quotes), lines without "=" trimmed, blank and comment lines left out. Returns the
// characters written without the final NUL, or size - 2 when truncated; a missing section or file gives an empty
// list and 0.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD size, LPCSTR path);

struct ProfileText;

// The file as it was when the snapshot was made, answering single-value lookups exactly as
// GetPrivateProfileStringA(section, key, ...) would have answered them then. For a reader that takes many values of
// one file at once (a curve's two dozen keys): one read of the file, and one state of it, instead of one per value.
// A missing or unreadable file answers every lookup with its default.
class ProfileSnapshot {
 public:
  explicit ProfileSnapshot(LPCSTR path);
  ~ProfileSnapshot();
  ProfileSnapshot(const ProfileSnapshot&) = delete;
  ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

  // As GetPrivateProfileStringA with a section and a key (null section or key: the default).
  DWORD GetString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size) const;

 private:
  std::unique_ptr<ProfileText> text_;
};

#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define WritePrivateProfileString WritePrivateProfileStringA
#define GetPrivateProfileSectionNames GetPrivateProfileSectionNamesA
#define GetPrivateProfileSection GetPrivateProfileSectionA
