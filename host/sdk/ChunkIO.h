#pragma once
// Scene-file chunk streams: ISave for writing, ILoad for reading, over byte sinks and sources so the same code
// runs against files, memory buffers and fault-injecting wrappers.
//
// Stream format, little-endian on every host: a sequence of chunks, each
//   uint16 id | uint32 length | payload
// where length counts the 6-byte header plus the payload. A payload is raw bytes or further chunks; the format
// carries no flag for which, the loader knows what it expects. Nesting is limited to kMaxChunkDepth levels, and
// no chunk may be longer than 0xFFFFFFFF bytes including its header.
//
// Strings (WriteCString / ReadCString) are stored as their bytes followed by one NUL.
//
// Reading never trusts the stream: every header is checked against its parent chunk and the stream, every read
// against the current chunk, so a truncated or corrupt stream gives IO_ERROR and never reads out of bounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/sdk/CStr.h"
#include "host/sdk/IOResult.h"
#include "host/win/WinTypes.h"

inline constexpr int kMaxChunkDepth = 64;
inline constexpr ULONG kChunkHeaderSize = 6;

// ---- byte sinks ----------------------------------------------------------------------------------------------

// Receives the finished bytes of a save. Write may be called several times, then Commit once; a sink that is
// destroyed without a successful Commit must leave no partial result behind where readers would find it.
class ByteSink {
 public:
  virtual ~ByteSink();
  // False when not every byte could be written; the sink is then unusable and Commit fails.
  virtual bool Write(const void* p, std::size_t n) = 0;
  // Makes what was written final. The default has nothing to do.
  virtual bool Commit();
};

class MemorySink : public ByteSink {
 public:
  ~MemorySink() override;
  bool Write(const void* p, std::size_t n) override;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Writes to a temporary file beside `path` and renames it over `path` on Commit, so `path` is either its previous
// contents or the complete new ones. Any failure (the folder missing, a short write, a failed flush or rename)
// makes Write or Commit return false, removes the temporary file and leaves `path` as it was.
//
// What the user set on the file stays: a symbolic link is written through, the file it leads to being replaced in
// its own folder (the link stays a link); a file that replaces another keeps its permissions (and, where the
// process may set them, its owner and group). A target that is read-only (no write permission in its mode, even for
// a user who could override that) or is no regular file (a device, a FIFO, a socket, a folder) is refused before
// anything is written. New files get the usual permissions (0666 less the umask).
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::string path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool Write(const void* p, std::size_t n) override;
  bool Commit() override;
  // Why the last Write or Commit failed, for the user; empty when nothing failed.
  const std::string& Error() const { return error_; }
  // The temporary file being written; empty before it is made and once it is renamed into place or removed.
  const std::string& TempPath() const { return tempPath_; }

 private:
  void Fail(const char* what);

  void Refuse(const std::string& why);

  std::string path_;
  std::string target_;  // the file that is replaced: path_, or where its links lead
  std::string tempPath_;
  std::string error_;
  int fd_ = -1;
  bool failed_ = false;
  bool committed_ = false;
};

// ---- byte sources --------------------------------------------------------------------------------------------

// Random access to a stream of known size. Reading by offset lets the loader peek at headers and skip chunks
// without a seek state of its own.
class ByteSource {
 public:
  virtual ~ByteSource();
  virtual std::uint64_t Size() const = 0;
  // Copies up to n bytes starting at `offset` into p and returns how many were copied. Fewer than n means the
  // bytes could not be had: past the end of the stream, or a read fault.
  virtual std::size_t ReadAt(std::uint64_t offset, void* p, std::size_t n) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource() = default;
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemorySource(const void* p, std::size_t n);
  ~MemorySource() override;

  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* p, std::size_t n) override;

 protected:
  std::vector<std::uint8_t> bytes_;
};

// The largest saved scene a FileSource reads by default.
constexpr std::uint64_t kMaxSavedSceneBytes = std::uint64_t{512} << 20;

// The whole file, read into memory on construction. A file that cannot be read (missing, not a regular file,
// larger than maxBytes) gives an empty source, IsOpen() false and Why() in words; callers report that instead of
// loading an empty scene.
class FileSource : public MemorySource {
 public:
  explicit FileSource(const std::string& path, std::uint64_t maxBytes = kMaxSavedSceneBytes);
  ~FileSource() override;
  bool IsOpen() const { return open_; }
  const std::string& Why() const { return why_; }

 private:
  bool open_ = false;
  std::string why_;
};

// Fault injection: the stream has the inner source's size, but no byte at or beyond `failAfter` can be read, as
// when a disk fails part way through a file.
class FailAfterSource : public ByteSource {
 public:
  FailAfterSource(ByteSource& inner, std::uint64_t failAfter) : inner_(inner), failAfter_(failAfter) {}
  ~FailAfterSource() override;

  std::uint64_t Size() const override { return inner_.Size(); }
  std::size_t ReadAt(std::uint64_t offset, void* p, std::size_t n) override;

 private:
  ByteSource& inner_;
  std::uint64_t failAfter_;
};

// ---- saving --------------------------------------------------------------------------------------------------

