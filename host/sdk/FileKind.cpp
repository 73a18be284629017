/*
 * Classifies paths with stat before anything opens them, and reads regular files whole under a
 * byte bound. ReadBoundedFile builds on WhyNotAFile's words: "no such file" becomes kMissing,
 * other kinds are refused with a message. It then opens without blocking and checks the opened
 * descriptor again, since the path may have changed after the first look. Every failure path
 * closes the descriptor and empties and releases the buffer before reporting.
 */
#include "host/sdk/FileKind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

std::string WhyNotAFile(const std::string& path) {
  if (path.empty()) return "no file given";
  struct stat st {};
  // ENOTDIR, a file standing where a folder is needed on the way, also counts as missing; other
  // errors keep the system's text.
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
  if (S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "is a socket, not a file";
  return "is not a regular file";
}

bool IsFifo(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

namespace {

std::string SizeInWords(std::uint64_t bytes) {
  // Only exact multiples get a unit: 16777216 gives "16 MiB", 2048 gives "2 KiB", 1536 gives "1536
  // bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

FileRead ReadBoundedFile(const std::string& path, std::uint64_t maxBytes, std::string& bytes, std::string* why) {
  bytes.clear();
  auto fail = [&](const std::string& reason) {
    bytes.clear();
    bytes.shrink_to_fit();
    if (why) *why = reason;
    return FileRead::kFailed;
  };
  const std::string reason = WhyNotAFile(path);
  if (reason == "no such file") {
    if (why) *why = reason;
    return FileRead::kMissing;
  }
  // Reasons that already begin with "is " are used as they stand; system errors get the "cannot be
  // opened: " prefix.
  if (!reason.empty()) return fail(reason.rfind("is ", 0) == 0 ? reason : "cannot be opened: " + reason);
  // Opened without waiting (a FIFO put in the file's place since the look would block the open), then looked at
  // again: what was checked above may have been replaced.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      if (why) *why = "no such file";
      return FileRead::kMissing;
    }
    return fail(std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // If fstat fails, st stays zeroed, so the generic "is not a regular file" is reported.
    return fail(S_ISFIFO(st.st_mode) ? "is a FIFO, not a file" : "is not a regular file");
  }
  auto tooLarge = [&] { return "is larger than " + SizeInWords(maxBytes) + ", more than such a file may hold"; };
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    return fail(tooLarge());
  }
  try {
    // Reserving the stat size avoids regrowth for an unchanged file; a bad_alloc here or in append
    // becomes a failure below instead of escaping.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      // A read interrupted by a signal is simply retried.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int readErrno = errno;
        close(fd);
        return fail(std::string("cannot be read: ") + std::strerror(readErrno));
      }
      if (got == 0) break;
      // A file that grows while it is read is held to the bound too.
      if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
        close(fd);
        return fail(tooLarge());
      }
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    close(fd);
    return fail("is too large to be held in memory");
  }
  close(fd);
  return FileRead::kOk;
}
