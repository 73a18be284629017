/*
 * Encodes an RGBA PNG one row at a time for a ByteSink, through libpng. Start builds the State,
 * sizes its buffers, creates the libpng structures with this file's error and output callbacks,
 * and writes the header. Each WriteRows packs rows into State::row and hands them to
 * png_write_row. Output gathers in a 64 KiB buffer before it goes to the sink, and Finish checks
 * the row count, writes the end and sends what is left. Each member that calls libpng sets its own
 * setjmp, and any failure goes through Fail, so every later call fails in Usable.
 */
#include "host/sdk/PngRowWriter.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/sdk/Bitmap.h"
#include "host/sdk/ChunkIO.h"

// WriteRows(Color32) copies width * sizeof(Color32) bytes into a row sized width * 4, which fits
// only if each pixel is exactly four bytes.
static_assert(sizeof(Color32) == 4, "an 8-bit pixel is the file's four bytes");

// libpng reports errors by longjmp back to the setjmp of the member that called it. Nothing between the two may own
// a resource with a destructor, so every buffer lives in the state, made before the first call, and the output
// callback allocates nothing.
struct PngRowWriter::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteSink* sink = nullptr;
  std::vector<std::uint8_t> buffer;  // output gathered into large writes: libpng sends a chunk in small pieces
  // Bytes of buffer that hold output not yet sent, never more than kBufferBytes.
  std::size_t buffered = 0;
  std::vector<std::uint8_t> row;  // one packed row
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  // Rows handed to libpng so far; Usable keeps it no greater than height.
  int rows = 0;
  bool started = false;
  bool failed = false;
  bool sinkFailed = false;
  bool finished = false;
  // The first libpng error text, or this writer's own text; Fail copies it into error only when
  // error is still empty.
  char message[200] = {};
  std::string error;

  ~State() {
    // info is null when png_create_info_struct failed, and the call then frees only the write
    // struct.
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

namespace {

constexpr std::size_t kBufferBytes = 1u << 16;

void OnPngError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngRowWriter::State*>(png_get_error_ptr(png));
  // Only the first message is kept, so the original cause survives any later errors; longer texts
  // are cut to 199 characters.
  if (state && state->message[0] == '\0') std::snprintf(state->message, sizeof state->message, "%s", text);
  // Jumps back to the setjmp of whichever member called libpng; that member then returns Fail().
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool SendBuffered(PngRowWriter::State& s) {
  if (s.buffered == 0) return true;
  const std::size_t n = s.buffered;
  // Zeroed before the write, so a refused write is not sent a second time.
  s.buffered = 0;
  if (s.sink->Write(s.buffer.data(), n)) return true;
  s.sinkFailed = true;
  return false;
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto& s = *static_cast<PngRowWriter::State*>(png_get_io_ptr(png));
  bool ok = true;
  // Example: with 65000 bytes buffered, a 1000-byte piece first sends the buffered bytes, which
  // keeps the output in order. A piece at least as large as the whole buffer then goes straight to
  // the sink.
  if (s.buffered + n > s.buffer.size()) ok = SendBuffered(s);
  if (ok && n >= s.buffer.size()) {
    ok = s.sink->Write(data, n);
    if (!ok) s.sinkFailed = true;
  } else if (ok) {
    std::memcpy(s.buffer.data() + s.buffered, data, n);
    s.buffered += n;
  }
  // png_error calls OnPngError, which never returns here.
  if (!ok) png_error(png, "the bytes could not be written");
}

// Nothing to flush early: buffered bytes reach the sink when the buffer fills or in Finish.
void OnPngFlush(png_structp) {}

// Straight colour from premultiplied: c / a scaled to maxValue and rounded; transparent pixels become black.
std::uint32_t Unpremultiply(std::uint16_t c, std::uint16_t a, std::uint32_t maxValue) {
  if (a == 0) return 0;
  // Example: c = 32768, a = 32768, maxValue 255 gives (8355840 + 16384) / 32768 = 255. A colour
  // above its alpha is clamped to maxValue.
  const std::uint64_t v = (static_cast<std::uint64_t>(c) * maxValue + a / 2) / a;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, maxValue));
}

