/*
 * Streams one render element into a PNG file band by band. Rendering threads hand in tiles through
 * TakeTile, which copies pixels into bands of kBandRows rows, packed to 8 bits or kept as Color64.
 * Work encodes whole bands strictly in order on whichever thread calls it, and WaitForRoom blocks
 * until HasRoom admits a band. mutex_ guards the bands and counters. Any failure sets dead_, after
 * which tiles are dropped but still reported as taken, and Commit reports the first reason once
 * rendering ends.
 */
#include "host/app/ElementStream.h"

#include <algorithm>
#include <new>

namespace {

// Encoded bands kept for the next ones, so that a frame does not allocate a band per row of tiles.
constexpr std::size_t kSpareBands = 1;

}  // namespace

ElementStream::ElementStream(const std::string& path, int width, int height, int bitDepth)
    : path_(path), width_(width), height_(height), bitDepth_(bitDepth), file_(path) {
  // Only the size is checked here. File and writer errors are left in file_ and writer_, where
  // Commit reads them.
  if (width < 1 || height < 1 || width > Bitmap::kMaxSize || height > Bitmap::kMaxSize) {
    failure_ = "the image is empty";
  } else if (!file_.Error().empty()) {
    // The file cannot be made: Commit says why.
  } else if (!writer_.Start(file_, width, height, bitDepth)) {
    // Nor can its image: ditto.
  } else {
    try {
      // Ceiling division: a height of 2 × kBandRows + 1 needs 3 band slots.
      bands_.resize(static_cast<std::size_t>((height + kBandRows - 1) / kBandRows));
      return;
    } catch (const std::bad_alloc&) {
      failure_ = "out of memory";
    }
  }
  // Reached only on failure, since success returns early.
  dead_ = true;
}

ElementStream::~ElementStream() = default;

int ElementStream::RowsOf(int band) const {
  // The last band may be short: with a height of 2 × kBandRows + 1, band 2 has 1 row.
  return std::min(kBandRows, height_ - band * kBandRows);
}

ElementStream::Band* ElementStream::Held(int band) {
  // A band is allocated when the first tile touches it, reusing a spare when there is one. Spares
  // come from this stream, so they already have the right width and depth, and only given is
  // reset.
  std::unique_ptr<Band>& held = bands_[static_cast<std::size_t>(band)];
  if (held) return held.get();
  try {
    if (!spare_.empty()) {
      held = std::move(spare_.back());
      spare_.pop_back();
      held->given = 0;
    } else {
      held = std::make_unique<Band>();
      const std::size_t n = static_cast<std::size_t>(kBandRows) * static_cast<std::size_t>(width_);
      if (bitDepth_ == 8) {
        held->narrow.resize(n);
      } else {
        held->wide.resize(n);
      }
    }
  } catch (const std::bad_alloc&) {
    // A failed allocation leaves the slot empty and returns null, and TakeTile then marks the
    // stream dead.
    held.reset();
    return nullptr;
  }
  // peakHeld_ is the value PeakBands reports.
  peakHeld_ = std::max(peakHeld_, ++held_);
  return held.get();
}

bool ElementStream::Whole(int band) const {
  if (band >= static_cast<int>(bands_.size())) return false;
  const Band* held = bands_[static_cast<std::size_t>(band)].get();
  // A band is whole once given counts every pixel of its rows. This relies on each pixel being
  // handed in once.
  return held && held->given == static_cast<std::size_t>(RowsOf(band)) * static_cast<std::size_t>(width_);
}

