/*
 * Saving runs through ChunkWriter, which grows the whole stream in one vector and back-patches
 * each chunk's length when EndChunk pops that chunk's header offset. Only at Finish are the bytes
 * handed to a ByteSink; the FileSink form writes them to a temporary file and renames it over the
 * target on Commit. Loading runs through ChunkReader, which keeps one absolute position and a
 * stack of open chunk bounds over a ByteSource, and checks every header and read against the
 * innermost bound before it touches the source. WriteValue and ReadValue sit on top of both and
 * turn scalars into little-endian bytes through PutLE and GetLE. The writer and the reader each
 * keep only their first error message.
 */
#include "host/sdk/ChunkIO.h"

#include "host/sdk/FileKind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The largest chunk length, header included, that the 4-byte length field can hold; Fits and
// WriteCString compare against it.
constexpr std::uint64_t kMaxChunkLength = 0xFFFFFFFFu;

// Whole, however long: the texts name files, and a cut file name is another file.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The first vsnprintf, on a null buffer, measures the text; the second formats it into a string of
// that size. The va_list is copied beforehand because the measuring pass uses up args. A negative
// count from a format error gives an empty string.
std::string Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // Passing size()+1 lets vsnprintf put its terminator just past the text, so none of the n
  // characters is dropped.
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  return text;
}

// Widens a stream offset to the type %llu expects, so the messages format the same way on every
// host.
unsigned long long Offset(std::uint64_t at) {
  return static_cast<unsigned long long>(at);
}

// Stores the low n bytes of bits, least significant first: PutLE(p, 0x1234, 2) gives p[0] = 0x34
// and p[1] = 0x12. GetLE reverses it.
void PutLE(std::uint8_t* p, std::uint64_t bits, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::uint64_t GetLE(const std::uint8_t* p, int n) {
  std::uint64_t bits = 0;
  for (int i = 0; i < n; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return bits;
}

// The file a write to `path` replaces: `path` itself, or what its chain of symbolic links leads to, a link's relative
// target taken from the link's folder. A dangling link leads to the file it names, which the write creates. Empty,
// with errno, when a link cannot be read or the chain does not end.
std::string FollowLinks(const std::string& path) {
  constexpr int kMaxLinks = 40;  // as the system's own limit on a path's links
  std::string at = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st {};
    // A path that cannot be lstat'ed (because it does not exist yet) or that is not a link ends
    // the chain; this is how a dangling link's target gets returned.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // st_size is the length of the link's text. The one extra byte shows whether readlink filled
    // the whole buffer, and 256 is used when the size is reported as 0.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) >= target.size()) continue;  // the link changed meanwhile: read it again
    target.resize(static_cast<size_t>(n));
    const size_t slash = at.rfind('/');
    // An absolute target replaces the path. A relative one is joined to the link's folder, or used
    // as it stands when the link path has no slash.
    at = target.front() == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  // Each of the 40 hops landed on another link.
  errno = ELOOP;
  return std::string();
}

// Supplies the words for Refuse's message; the last return covers any other non-regular mode.
const char* KindOfNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

}  // namespace

// ---- byte sinks ----------------------------------------------------------------------------------------------

ByteSink::~ByteSink() = default;

bool ByteSink::Commit() {
  return true;
}

MemorySink::~MemorySink() = default;

bool MemorySink::Write(const void* p, std::size_t n) {
  if (n == 0) return true;
  if (!p) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(p);
  bytes_.insert(bytes_.end(), bytes, bytes + n);
  return true;
}

// The steps run in a fixed order, and any of them can end construction with the sink failed:
// follow the links, look at the existing file, refuse a non-regular or read-only target, create
// the temporary file, then copy the owner and mode. Write and Commit check failed_, so a failed
// sink writes nothing.
FileSink::FileSink(std::string path) : path_(std::move(path)) {
  target_ = FollowLinks(path_);
  if (target_.empty()) {
    Fail("cannot follow the links of");
    return;
  }
  struct stat old {};
  // stat looks at target_, which FollowLinks left at the end of the chain. A failed stat means
  // there is no file to replace, so nothing is copied from one.
  const bool replacing = ::stat(target_.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) {
    Refuse(Printf("it is %s, not a regular file", KindOfNonRegular(old.st_mode)));
    return;
  }
  // The mode bits are checked themselves: a user who may override them (root) still must not, as the user who made
  // the file read-only meant it to stay as it is.
  if (replacing && ((old.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0)) {
    Refuse("it is read-only");
    return;
  }

  // The temporary file sits in the target's folder so the final rename never crosses file systems. O_EXCL with a
  // per-process counter keeps two saves, in this process or another, off each other's temporary file.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    // A name looks like a.scn.tmp.4711.0; the counter gives each attempt a new name. Only EEXIST
    // leads to another attempt; any other open error stops the loop at once.
    tempPath_ = Printf("%s.tmp.%ld.%u", target_.c_str(), static_cast<long>(::getpid()), counter++);
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    tempPath_.clear();
    Fail("cannot create a file beside");
    return;
  }
  if (replacing) {
    // Owner first: a change of owner clears the set-id bits that the mode then puts back. Only a privileged process
    // may give the file another owner, so that part is best effort.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      const int owned = ::fchown(fd_, old.st_uid, old.st_gid);
      static_cast<void>(owned);
    }
    // The low twelve mode bits hold the permissions plus the set-id and sticky bits. If fchmod
    // fails, Fail removes the temporary file.
    if (::fchmod(fd_, old.st_mode & 07777) != 0) Fail("cannot keep the permissions of");
  }
}

