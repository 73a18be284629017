/*
 * Tests a chunk stream whose chunks each start with a 6-byte little-endian header, a 16-bit id and
 * a 32-bit length that counts the header too, followed by raw data or further chunks. ChunkWriter
 * builds the stream in memory between BeginChunk and EndChunk and hands it to a sink with Finish.
 * ChunkReader walks a source with OpenChunk, Read and CloseChunk, and a corrupt stream leaves it
 * failed for every later call. The helpers build streams byte by byte so that bad headers can be
 * fed in, and LoadTree reduces a whole stream to a one-line trace of its structure. The file tests
 * check that a failed save leaves the old file in place and no temporary file behind.
 */
#include "host/sdk/ChunkIO.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/host/sdk/TestFiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A chunk header with whatever length the case needs, right or wrong, followed by the payload.
Bytes Raw(USHORT id, ULONG length, const Bytes& payload) {
  Bytes b(6 + payload.size());
  // Id and length are split least significant byte first, the order the reader expects whatever
  // the host.
  const std::uint8_t header[6] = {static_cast<std::uint8_t>(id),           static_cast<std::uint8_t>(id >> 8),
                                  static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  std::copy(std::begin(header), std::end(header), b.begin());
  std::copy(payload.begin(), payload.end(), b.begin() + 6);
  return b;
}

Bytes Chunk(USHORT id, const Bytes& payload) {
  // The length counts the 6-byte header as well: an empty payload gives length 6, a three-byte one
  // 9.
  return Raw(id, static_cast<ULONG>(6 + payload.size()), payload);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// `depth` chunks, each the only content of the one outside it.
Bytes Nested(int depth) {
  Bytes b = Chunk(0x0001, {});
  // Each wrapper gets the high bit, so LoadTree descends into it, and its level number keeps the
  // ids distinct: 0x8001 sits just outside the innermost 0x0001, so Nested(d) is d levels deep.
  for (int level = 1; level < depth; ++level) b = Chunk(static_cast<USHORT>(0x8000 | level), b);
  return b;
}

// Loads a whole stream the way a loader that knows the format would: in these tests ids with the high bit set
// hold sub-chunks, the others raw data, which is read in full. The trace records ids and payload lengths, so a
// test can compare the structure in one line: "a000[1000(4) 1001(9)] 4000(5)".
IOResult LoadTree(ILoad& iload, std::string* trace) {
  IOResult result;
  bool first = true;
  // OpenChunk gives IO_END when the current level has no more chunks, which ends the loop
  // normally; any other result ends it as an error.
  while ((result = iload.OpenChunk()) == IO_OK) {
    char label[16];
    // Every chunk but the first of its level is preceded by a space, matching the format of
    // kSampleTrace.
    std::snprintf(label, sizeof label, "%s%04x", first ? "" : " ", iload.CurChunkID());
    *trace += label;
    first = false;
    if (iload.CurChunkID() & 0x8000) {
      *trace += "[";
      // The inner call returns IO_OK only when it ran into the end of this chunk, so the brackets
      // close exactly at the parent's bound.
      if (LoadTree(iload, trace) != IO_OK) return IO_ERROR;
      *trace += "]";
    } else {
      // The whole payload is asked for at once; if that fails, the id is already in the trace but
      // no length follows it.
      std::vector<char> payload(iload.CurChunkLength());
      ULONG got = 0;
      if (iload.Read(payload.data(), static_cast<ULONG>(payload.size()), &got) != IO_OK) return IO_ERROR;
      *trace += '(';
      *trace += std::to_string(got);
      *trace += ')';
    }
    // CloseChunk is called whether the chunk was read through or recursed into, and it skips
    // anything left unread.
    if (iload.CloseChunk() != IO_OK) return IO_ERROR;
  }
  // IO_END is turned into success for the caller; an IO_ERROR from OpenChunk is passed on.
  return result == IO_END ? IO_OK : IO_ERROR;
}

// A material-like scene: a container with a count, a named zone and a deeper container, then an empty chunk and
// one of raw bytes. Ending on raw bytes matters: a read fault there is seen by Read alone, no header follows.
Bytes SampleScene() {
  ChunkWriter w;
  w.BeginChunk(0xA000);
  w.BeginChunk(0x1000);
  WriteValue(&w, std::int32_t{3});
  w.EndChunk();
  w.BeginChunk(0x1001);
  w.WriteCString("Base");
  WriteValue(&w, 0.25f);
  w.EndChunk();
  w.BeginChunk(0xA300);
  w.BeginChunk(0x3001);
  WriteValue(&w, std::uint16_t{0xBEEF});
  w.EndChunk();
  w.EndChunk();
  w.EndChunk();
  w.BeginChunk(0x4001);
  w.EndChunk();
  w.BeginChunk(0x4000);
  const std::uint8_t raw[] = {1, 2, 3, 4, 5};
  ULONG written = 0;
  EXPECT_EQ(w.Write(raw, sizeof raw, &written), IO_OK);
  EXPECT_EQ(written, sizeof raw);
  w.EndChunk();
  EXPECT_TRUE(w.Complete()) << w.Error();
  return w.Bytes();
}

constexpr const char* kSampleTrace = "a000[1000(4) 1001(9) a300[3001(2)]] 4001(0) 4000(5)";

TEST(ChunkIOTest, NestedChunksRoundTripInOrder) {
  MemorySource source(SampleScene());
  ChunkReader r(source);

  // Peeking names the next chunk without entering it, so CurChunkID stays 0 until OpenChunk.
  EXPECT_EQ(r.PeekNextChunkID(), 0xA000);
  EXPECT_EQ(r.CurChunkID(), 0);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0xA000);
  // CurChunkLength is the payload alone, without its header: 10 for 0x1000 (6 + 4), 15 for 0x1001
  // (6 + 5 for "Base" and its terminator + 4) and 14 for 0xA300 (6 + its 8-byte sub-chunk).
  EXPECT_EQ(r.CurChunkLength(), 10u + 15u + 14u);

  EXPECT_EQ(r.PeekNextChunkID(), 0x1000);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  std::int32_t count = 0;
  EXPECT_EQ(ReadValue(&r, &count), IO_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(r.OpenChunk(), IO_END) << "a fully read raw chunk has nothing left at its level";
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  // Closing returns to the parent, so CurChunkID names 0xA000 again.
  EXPECT_EQ(r.CurChunkID(), 0xA000);

  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x1001);
  CStr name;
  float level = 0;
  EXPECT_EQ(r.ReadCString(&name), IO_OK);
  EXPECT_EQ(name, "Base");
  EXPECT_EQ(ReadValue(&r, &level), IO_OK);
  EXPECT_EQ(level, 0.25f);
  EXPECT_EQ(r.CloseChunk(), IO_OK);

  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0xA300);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x3001);
  std::uint16_t mark = 0;
  EXPECT_EQ(ReadValue(&r, &mark), IO_OK);
  EXPECT_EQ(mark, 0xBEEF);
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  // After 0xA300's only sub-chunk its own length ends the level: peeking gives 0 and OpenChunk
  // gives IO_END, although 0x4001 follows in the stream.
  EXPECT_EQ(r.PeekNextChunkID(), 0);
  EXPECT_EQ(r.OpenChunk(), IO_END);
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  EXPECT_EQ(r.OpenChunk(), IO_END);
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  // Back at the top level CurChunkID is 0, as before any chunk was opened.
  EXPECT_EQ(r.CurChunkID(), 0);

  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x4001);
  EXPECT_EQ(r.CurChunkLength(), 0u);
  std::uint8_t raw[5] = {};
  ULONG got = 0;
  // A zero-byte read from an empty chunk succeeds.
  EXPECT_EQ(r.Read(raw, 0, &got), IO_OK);
  EXPECT_EQ(r.CloseChunk(), IO_OK);

  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x4000);
  EXPECT_EQ(r.Read(raw, sizeof raw, &got), IO_OK);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(Bytes(raw, raw + 5), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  EXPECT_EQ(r.OpenChunk(), IO_END);
  EXPECT_EQ(r.PeekNextChunkID(), 0);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.Error(), "");

  // A fresh reader over the same bytes walks the scene in one recursive pass, so the step-by-step
  // walk and LoadTree are checked against each other.
  MemorySource again(SampleScene());
  ChunkReader whole(again);
  std::string trace;
  EXPECT_EQ(LoadTree(whole, &trace), IO_OK);
  EXPECT_EQ(trace, kSampleTrace);
}