class ISave {
 public:
  virtual ~ISave();
  virtual void BeginChunk(USHORT id) = 0;
  virtual void EndChunk() = 0;
  // Appends nbytes from buf, verbatim, to the current chunk; *nwrit (when not null) gets the count written.
  // Numbers should go through WriteValue so the file stays little-endian.
  virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) = 0;
  // Appends s and a NUL terminator; a null s is written as the empty string.
  virtual IOResult WriteCString(const char* s) = 0;
};

// Builds the stream in memory (a chunk's length is known only at its end) and hands the finished bytes to a sink.
//
// A misuse (EndChunk with no chunk open, data written outside any chunk, nesting deeper than kMaxChunkDepth, a
// chunk past the size limit) does not stop the caller but marks the save failed, so Finish refuses to produce a
// file that would not read back as written. Write returns IO_ERROR for what it refuses.
class ChunkWriter : public ISave {
 public:
  ChunkWriter() = default;
  ~ChunkWriter() override;

  void BeginChunk(USHORT id) override;
  void EndChunk() override;
  IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) override;
  IOResult WriteCString(const char* s) override;

  // Sends the stream to `sink` and commits it. False, with the sink untouched, when the save failed or a chunk is
  // still open (which then counts as the save's error); false when the sink fails.
  bool Finish(ByteSink& sink);
  // True when every chunk is closed and nothing went wrong.
  bool Complete() const { return error_.empty() && open_.empty(); }
  // The first misuse, for the user; empty while none happened.
  const std::string& Error() const { return error_; }
  // The stream so far; complete once Complete() holds.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  void Fail(const std::string& why);
  bool Fits(std::size_t more) const;

  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;  // offsets of the headers of the open chunks, outermost first
  std::string error_;
};

// ---- loading -------------------------------------------------------------------------------------------------

class ILoad {
 public:
  virtual ~ILoad();
  // Reads the header of the next chunk at the current position and enters it. IO_END when the current level (the
  // open chunk, or the stream at the top) has no bytes left; IO_ERROR when the header is cut short, its length is
  // below the header size, the chunk would reach past its parent or the stream, or nesting is too deep.
  virtual IOResult OpenChunk() = 0;
  // The open chunk's id and payload length; 0 when no chunk is open.
  virtual USHORT CurChunkID() = 0;
  virtual ULONG CurChunkLength() = 0;
  // IO_OK only when all nbytes were read from the open chunk's payload. Otherwise IO_ERROR, having read only what
  // lay inside the chunk; *nread (when not null) gets the count read either way.
  virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
  // Reads a NUL-terminated string from the open chunk. IO_ERROR, with nothing consumed, when no NUL comes before
  // the chunk ends.
  virtual IOResult ReadCString(CStr* s) = 0;
  // Skips whatever is left of the open chunk, sub-chunks included, and returns to its parent's level. IO_ERROR
  // when no chunk is open.
  virtual IOResult CloseChunk() = 0;
  // The id of the chunk OpenChunk would enter next, without entering it; 0 at the end of the level or when
  // OpenChunk would fail (0 is also a legal id, so a loader that uses it compares against what it expects).
  virtual USHORT PeekNextChunkID() = 0;
};

// Once the stream is found corrupt or a read fails, the reader stays failed: every later OpenChunk, Read and
// CloseChunk returns IO_ERROR, so a loader cannot go on to report success. Reading past the end of a chunk is a
// loader's mistake about a sound stream and does not fail the reader.
class ChunkReader : public ILoad {
 public:
  explicit ChunkReader(ByteSource& source) : source_(source), streamSize_(source.Size()) {}
  ~ChunkReader() override;

  IOResult OpenChunk() override;
  USHORT CurChunkID() override;
  ULONG CurChunkLength() override;
  IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
  IOResult ReadCString(CStr* s) override;
  IOResult CloseChunk() override;
  USHORT PeekNextChunkID() override;

  bool Failed() const { return failed_; }
  // Why the reader first reported IO_ERROR, with the offset, for the user; empty while nothing failed.
  const std::string& Error() const { return error_; }

 private:
  struct Open {
    USHORT id;
    std::uint64_t payloadStart;
    std::uint64_t end;
  };
  struct Header {
    USHORT id = 0;
    ULONG length = 0;
  };

  std::uint64_t LevelEnd() const { return open_.empty() ? streamSize_ : open_.back().end; }
  IOResult NextHeader(Header* h, std::string* why);
  IOResult Corrupt(const std::string& why);
  void Note(const std::string& why);

  ByteSource& source_;
  std::uint64_t streamSize_;
  std::uint64_t pos_ = 0;
  std::vector<Open> open_;
  bool failed_ = false;
  std::string error_;
};

// ---- typed values --------------------------------------------------------------------------------------------
// Little-endian encodings of the scalar types loaders use; floats go by their IEEE-754 bits.

IOResult WriteValue(ISave* isave, std::uint16_t v);
IOResult WriteValue(ISave* isave, std::int32_t v);
IOResult WriteValue(ISave* isave, std::uint32_t v);
IOResult WriteValue(ISave* isave, float v);

// On IO_ERROR *v is left unchanged.
IOResult ReadValue(ILoad* iload, std::uint16_t* v);
IOResult ReadValue(ILoad* iload, std::int32_t* v);
IOResult ReadValue(ILoad* iload, std::uint32_t* v);
IOResult ReadValue(ILoad* iload, float* v);
