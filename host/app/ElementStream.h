#pragma once
// ElementStream: a render element's image written to its PNG file as the shading finishes it, so that the image is
// never held whole: its memory follows the rows in flight, not the frame's size.
//
// Tiles come from the shading threads in any order. Their pixels are kept in bands of kBandRows rows (at 8 bits a
// channel as the file's bytes, at 16 as the pixels) until a band is whole and every band above it has gone to the
// encoder; a shading thread's Work then encodes it, and the whole bands after it, while the others shade on or
// encode other elements. Only kBandsAhead bands are filled at once: a tile further down waits for the encoding, so
// what is held stays a few bands however far the shading would run ahead. The rows reach the encoder in order, so
// the file is byte for byte the one Bitmap::WritePngFile writes of the same pixels, whatever the number of threads.
//
// The file is written under a temporary name beside its path (FileSink) and put in place only by Commit: a stream
// dropped before it (an aborted or failed frame) leaves the file at path as it was.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/app/Renderer.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/PngRowWriter.h"

class ElementStream : public ElementTileSink {
 public:
  static constexpr int kBandRows = Renderer::kTileSize;
  // The bands that may be filled at once: the one the encoder waits for and those below it.
  static constexpr int kBandsAhead = 3;

  // An image of width x height (1 to Bitmap::kMaxSize each) for path, at bitDepth (8 or 16) bits a channel, of
  // premultiplied colour as the renderer gives it. What fails here (the file cannot be made, a bad size or depth) is
  // told by Commit.
  ElementStream(const std::string& path, int width, int height, int bitDepth);
  ~ElementStream() override;
  ElementStream(const ElementStream&) = delete;
  ElementStream& operator=(const ElementStream&) = delete;

  // A tile in a band kBandsAhead or more below the first band not yet encoded is refused until the encoding reaches
  // it. A tile that does not fit the image is dropped (and the image then lacks it).
  bool TakeTile(int x0, int y0, int w, int h, const Color64* pixels) override;
  // Encodes the whole bands from the first not yet encoded on, unless another thread is at it.
  bool Work() override;
  void WaitForRoom(int y0) override;
  void Abandon() override;

  // Once every pixel came: ends the image and puts the file in place. False, with the reason for the user in *error
  // and the file at path as it was, when something failed on the way or pixels are missing.
  bool Commit(std::string* error);

  // The most bands held at one time so far.
  int PeakBands() const;

 private:
  struct Band {
    std::vector<Color32> narrow;  // at 8 bits
    std::vector<Color64> wide;    // at 16 bits
    std::size_t given = 0;        // pixels given so far
  };

  int RowsOf(int band) const;
  // The band, made when it is not there yet; null when its memory cannot be had. Under mutex_.
  Band* Held(int band);
  bool Whole(int band) const;
  bool HasRoom(int band) const { return band < nextBand_ + kBandsAhead || dead_ || abandoned_; }

  std::string path_;
  int width_ = 0;
  int height_ = 0;
  int bitDepth_ = 8;
  FileSink file_;
  PngRowWriter writer_;
  std::string failure_;            // why the image cannot be written, beyond the file's and the writer's own errors
  std::atomic<bool> dead_{false};  // nothing more is worth keeping: the file cannot be written
  bool abandoned_ = false;         // the render stopped: no tile waits any more

  mutable std::mutex mutex_;
  std::condition_variable advanced_;          // the encoder moved on, or nothing will wait any more
  std::vector<std::unique_ptr<Band>> bands_;  // by band, null until its first pixel and after it is encoded
  std::vector<std::unique_ptr<Band>> spare_;  // encoded bands kept for reuse
  int nextBand_ = 0;                          // the first band not yet encoded
  bool encoding_ = false;                     // a thread is in EncodeWholeBands
  int held_ = 0;
  int peakHeld_ = 0;
};