// A 16-bit channel scaled to maxValue and rounded.
std::uint32_t Scaled(std::uint16_t c, std::uint32_t maxValue) {
  // Example: 32768 to 255 gives 8388607 / 65535 = 128. With maxValue 65535 the result is c itself.
  return (static_cast<std::uint32_t>(c) * maxValue + 32767) / 65535;
}

void PackRow(const Color64* pixels, int width, int bitDepth, bool premultiplied, std::uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    const Color64& p = pixels[x];
    if (bitDepth == 8) {
      const Color32 c = PngRowWriter::PackEight(p, premultiplied);
      std::uint8_t* out = row + static_cast<std::size_t>(x) * 4;
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      out[3] = c.a;
    } else {
      // Unpremultiplied straight to 65535 in one rounding; alpha is copied unchanged.
      auto colour = [&](std::uint16_t c) { return premultiplied ? Unpremultiply(c, p.a, 65535) : Scaled(c, 65535); };
      const std::uint32_t v[4] = {colour(p.r), colour(p.g), colour(p.b), p.a};
      std::uint8_t* out = row + static_cast<std::size_t>(x) * 8;
      for (int k = 0; k < 4; ++k) {  // PNG samples are big-endian
        out[2 * k] = static_cast<std::uint8_t>(v[k] >> 8);
        out[2 * k + 1] = static_cast<std::uint8_t>(v[k] & 0xFF);
      }
    }
  }
}

}  // namespace

PngRowWriter::PngRowWriter() = default;
PngRowWriter::~PngRowWriter() = default;

Color32 PngRowWriter::PackEight(const Color64& p, bool premultiplied) {
  auto colour = [&](std::uint16_t c) {
    // The 16-bit colour is divided by the 16-bit alpha and scaled to 255 in a single step, so it
    // is rounded only once.
    return static_cast<std::uint8_t>(premultiplied ? Unpremultiply(c, p.a, 255) : Scaled(c, 255));
  };
  return Color32{colour(p.r), colour(p.g), colour(p.b), static_cast<std::uint8_t>(Scaled(p.a, 255))};
}

const std::string& PngRowWriter::Error() const {
  // Before any Start there is no State, and the answer is this empty string.
  static const std::string none;
  return state_ ? state_->error : none;
}

bool PngRowWriter::SinkFailed() const {
  return state_ && state_->sinkFailed;
}

int PngRowWriter::RowsWritten() const {
  return state_ ? state_->rows : 0;
}

bool PngRowWriter::Fail() {
  State& s = *state_;
  s.failed = true;
  // Keeps the first reason; "the encoder failed" is the fallback only when no message was
  // recorded.
  if (s.error.empty()) s.error = s.message[0] ? s.message : "the encoder failed";
  return false;
}

bool PngRowWriter::Start(ByteSink& sink, int width, int height, int bitDepth) {
  if (state_) {
    // A second Start marks the writer failed but keeps any earlier reason.
    if (!state_->failed) state_->error = "the image was already begun";
    state_->failed = true;
    return false;
  }
  try {
    state_ = std::make_unique<State>();
  } catch (const std::bad_alloc&) {
    // With no State, Error() stays empty and a later Start may try again.
    return false;
  }
  State& s = *state_;
  if (width < 1 || height < 1) {
    s.error = "the image is empty";
    s.failed = true;
    return false;
  }
  if (bitDepth != 8 && bitDepth != 16) {
    s.error = "PNG output has 8 or 16 bits per channel";
    s.failed = true;
    return false;
  }
  try {
    s.buffer.resize(kBufferBytes);
    // Four bytes a pixel at 8 bits and eight at 16; a 1000-pixel row at 16 bits takes 8000 bytes.
    s.row.resize(static_cast<std::size_t>(width) * (bitDepth == 8 ? 4u : 8u));
  } catch (const std::bad_alloc&) {
    s.error = "out of memory";
    s.failed = true;
    return false;
  }
  s.sink = &sink;
  s.width = width;
  s.height = height;
  s.bitDepth = bitDepth;
  // &s becomes the error pointer that OnPngError reads back.
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, OnPngError, OnPngWarning);
  s.info = s.png ? png_create_info_struct(s.png) : nullptr;
  // A null png also arrives here, because info is then null too.
  if (!s.info) {
    std::snprintf(s.message, sizeof s.message, "%s", "cannot start the PNG encoder");
    return Fail();
  }
  png_structp png = s.png;
  // Must be set before the first libpng call that can fail; it returns nonzero when OnPngError
  // jumps back.
  if (setjmp(png_jmpbuf(png))) return Fail();
  png_set_write_fn(png, &s, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, s.info);
  // Until this is set, Usable refuses rows and Finish.
  s.started = true;
  return true;
}