TEST(ChunkIOTest, CloseChunkSkipsUnreadDataAndSubChunks) {
  MemorySource source(SampleScene());
  ChunkReader r(source);

  ASSERT_EQ(r.OpenChunk(), IO_OK);  // a000
  ASSERT_EQ(r.OpenChunk(), IO_OK);  // 1000, left unread
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x1001);
  char first = 0;
  EXPECT_EQ(r.Read(&first, 1, nullptr), IO_OK);
  EXPECT_EQ(first, 'B');
  EXPECT_EQ(r.CloseChunk(), IO_OK);  // the rest of the string and the float
  EXPECT_EQ(r.CloseChunk(), IO_OK);  // a000, skipping a300 and its sub-chunk unopened

  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x4001);
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x4000);
  std::uint8_t two[2] = {};
  EXPECT_EQ(r.Read(two, 2, nullptr), IO_OK);
  EXPECT_EQ(two[1], 2);
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  EXPECT_EQ(r.OpenChunk(), IO_END);

  // One close too many is the loader's mistake, not a corrupt stream.
  EXPECT_EQ(r.CloseChunk(), IO_ERROR);
  // The call fails, yet the reader is not marked failed as it would be for a corrupt stream.
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.CurChunkID(), 0);
}

TEST(ChunkIOTest, ValuesAreLittleEndianWhateverTheHost) {
  ChunkWriter w;
  w.BeginChunk(0x1234);
  WriteValue(&w, std::uint32_t{0x0A0B0C0D});
  WriteValue(&w, std::int32_t{-2});
  WriteValue(&w, std::uint16_t{0xBEEF});
  // 1.0f is written as its IEEE 754 bit pattern 0x3F800000, low byte first.
  WriteValue(&w, 1.0f);
  w.WriteCString("hi");
  w.EndChunk();
  const Bytes expected = {0x34, 0x12, 0x17, 0x00, 0x00, 0x00,  // id, length 6 + 17
                          0x0D, 0x0C, 0x0B, 0x0A,              // uint32
                          0xFE, 0xFF, 0xFF, 0xFF,              // int32 -2
                          0xEF, 0xBE,                          // uint16
                          0x00, 0x00, 0x80, 0x3F,              // float 1.0
                          'h',  'i',  0x00};
  EXPECT_EQ(w.Bytes(), expected);

  // And the hand-written bytes read back as the values, so neither side only agrees with itself.
  MemorySource source(expected);
  ChunkReader r(source);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x1234);
  // The header holds 0x17 = 23, which includes the header, so the payload length is 23 - 6 = 17.
  EXPECT_EQ(r.CurChunkLength(), 17u);
  std::uint32_t u = 0;
  std::int32_t i = 0;
  std::uint16_t s = 0;
  float f = 0;
  CStr text;
  EXPECT_EQ(ReadValue(&r, &u), IO_OK);
  EXPECT_EQ(ReadValue(&r, &i), IO_OK);
  EXPECT_EQ(ReadValue(&r, &s), IO_OK);
  EXPECT_EQ(ReadValue(&r, &f), IO_OK);
  EXPECT_EQ(r.ReadCString(&text), IO_OK);
  EXPECT_EQ(u, 0x0A0B0C0Du);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(s, 0xBEEF);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(text, "hi");
}