bool ElementStream::TakeTile(int x0, int y0, int w, int h, const Color64* pixels) {
  // Out-of-bounds tiles and tiles arriving after a failure are dropped and reported as taken.
  // False comes only from HasRoom, before anything is copied.
  if (dead_.load(std::memory_order_relaxed) || w < 1 || h < 1 || x0 < 0 || y0 < 0 || x0 + w > width_ ||
      y0 + h > height_)
    return true;
  const int lastBand = (y0 + h - 1) / kBandRows;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!HasRoom(lastBand)) return false;
  if (dead_ || abandoned_) return true;
  const std::size_t rowWidth = static_cast<std::size_t>(w);
  for (int r = 0; r < h;) {
    // The rows of the tile that lie in one band.
    const int y = y0 + r;
    const int band = y / kBandRows;
    // A tile starting two rows above a band boundary with h 5 puts 2 rows in this band and 3 in
    // the next.
    const int rows = std::min(h - r, (band + 1) * kBandRows - y);
    Band* held = Held(band);
    if (!held) {
      if (failure_.empty()) failure_ = "out of memory";
      dead_ = true;
      advanced_.notify_all();
      return true;
    }
    for (int k = 0; k < rows; ++k) {
      const Color64* from = pixels + static_cast<std::size_t>(r + k) * rowWidth;
      // The offset in the band buffer is the row within the band times the image width, plus x0.
      const std::size_t at = static_cast<std::size_t>(y + k - band * kBandRows) * static_cast<std::size_t>(width_) +
                             static_cast<std::size_t>(x0);
      if (bitDepth_ == 8) {
        for (std::size_t i = 0; i < rowWidth; ++i) held->narrow[at + i] = PngRowWriter::PackEight(from[i], true);
      } else {
        std::copy(from, from + rowWidth, held->wide.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    held->given += static_cast<std::size_t>(rows) * rowWidth;
    r += rows;
  }
  return true;
}

bool ElementStream::Work() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The encoding_ flag lets only one thread encode at a time. Callers get false when another
    // thread is encoding or the next band is not whole.
    if (encoding_ || !Whole(nextBand_)) return false;
    encoding_ = true;
  }
  for (;;) {
    int band = 0;
    Band* held = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!Whole(nextBand_)) {
        encoding_ = false;
        return true;
      }
      band = nextBand_;
      held = bands_[static_cast<std::size_t>(band)].get();
    }
    // No other thread touches a whole band, nor the writer while this one encodes.
    const bool ok = dead_.load(std::memory_order_relaxed) ||
                    (bitDepth_ == 8 ? writer_.WriteRows(held->narrow.data(), RowsOf(band))
                                    : writer_.WriteRows(held->wide.data(), RowsOf(band), true));
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!ok) dead_ = true;
    std::unique_ptr<Band>& slot = bands_[static_cast<std::size_t>(band)];
    // A band that cannot be kept, because spare_ is full or push_back fails, is freed by the reset
    // below.
    if (spare_.size() < kSpareBands) {
      try {
        spare_.push_back(std::move(slot));
      } catch (const std::bad_alloc&) {
      }
    }
    slot.reset();
    --held_;
    ++nextBand_;
    // Wakes waiters so they re-check HasRoom now that a band has been released.
    advanced_.notify_all();
  }
}

void ElementStream::WaitForRoom(int y0) {
  std::unique_lock<std::mutex> lock(mutex_);
  advanced_.wait(lock, [&] { return HasRoom(y0 / kBandRows); });
}

bool ElementStream::Commit(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::lock_guard<std::mutex> lock(mutex_);  // the shading is over: this only orders what it left
  if (!file_.Error().empty()) return fail(file_.Error());
  if (!failure_.empty()) return fail("cannot encode the PNG image: " + failure_);
  if (!writer_.Finish()) {
    if (writer_.SinkFailed()) return fail(file_.Error().empty() ? "cannot write " + path_ : file_.Error());
    return fail("cannot encode the PNG image: " + writer_.Error());
  }
  if (!file_.Commit()) return fail(file_.Error().empty() ? "cannot write " + path_ : file_.Error());
  // Frees the spare bands' memory once the file is written.
  std::vector<std::unique_ptr<Band>>().swap(spare_);
  if (error) error->clear();
  return true;
}

void ElementStream::Abandon() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Makes TakeTile drop every later tile, and wakes waiters so they re-check.
  abandoned_ = true;
  advanced_.notify_all();
}

int ElementStream::PeakBands() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return peakHeld_;
}