bool PngRowWriter::Usable(int rows, int bitDepth) {
  if (!state_ || !state_->started || state_->failed) return false;
  State& s = *state_;
  // A bitDepth of 0 accepts either depth. Example: height 100 with 60 rows written allows at most
  // 40 more; Finish passes 0 rows, so only finished can stop it here.
  if (s.finished || rows < 0 || rows > s.height - s.rows || (bitDepth && bitDepth != s.bitDepth)) {
    std::snprintf(s.message, sizeof s.message, "%s", "rows beyond the image or of another depth");
    Fail();
    return false;
  }
  return true;
}

bool PngRowWriter::WriteRows(const Color64* pixels, int rows, bool premultiplied) {
  if (!Usable(rows, 0)) return false;
  State& s = *state_;
  png_structp png = s.png;
  // Start's jump buffer belongs to a frame that has returned, so every member that calls libpng
  // sets its own.
  if (setjmp(png_jmpbuf(png))) return Fail();
  const std::size_t w = static_cast<std::size_t>(s.width);
  for (int i = 0; i < rows; ++i) {
    // Rows lie one after another, width pixels each.
    PackRow(pixels + static_cast<std::size_t>(i) * w, s.width, s.bitDepth, premultiplied, s.row.data());
    png_write_row(png, s.row.data());
    // Counted row by row, so after a failure part way through a batch RowsWritten reports only the
    // rows completed.
    ++s.rows;
  }
  return true;
}

bool PngRowWriter::WriteRows(const Color32* pixels, int rows) {
  // Color32 rows are already in the file's layout, which holds only for an 8-bit image.
  if (!Usable(rows, 8)) return false;
  State& s = *state_;
  png_structp png = s.png;
  if (setjmp(png_jmpbuf(png))) return Fail();
  const std::size_t w = static_cast<std::size_t>(s.width);
  for (int i = 0; i < rows; ++i) {
    // The kept bytes are the file's: RGBA, one byte each, in that order.
    std::memcpy(s.row.data(), pixels + static_cast<std::size_t>(i) * w, w * sizeof(Color32));
    png_write_row(png, s.row.data());
    ++s.rows;
  }
  return true;
}

bool PngRowWriter::Finish() {
  if (!Usable(0, 0)) return false;
  State& s = *state_;
  if (s.rows != s.height) {
    // Example: "only 60 of the image's 100 rows were given".
    std::snprintf(s.message, sizeof s.message, "only %d of the image's %d rows were given", s.rows, s.height);
    return Fail();
  }
  png_structp png = s.png;
  if (setjmp(png_jmpbuf(png))) return Fail();
  png_write_end(png, nullptr);
  // Set before the last bytes are sent, so a second Finish fails in Usable.
  s.finished = true;
  // The end chunk may still be sitting in the buffer; this hands it to the sink, which does not
  // commit it.
  if (!SendBuffered(s)) {
    std::snprintf(s.message, sizeof s.message, "%s", "the bytes could not be written");
    return Fail();
  }
  return true;
}