// Used for refusals that are not system errors, so errno is not read. The sink is marked failed,
// but no descriptor or temporary file exists yet to clean up.
void FileSink::Refuse(const std::string& why) {
  error_ = Printf("cannot replace %s: %s", path_.c_str(), why.c_str());
  failed_ = true;
}

// A sink that was never committed, whether it failed or was simply dropped, removes its temporary
// file so nothing partial stays beside the target.
FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void FileSink::Fail(const char* what) {
  // errno is captured before Printf and strerror can change it. Only the first failure's message
  // is kept; later failures still close and unlink.
  const int err = errno;
  if (!failed_) error_ = Printf("%s %s: %s", what, path_.c_str(), std::strerror(err));
  failed_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

bool FileSink::Write(const void* p, std::size_t n) {
  if (failed_ || committed_) return false;
  const auto* at = static_cast<const char*>(p);
  while (n > 0) {
    // Each call writes at most 1 GiB, and the loop continues after short writes. An interrupted
    // call is retried, and a write of 0 bytes is reported as a full disk so the message names a
    // cause.
    const ssize_t written = ::write(fd_, at, std::min<std::size_t>(n, 1u << 30));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      Fail("cannot write");
      return false;
    }
    at += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

bool FileSink::Commit() {
  // A sink commits at most once; after a success or a failure, every later call returns false.
  if (failed_ || committed_) return false;
  // Flush before the rename: otherwise a crash soon after could leave the new name on an empty file.
  if (::fsync(fd_) != 0) {
    Fail("cannot flush");
    return false;
  }
  // fd_ is cleared before close so that, if close fails, Fail does not close the descriptor a
  // second time; the temporary file is still unlinked.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    Fail("cannot close");
    return false;
  }
  // The temporary file is in target_'s folder, so rename replaces target_ in one step, and a link
  // in front of it stays a link.
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace");
    return false;
  }
  committed_ = true;
  tempPath_.clear();
  return true;
}

// ---- byte sources --------------------------------------------------------------------------------------------

ByteSource::~ByteSource() = default;

