#pragma once
// PngRowWriter: an RGBA PNG image (8 or 16 bits a channel) encoded row by row as the rows come, into a ByteSink, so
// that an image need never be held whole to be written. Bitmap writes its files through it as well: the same rows
// give the same bytes whether they came all at once or band by band. The file carries only the image (no time or
// software chunk), so the same pixels always give the same bytes.
//
// One writer is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

class ByteSink;
struct Color32;
struct Color64;

class PngRowWriter {
 public:
  PngRowWriter();
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // Begins an image of width x height pixels at bitDepth bits a channel into sink, which must outlive the writer's
  // use of it, and writes its header. False, with the reason in Error(), for a size below 1, another bit depth, or a
  // failure of the encoder or the sink; after any failure every further call fails.
  bool Start(ByteSink& sink, int width, int height, int bitDepth);
  // The next `rows` rows (width pixels each) from 16-bit pixels: straight colour (colour / alpha, transparent pixels
  // black) when premultiplied, the colour as it lies otherwise; alpha as it is.
  bool WriteRows(const Color64* pixels, int rows, bool premultiplied);
  // The next `rows` rows of an 8-bit image from pixels already in the form its file carries (PackEight).
  bool WriteRows(const Color32* pixels, int rows);
  // Ends the image after its last row and hands every byte still held to the sink (without committing it). False
  // when rows are missing or something failed.
  bool Finish();

  // Why the writer failed; empty while nothing has.
  const std::string& Error() const;
  // Whether the failure was the sink's refusal of bytes (its own error says why).
  bool SinkFailed() const;
  int RowsWritten() const;

  // A 16-bit pixel as an 8-bit file carries it: straight colour (or the colour as it lies when not premultiplied) and
  // alpha, each rounded to 8 bits.
  static Color32 PackEight(const Color64& p, bool premultiplied);

  struct State;

 private:
  bool Usable(int rows, int bitDepth);
  bool Fail();

  std::unique_ptr<State> state_;
};