TEST(ChunkIOTest, ExtremeValuesKeepTheirBits) {
  const float floats[] = {-0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::quiet_NaN(), -3.0e38f};
  const std::int32_t ints[] = {std::numeric_limits<std::int32_t>::min(), -1, std::numeric_limits<std::int32_t>::max()};
  ChunkWriter w;
  w.BeginChunk(1);
  for (float f : floats) WriteValue(&w, f);
  for (std::int32_t i : ints) WriteValue(&w, i);
  WriteValue(&w, std::numeric_limits<std::uint32_t>::max());
  w.EndChunk();

  MemorySource source(w.Bytes());
  ChunkReader r(source);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  for (float f : floats) {
    float back = 0;
    ASSERT_EQ(ReadValue(&r, &back), IO_OK);
    // Bits are compared rather than values, since NaN never equals itself and -0.0f equals +0.0f
    // under ==.
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << f;
  }
  for (std::int32_t i : ints) {
    std::int32_t back = 0;
    ASSERT_EQ(ReadValue(&r, &back), IO_OK);
    EXPECT_EQ(back, i);
  }
  std::uint32_t big = 0;
  EXPECT_EQ(ReadValue(&r, &big), IO_OK);
  EXPECT_EQ(big, 0xFFFFFFFFu);
}