MemorySource::MemorySource(const void* p, std::size_t n) {
  // A null pointer or a zero count leaves the source empty.
  if (p && n) bytes_.assign(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
}

MemorySource::~MemorySource() = default;

std::size_t MemorySource::ReadAt(std::uint64_t offset, void* p, std::size_t n) {
  // Returns 0 when the offset is past the end or nothing is asked for; otherwise clamps to what is
  // left. With size 10, offset 8 and n 5, it copies 2 bytes.
  if (offset >= bytes_.size() || n == 0 || !p) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
  std::memcpy(p, bytes_.data() + offset, n);
  return n;
}

FileSource::FileSource(const std::string& path, std::uint64_t maxBytes) {
  std::string bytes;
  // Any result other than kOk leaves bytes_ empty and open_ false, with why_ as ReadBoundedFile
  // set it.
  if (ReadBoundedFile(path, maxBytes, bytes, &why_) != FileRead::kOk) return;
  bytes_.assign(bytes.begin(), bytes.end());
  open_ = true;
}

FileSource::~FileSource() = default;

FailAfterSource::~FailAfterSource() = default;

std::size_t FailAfterSource::ReadAt(std::uint64_t offset, void* p, std::size_t n) {
  // A read that straddles failAfter is cut off there, so the caller gets a short count: with
  // failAfter 100, offset 96 and n 10, it reads 4 bytes.
  if (offset >= failAfter_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, failAfter_ - offset));
  return inner_.ReadAt(offset, p, n);
}

// ---- saving --------------------------------------------------------------------------------------------------

ISave::~ISave() = default;

ChunkWriter::~ChunkWriter() = default;

// Keeps only the first message; later misuses still return errors but do not replace it.
void ChunkWriter::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
}

bool ChunkWriter::Fits(std::size_t more) const {
  // The length is measured from the outermost open chunk, which contains every inner one, so one
  // check bounds them all. An outer chunk at offset 0 holding 0xFFFFFFF0 bytes fits 15 more bytes,
  // but not 16.
  return open_.empty() || bytes_.size() - open_.front() + more <= kMaxChunkLength;
}

void ChunkWriter::BeginChunk(USHORT id) {
  // A refused chunk is still recorded so the caller's EndChunk stays paired and the first error is the one kept.
  if (open_.size() >= static_cast<std::size_t>(kMaxChunkDepth))
    Fail(Printf("chunk 0x%04X nested deeper than %d levels", id, kMaxChunkDepth));
  if (!Fits(kChunkHeaderSize)) Fail(Printf("chunk 0x%04X starts beyond the 4 GiB chunk limit", id));
  // The header goes in with a zero length; EndChunk fills it in once the chunk's size is known.
  open_.push_back(bytes_.size());
  std::uint8_t header[kChunkHeaderSize] = {};
  PutLE(header, id, 2);
  bytes_.insert(bytes_.end(), header, header + kChunkHeaderSize);
}

void ChunkWriter::EndChunk() {
  if (open_.empty()) {
    Fail("EndChunk with no chunk open");
    return;
  }
  // The length counts the header and the payload. A header at offset 10 followed by 4 payload
  // bytes ends at 20, so 10 is stored at offsets 12 to 15.
  const std::size_t start = open_.back();
  open_.pop_back();
  PutLE(bytes_.data() + start + 2, bytes_.size() - start, 4);
}

IOResult ChunkWriter::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
  // Set to zero first, so a refused write reports 0 bytes.
  if (nwrit) *nwrit = 0;
  // The loader would take top-level bytes for a chunk header, so they are refused rather than written.
  if (open_.empty()) {
    Fail("data written outside any chunk");
    return IO_ERROR;
  }
  // The id of the innermost open chunk, read back from its header; it is used only in the
  // messages.
  const USHORT id = static_cast<USHORT>(GetLE(bytes_.data() + open_.back(), 2));
  if (nbytes > 0 && !buf) {
    Fail(Printf("write from a null buffer in chunk 0x%04X", id));
    return IO_ERROR;
  }
  if (!Fits(nbytes)) {
    Fail(Printf("chunk 0x%04X grows past the 4 GiB chunk limit", id));
    return IO_ERROR;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buf);
  if (nbytes > 0) bytes_.insert(bytes_.end(), bytes, bytes + nbytes);
  if (nwrit) *nwrit = nbytes;
  return IO_OK;
}

