// Feeds arbitrary bytes to ChunkReader and walks every chunk it accepts. Besides crashes and sanitizer reports it
// checks the reader's promises: reads never run past a chunk, results agree with the counts, and a stream that
// reads back without error is exactly what ChunkWriter makes of what was read.
//
// Input: one byte of knobs, then the stream. Knobs pick the read piece sizes, whether chunks with id bit 1 are
// tried as strings first, and whether reads fault part way through.

#include "host/sdk/ChunkIO.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace {

constexpr ULONG kPieces[] = {1, 3, 7, 2, 13, 5, 64, 255, 11, 4096};
constexpr std::size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

struct Walk {
  ChunkReader& reader;
  ChunkWriter& copy;
  std::uint64_t streamSize;
  std::size_t piece;
  bool tryStrings;

  // In this walk chunks with an odd id hold sub-chunks and the others raw bytes, so both paths see every shape.
  IOResult Level() {
    for (;;) {
      const USHORT peeked = reader.PeekNextChunkID();
      const IOResult opened = reader.OpenChunk();
      if (opened != IO_OK) return opened == IO_END ? IO_OK : IO_ERROR;
      const USHORT id = reader.CurChunkID();
      FUZZ_CHECK(peeked == id);
      FUZZ_CHECK(reader.CurChunkLength() + kChunkHeaderSize <= streamSize);
      copy.BeginChunk(id);
      const IOResult inside = (id & 1) ? Level() : Payload(id);
      const IOResult closed = reader.CloseChunk();
      FUZZ_CHECK((closed == IO_OK) == !reader.Failed());
      if (inside != IO_OK || closed != IO_OK) return IO_ERROR;
      copy.EndChunk();
    }
  }

  IOResult Payload(USHORT id) {
    const ULONG length = reader.CurChunkLength();
    ULONG done = 0;
    if (tryStrings && (id & 2)) {
      CStr s;
      if (reader.ReadCString(&s) == IO_OK) {
        FUZZ_CHECK(static_cast<ULONG>(s.Length()) + 1 <= length);
        FUZZ_CHECK(std::strlen(s.data()) == static_cast<std::size_t>(s.Length()));
        copy.WriteCString(s.data());
        done += static_cast<ULONG>(s.Length()) + 1;
      }
      if (reader.Failed()) return IO_ERROR;
    }
    std::vector<std::uint8_t> buf;
    while (done < length) {
      const ULONG want = kPieces[piece++ % kPieceCount];
      buf.assign(want, 0);
      ULONG got = 0xFFFFFFFF;
      const IOResult result = reader.Read(buf.data(), want, &got);
      FUZZ_CHECK(got <= want);
      FUZZ_CHECK(done + got <= length);
      FUZZ_CHECK((result == IO_OK) == (got == want));
      copy.Write(buf.data(), got, nullptr);
      done += got;
      if (result != IO_OK) {
        if (reader.Failed()) return IO_ERROR;
        FUZZ_CHECK(done == length);  // a sound stream cuts a read short only at the chunk's end
      }
    }
    ULONG got = 0xFFFFFFFF;
    std::uint8_t extra = 0;
    FUZZ_CHECK(reader.Read(&extra, 1, &got) == IO_ERROR && got == 0);
    return reader.Failed() ? IO_ERROR : IO_OK;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t knobs = data[0];
  MemorySource stream(data + 1, size - 1);
  const std::uint64_t failAfter = (knobs & 0x80) ? (size - 1) * (knobs & 0x0F) / 16 : stream.Size();
  FailAfterSource source(stream, failAfter);
  ChunkReader reader(source);
  ChunkWriter copy;
  Walk walk{reader, copy, stream.Size(), static_cast<std::size_t>(knobs & 0x0F), (knobs & 0x10) != 0};

  const IOResult result = walk.Level();
  FUZZ_CHECK((result == IO_OK) == !reader.Failed());
  if (result == IO_OK) {
    FUZZ_CHECK(failAfter >= stream.Size());  // a successful walk has read every byte
    MemorySink sink;
    FUZZ_CHECK(copy.Finish(sink));
    FUZZ_CHECK(sink.Bytes().size() == size - 1);
    FUZZ_CHECK(size == 1 || std::memcmp(sink.Bytes().data(), data + 1, size - 1) == 0);
  }
  return 0;
}