TEST(ChunkIOTest, StringsEndAtTheirTerminatorWithinTheChunk) {
  ChunkWriter w;
  w.BeginChunk(7);
  w.WriteCString("one");
  // A null string reads back as an empty one, as the loop below expects.
  w.WriteCString(nullptr);
  w.WriteCString("two");
  w.EndChunk();
  w.BeginChunk(8);
  const char unterminated[] = {'a', 'b', 'c'};
  // Three bytes with no terminator, so a string read must stop at the chunk's end.
  w.Write(unterminated, sizeof unterminated, nullptr);
  w.EndChunk();
  w.BeginChunk(9);
  // This chunk puts bytes after the unterminated one, among them a zero that could be mistaken for
  // its terminator.
  w.Write("\0", 1, nullptr);
  w.EndChunk();

  MemorySource source(w.Bytes());
  ChunkReader r(source);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  CStr s;
  for (const char* expected : {"one", "", "two"}) {
    EXPECT_EQ(r.ReadCString(&s), IO_OK);
    EXPECT_EQ(s, expected);
  }
  EXPECT_EQ(r.ReadCString(&s), IO_ERROR) << "nothing left in the chunk";
  EXPECT_EQ(r.CloseChunk(), IO_OK);

  // A string running to the end of its chunk must not take the next chunk's bytes as its terminator.
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  // Preset, so the test can see that a failed read leaves the string as it was.
  s = "kept";
  EXPECT_EQ(r.ReadCString(&s), IO_ERROR);
  EXPECT_EQ(s, "kept");
  char back[3] = {};
  EXPECT_EQ(r.Read(back, 3, nullptr), IO_OK) << "a failed string read consumes nothing";
  EXPECT_EQ(std::string(back, 3), "abc");
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  EXPECT_FALSE(r.Failed());
}

TEST(ChunkIOTest, ReadingPastAChunkStopsAtItsEnd) {
  const Bytes stream = Cat({Chunk(1, {0xAA, 0xBB}), Chunk(2, {0xCC, 0xDD, 0xEE, 0xFF})});
  MemorySource source(stream);
  ChunkReader r(source);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  // The last two bytes are preset to 0x11, so any byte taken from the next chunk would show.
  std::uint8_t buf[4] = {0, 0, 0x11, 0x11};
  ULONG got = 99;
  // Asking for 4 bytes of a 2-byte chunk fails, yet the 2 there are delivered and counted in got.
  EXPECT_EQ(r.Read(buf, 4, &got), IO_ERROR);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{0xAA, 0xBB, 0x11, 0x11})) << "nothing of the next chunk is read";
  EXPECT_NE(r.Error(), "");
  // After the short read the chunk still closes and the next one still opens.
  EXPECT_EQ(r.CloseChunk(), IO_OK);

  ASSERT_EQ(r.OpenChunk(), IO_OK);
  std::uint16_t half = 0;
  EXPECT_EQ(ReadValue(&r, &half), IO_OK);
  std::uint32_t v = 7;
  // Only 2 of this chunk's 4 bytes remain, too few for a 4-byte value.
  EXPECT_EQ(ReadValue(&r, &v), IO_ERROR);
  EXPECT_EQ(v, 7u) << "a failed typed read leaves the value alone";

  std::uint8_t top = 0;
  EXPECT_EQ(r.CloseChunk(), IO_OK);
  EXPECT_EQ(r.Read(&top, 1, &got), IO_ERROR) << "no chunk open";
  EXPECT_EQ(got, 0u);
}