IOResult ChunkWriter::WriteCString(const char* s) {
  if (!s) s = "";
  const std::size_t n = std::strlen(s) + 1;
  // Checked before the count is narrowed to ULONG. n includes the terminator, so an empty string
  // writes one byte.
  if (n > kMaxChunkLength) {
    Fail("string longer than the 4 GiB chunk limit");
    return IO_ERROR;
  }
  ULONG written = 0;
  return Write(s, static_cast<ULONG>(n), &written);
}

bool ChunkWriter::Finish(ByteSink& sink) {
  // An open chunk would leave a zero length in its header, so it becomes the error, and the
  // message names the innermost one.
  if (error_.empty() && !open_.empty())
    Fail(Printf("chunk 0x%04X was never ended", static_cast<unsigned>(GetLE(bytes_.data() + open_.back(), 2))));
  if (!error_.empty()) return false;
  // Commit is reached only after every byte has been written.
  return sink.Write(bytes_.data(), bytes_.size()) && sink.Commit();
}

// ---- loading -------------------------------------------------------------------------------------------------

ILoad::~ILoad() = default;

ChunkReader::~ChunkReader() = default;

// Records the first message without failing the reader; this is for a loader's mistakes. Corrupt
// also sets failed_, for faults in the stream itself.
void ChunkReader::Note(const std::string& why) {
  if (error_.empty()) error_ = why;
}

IOResult ChunkReader::Corrupt(const std::string& why) {
  Note(why);
  failed_ = true;
  return IO_ERROR;
}

IOResult ChunkReader::NextHeader(Header* h, std::string* why) {
  // The level ends at the innermost open chunk's end, or at the stream size when no chunk is open.
  // With end 104 and pos_ 100, only 4 bytes remain, too few for a 6-byte header.
  const std::uint64_t end = LevelEnd();
  if (pos_ >= end) return IO_END;
  const char* bound = open_.empty() ? "the end of the stream" : "its parent chunk";
  if (end - pos_ < kChunkHeaderSize) {
    *why = Printf("chunk header at offset %llu is cut short by %s", Offset(pos_), bound);
    return IO_ERROR;
  }
  std::uint8_t bytes[kChunkHeaderSize];
  if (source_.ReadAt(pos_, bytes, kChunkHeaderSize) != kChunkHeaderSize) {
    *why = Printf("cannot read the chunk header at offset %llu", Offset(pos_));
    return IO_ERROR;
  }
  h->id = static_cast<USHORT>(GetLE(bytes, 2));
  h->length = static_cast<ULONG>(GetLE(bytes + 2, 4));
  // A length below 6 would end the chunk before its own payload starts.
  if (h->length < kChunkHeaderSize) {
    *why = Printf("chunk 0x%04X at offset %llu has length %lu, less than its header", h->id, Offset(pos_),
                  static_cast<unsigned long>(h->length));
    return IO_ERROR;
  }
  // Compared against end - pos_, which is positive after the IO_END check. At pos_ 100 with end
  // 150, a length of 60 is refused.
  if (h->length > end - pos_) {
    *why = Printf("chunk 0x%04X at offset %llu (length %lu) reaches past %s", h->id, Offset(pos_),
                  static_cast<unsigned long>(h->length), bound);
    return IO_ERROR;
  }
  return IO_OK;
}

IOResult ChunkReader::OpenChunk() {
  // A failed reader stays failed. IO_END is passed on without failing the reader, because an
  // exhausted level is normal.
  if (failed_) return IO_ERROR;
  Header h;
  std::string why;
  const IOResult result = NextHeader(&h, &why);
  if (result == IO_END) return IO_END;
  if (result != IO_OK) return Corrupt(why);
  // Only the nesting depth is checked here; NextHeader has already checked the header itself.
  if (open_.size() >= static_cast<std::size_t>(kMaxChunkDepth))
    return Corrupt(
        Printf("chunk 0x%04X at offset %llu is nested deeper than %d levels", h.id, Offset(pos_), kMaxChunkDepth));
  // payloadStart and end are absolute stream offsets. pos_ moves just past the header, onto the
  // payload or the first sub-chunk.
  open_.push_back({h.id, pos_ + kChunkHeaderSize, pos_ + h.length});
  pos_ += kChunkHeaderSize;
  return IO_OK;
}

USHORT ChunkReader::CurChunkID() {
  return open_.empty() ? 0 : open_.back().id;
}

ULONG ChunkReader::CurChunkLength() {
  // end - payloadStart is the header's length minus 6.
  return open_.empty() ? 0 : static_cast<ULONG>(open_.back().end - open_.back().payloadStart);
}

IOResult ChunkReader::Read(void* buf, ULONG nbytes, ULONG* nread) {
  if (nread) *nread = 0;
  if (failed_) return IO_ERROR;
  if (open_.empty()) {
    Note(Printf("read at offset %llu with no chunk open", Offset(pos_)));
    return IO_ERROR;
  }
  // An empty read succeeds before the buffer is checked, so a null buffer is accepted in that
  // case.
  if (nbytes == 0) return IO_OK;
  if (!buf) {
    Note("read into a null buffer");
    return IO_ERROR;
  }
  const Open& chunk = open_.back();
  // The read is clamped to the chunk. With end 110, pos_ 106 and nbytes 8, 4 bytes are read, pos_
  // becomes 110 and *nread is 4; IO_ERROR then comes through Note, without failing the reader.
  const auto want = static_cast<ULONG>(std::min<std::uint64_t>(nbytes, chunk.end - pos_));
  const std::size_t got = want > 0 ? source_.ReadAt(pos_, buf, want) : 0;
  pos_ += got;
  if (nread) *nread = static_cast<ULONG>(got);
  // Getting fewer bytes than the chunk holds means the source itself failed, and that does fail
  // the reader.
  if (got < want) return Corrupt(Printf("cannot read chunk 0x%04X at offset %llu", chunk.id, Offset(pos_)));
  if (want < nbytes) {
    Note(Printf("read of %lu bytes at offset %llu runs past the end of chunk 0x%04X",
                static_cast<unsigned long>(nbytes), Offset(pos_ - got), chunk.id));
    return IO_ERROR;
  }
  return IO_OK;
}

IOResult ChunkReader::ReadCString(CStr* s) {
  if (failed_) return IO_ERROR;
  if (open_.empty() || !s) {
    Note(Printf("string read at offset %llu with no chunk open", Offset(pos_)));
    return IO_ERROR;
  }
  const Open& chunk = open_.back();
  std::string text;
  // The scan advances `at` and leaves pos_ alone until a NUL turns up, so a string without one
  // consumes nothing.
  std::uint64_t at = pos_;
  char piece[256];
  while (at < chunk.end) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, chunk.end - at));
    const std::size_t got = source_.ReadAt(at, piece, want);
    // Only the bytes actually got are searched. A NUL found in a short piece still completes the
    // string, since everything before it was read.
    if (const void* nul = std::memchr(piece, 0, got)) {
      const auto n = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
      text.append(piece, n);
      // The +1 steps over the NUL.
      pos_ = at + n + 1;
      *s = CStr(std::move(text));
      return IO_OK;
    }
    if (got < want) return Corrupt(Printf("cannot read chunk 0x%04X at offset %llu", chunk.id, Offset(at + got)));
    text.append(piece, got);
    at += got;
  }
  Note(Printf("string at offset %llu has no terminator before the end of chunk 0x%04X", Offset(pos_), chunk.id));
  return IO_ERROR;
}