TEST(ChunkIOTest, CorruptStreamsFailCleanly) {
  std::string deepestTrace;
  // The trace expected for Nested(kMaxChunkDepth + 1): every wrapper is opened, from 0x8000 |
  // kMaxChunkDepth down to 0x8001, and only the innermost chunk, one level too deep, is refused.
  for (int level = kMaxChunkDepth; level >= 1; --level) {
    char label[8];
    std::snprintf(label, sizeof label, "%04x[", 0x8000 | level);
    deepestTrace += label;
  }
  // `opened` is the trace up to the failure: the bad chunk itself is refused by OpenChunk, before any read.
  // Bytes after a bad chunk make sure only its parent's bound, not the end of the stream, catches it.
  struct Case {
    const char* name;
    Bytes stream;
    std::string opened;
  };
  // In "sub-chunk past its parent" the parent's length 6 + 8 leaves 8 payload bytes, but the child
  // claims 10; in "sub-chunk header past its parent" only 3 of the child's 6 header bytes fit.
  // Lengths 0 and 5 are below the 6 that the header alone takes.
  const Case cases[] = {
      {"header cut short", {0x01, 0x00, 0x06}, ""},
      {"header cut short after a good chunk", Cat({Chunk(1, {0}), {0x02, 0x00, 0x06, 0x00, 0x00}}), "0001(1)"},
      {"length past the end of the stream", Raw(1, 9, {1, 2}), ""},
      {"length far past the end of the stream", Raw(1, 0xFFFFFFFF, {1, 2, 3}), ""},
      {"sub-chunk past its parent", Cat({Raw(0x8001, 6 + 8, Raw(2, 10, {1, 2})), Bytes(16, 0)}), "8001["},
      {"sub-chunk header past its parent", Cat({Raw(0x8001, 6 + 3, {2, 0, 6}), Bytes(16, 0)}), "8001["},
      {"zero length", Raw(1, 0, Bytes(12, 0)), ""},
      {"length less than the header", Raw(1, 5, Bytes(12, 0)), ""},
      {"zero length inside a chunk", Chunk(0x8001, Raw(1, 0, Bytes(6, 0))), "8001["},
      {"nesting too deep", Nested(kMaxChunkDepth + 1), deepestTrace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.stream);
    ChunkReader r(source);
    std::string trace;
    EXPECT_EQ(LoadTree(r, &trace), IO_ERROR);
    EXPECT_EQ(trace, c.opened);
    EXPECT_TRUE(r.Failed());
    EXPECT_NE(r.Error(), "");
    // Once corrupt, always corrupt: nothing later can make the load look successful.
    EXPECT_EQ(r.OpenChunk(), IO_ERROR);
    std::uint8_t byte;
    EXPECT_EQ(r.Read(&byte, 1, nullptr), IO_ERROR);
    EXPECT_EQ(r.CloseChunk(), IO_ERROR);
    // A failed reader peeks 0, the same as when nothing follows.
    EXPECT_EQ(r.PeekNextChunkID(), 0);
  }

  // Exactly kMaxChunkDepth levels still loads, so the limit counts the deepest level allowed.
  MemorySource deepestAllowed(Nested(kMaxChunkDepth));
  ChunkReader r(deepestAllowed);
  std::string trace;
  EXPECT_EQ(LoadTree(r, &trace), IO_OK) << r.Error();
}