IOResult ChunkReader::CloseChunk() {
  if (open_.empty()) {
    Note(Printf("CloseChunk at offset %llu with no chunk open", Offset(pos_)));
    return IO_ERROR;
  }
  // Jumping to the recorded end skips any unread payload and sub-chunks. The chunk is popped even
  // when the reader has failed, so the loader's open and close calls stay paired.
  pos_ = open_.back().end;
  open_.pop_back();
  return failed_ ? IO_ERROR : IO_OK;
}

USHORT ChunkReader::PeekNextChunkID() {
  // The depth check matches OpenChunk's, so 0 is returned wherever OpenChunk would refuse.
  // NextHeader's message is discarded, so peeking never fails the reader or sets Error().
  if (failed_ || open_.size() >= static_cast<std::size_t>(kMaxChunkDepth)) return 0;
  Header h;
  std::string why;
  return NextHeader(&h, &why) == IO_OK ? h.id : 0;
}

// ---- typed values --------------------------------------------------------------------------------------------

namespace {

// The public callers pass n as 2 or 4. The written count is not checked, only the result.
IOResult WriteBits(ISave* isave, std::uint64_t bits, int n) {
  if (!isave) return IO_ERROR;
  std::uint8_t bytes[8];
  PutLE(bytes, bits, n);
  ULONG written = 0;
  return isave->Write(bytes, static_cast<ULONG>(n), &written);
}

IOResult ReadBits(ILoad* iload, std::uint64_t* bits, int n) {
  if (!iload) return IO_ERROR;
  std::uint8_t bytes[8];
  ULONG got = 0;
  // Getting fewer than n bytes counts as an error even when Read returned IO_OK.
  if (iload->Read(bytes, static_cast<ULONG>(n), &got) != IO_OK || got != static_cast<ULONG>(n)) return IO_ERROR;
  *bits = GetLE(bytes, n);
  return IO_OK;
}

template <typename T>
IOResult ReadInto(ILoad* iload, T* v) {
  std::uint64_t bits = 0;
  // Nothing is stored into *v unless all the bytes arrived, which is what keeps *v unchanged on
  // IO_ERROR.
  if (!v || ReadBits(iload, &bits, sizeof(T)) != IO_OK) return IO_ERROR;
  // 4-byte types are copied bitwise from a uint32. For float, this restores its IEEE-754 bits
  // instead of converting the number.
  if constexpr (sizeof(T) == 4) {
    const auto narrow = static_cast<std::uint32_t>(bits);
    std::memcpy(v, &narrow, sizeof narrow);
  } else {
    *v = static_cast<T>(bits);
  }
  return IO_OK;
}

}  // namespace

IOResult WriteValue(ISave* isave, std::uint16_t v) {
  return WriteBits(isave, v, 2);
}
IOResult WriteValue(ISave* isave, std::int32_t v) {
  // Stored as two's-complement bits: -1 becomes FF FF FF FF.
  return WriteBits(isave, static_cast<std::uint32_t>(v), 4);
}
IOResult WriteValue(ISave* isave, std::uint32_t v) {
  return WriteBits(isave, v, 4);
}
IOResult WriteValue(ISave* isave, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return WriteBits(isave, bits, 4);
}

IOResult ReadValue(ILoad* iload, std::uint16_t* v) {
  return ReadInto(iload, v);
}
IOResult ReadValue(ILoad* iload, std::int32_t* v) {
  return ReadInto(iload, v);
}
IOResult ReadValue(ILoad* iload, std::uint32_t* v) {
  return ReadInto(iload, v);
}
IOResult ReadValue(ILoad* iload, float* v) {
  return ReadInto(iload, v);
}