TEST(ChunkIOTest, PeekDoesNotEnterOrFail) {
  // Length 3 is below the header size, so the chunk cannot be opened; peeking at it gives 0
  // instead of failing the reader.
  MemorySource source(Raw(0x0042, 3, {}));
  ChunkReader r(source);
  EXPECT_EQ(r.PeekNextChunkID(), 0) << "the chunk it would name cannot be opened";
  EXPECT_FALSE(r.Failed());
  // Opening that chunk is what reports the corruption.
  EXPECT_EQ(r.OpenChunk(), IO_ERROR);

  MemorySource good(Chunk(0x0042, {}));
  ChunkReader g(good);
  EXPECT_EQ(g.PeekNextChunkID(), 0x0042);
  EXPECT_EQ(g.CurChunkID(), 0);
  EXPECT_EQ(g.OpenChunk(), IO_OK);
}

TEST(ChunkIOTest, ReadFaultAtAnyByteIsAnError) {
  MemorySource scene(SampleScene());
  // Each count n from 0 to the full size is given to FailAfterSource: every n below the size must
  // end in IO_ERROR and a failed reader, and only n equal to the size lets the whole scene load.
  for (std::uint64_t n = 0; n <= scene.Size(); ++n) {
    SCOPED_TRACE(n);
    FailAfterSource failing(scene, n);
    ChunkReader r(failing);
    std::string trace;
    const IOResult result = LoadTree(r, &trace);
    if (n < scene.Size()) {
      EXPECT_EQ(result, IO_ERROR) << trace;
      EXPECT_TRUE(r.Failed());
    } else {
      EXPECT_EQ(result, IO_OK) << r.Error();
      EXPECT_EQ(trace, kSampleTrace);
    }
  }
}

TEST(ChunkIOTest, MisusedWriterRefusesToFinish) {
  struct Case {
    const char* name;
    std::function<void(ChunkWriter&)> save;
  };
  const Case cases[] = {
      {"EndChunk with none open",
       [](ChunkWriter& w) {
         w.BeginChunk(1);
         w.EndChunk();
         w.EndChunk();
       }},
      {"chunk left open", [](ChunkWriter& w) { w.BeginChunk(1); }},
      {"data outside any chunk",
       [](ChunkWriter& w) {
         EXPECT_EQ(w.Write("x", 1, nullptr), IO_ERROR);
         EXPECT_EQ(w.WriteCString("x"), IO_ERROR);
         EXPECT_EQ(WriteValue(&w, 1.0f), IO_ERROR);
         w.BeginChunk(1);
         w.EndChunk();
       }},
      {"write from a null buffer",
       [](ChunkWriter& w) {
         w.BeginChunk(1);
         EXPECT_EQ(w.Write(nullptr, 4, nullptr), IO_ERROR);
         w.EndChunk();
       }},
      {"nesting deeper than a reader accepts",
       [](ChunkWriter& w) {
         // kMaxChunkDepth + 1 levels, one more than the deepest stream a reader loads in the
         // corrupt-stream test.
         for (int i = 0; i <= kMaxChunkDepth; ++i) w.BeginChunk(1);
         for (int i = 0; i <= kMaxChunkDepth; ++i) w.EndChunk();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkWriter w;
    c.save(w);
    MemorySink sink;
    // Finish refuses and the sink gets no byte at all, not a partial stream.
    EXPECT_FALSE(w.Finish(sink));
    EXPECT_TRUE(sink.Bytes().empty());
    EXPECT_NE(w.Error(), "");
  }

  ChunkWriter ok;
  ok.BeginChunk(1);
  ULONG written = 0;
  EXPECT_EQ(ok.Write("abc", 3, &written), IO_OK);
  EXPECT_EQ(written, 3u);
  ok.EndChunk();
  MemorySink sink;
  EXPECT_TRUE(ok.Finish(sink)) << ok.Error();
  // Finish hands over exactly what Chunk builds: a header with length 9, then "abc".
  EXPECT_EQ(sink.Bytes(), Chunk(1, {'a', 'b', 'c'}));
}

using testfiles::FailingSink;

class ChunkFileTest : public testfiles::TempDirTest {};

TEST_F(ChunkFileTest, SaveWritesTheStreamAndReplacesTheOldFile) {
  const auto path = dir / "scene.bin";
  { std::ofstream(path) << "old contents"; }
  ChunkWriter w;
  w.BeginChunk(0x2000);
  WriteValue(&w, std::int32_t{5});
  w.EndChunk();
  FileSink sink(path.string());
  ASSERT_TRUE(w.Finish(sink)) << sink.Error();
  EXPECT_EQ(FileBytes(path), w.Bytes());
  // The listing holding only the target shows that Finish leaves nothing else in the folder.
  EXPECT_EQ(Entries(), std::vector<std::string>{"scene.bin"}) << "no temporary file is left";

  FileSource source(path.string());
  ASSERT_TRUE(source.IsOpen());
  ChunkReader r(source);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  std::int32_t v = 0;
  EXPECT_EQ(ReadValue(&r, &v), IO_OK);
  EXPECT_EQ(v, 5);

  FileSource missing((dir / "none.bin").string());
  EXPECT_FALSE(missing.IsOpen());
  // A missing file gives a source that is not open and has size 0.
  EXPECT_EQ(missing.Size(), 0u);
}

TEST_F(ChunkFileTest, FailedSaveLeavesTheOldFileIntact) {
  const Bytes old = {'o', 'l', 'd'};
  const auto path = dir / "scene.bin";
  ChunkWriter good;
  good.BeginChunk(1);
  good.Write("0123456789", 10, nullptr);
  good.EndChunk();

  struct Case {
    const char* name;
    std::function<bool()> save;
  };
  const Case cases[] = {
      {"write fails part way",
       [&] {
         FileSink file(path.string());
         // The stream is 16 bytes, a 6-byte header and 10 of data, so a count of 7 makes the write
         // fail part way through it; the next case fails at the first byte.
         FailingSink sink(file, 7);
         return good.Finish(sink);
       }},
      {"write fails at once",
       [&] {
         FileSink file(path.string());
         FailingSink sink(file, 0);
         return good.Finish(sink);
       }},
      {"save left a chunk open",
       [&] {
         ChunkWriter open;
         open.BeginChunk(1);
         FileSink file(path.string());
         return open.Finish(file);
       }},
      {"folder does not exist",
       [&] {
         FileSink file((dir / "missing" / "scene.bin").string());
         const bool ok = good.Finish(file);
         EXPECT_NE(file.Error(), "");
         return ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old bytes are written again before each case, so every case starts from the same file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), old.size());
    EXPECT_FALSE(c.save());
    // Whatever failed, the target still holds the old bytes.
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"scene.bin"}) << "no temporary file is left";
  }

  // The rename itself failing: the target is a folder.
  std::filesystem::create_directory(dir / "taken");
  // Finish must fail and say why, and the folder must stay a folder with nothing new beside it.
  FileSink sink((dir / "taken").string());
  EXPECT_FALSE(good.Finish(sink));
  EXPECT_NE(sink.Error(), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"scene.bin", "taken"}));
}

TEST_F(ChunkFileTest, ANameWithoutRoomForItsTemporaryNameIsNotWrittenUnderAShorterOne) {
  // The file system takes the name, but not the temporary name made from it.
  const std::string name = std::string(250, 'n') + ".bin";
  // 250 characters plus ".bin" is 254, within the usual limit of 255 bytes for one name, so any
  // longer temporary name made from it goes past that limit.
  const auto path = dir / name;
  { std::ofstream(path) << "old"; }
  ChunkWriter w;
  w.BeginChunk(1);
  w.EndChunk();
  FileSink sink(path.string());
  EXPECT_FALSE(w.Finish(sink));
  // The message names the full path and the system's reason, so it must come from the long name
  // itself.
  EXPECT_NE(sink.Error().find(path.string() + ": File name too long"), std::string::npos) << sink.Error();
  // The old file is untouched and nothing else was created, so no shortened name was used instead.
  EXPECT_EQ(FileBytes(path), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

}  // namespace
