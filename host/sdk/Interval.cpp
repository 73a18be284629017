/*
 * Keeps the scene's frame rate and defines the two shared intervals and the interval operations,
 * which treat every empty interval alike.
 */
#include "host/sdk/Interval.h"

namespace {
int gFrameRate = 30;
}

// NEVER is one canonical empty interval, so that comparisons of empty intervals agree.
const Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
const Interval NEVER(TIME_NegInfinity + 1, TIME_NegInfinity);

int GetFrameRate() { return gFrameRate; }

void SetFrameRate(int fps) {
  // Only a rate that divides 4800 evenly is kept, so ticks per frame stays a whole number: 30
  // gives 160, and 7 is refused.
  if (fps > 0 && TIME_TICKSPERSEC % fps == 0) gFrameRate = fps;
}

int GetTicksPerFrame() { return TIME_TICKSPERSEC / gFrameRate; }

void Interval::SetEmpty() { *this = NEVER; }

bool Interval::InInterval(const Interval& other) const {
  if (other.Empty()) return true;
  if (Empty()) return false;
  return other.start_ >= start_ && other.end_ <= end_;
}

Interval Interval::operator&(const Interval& other) const {
  if (Empty() || other.Empty()) return NEVER;
  // Example: [0,100] & [50,200] gives [50,100]; disjoint ranges leave start after end, which
  // becomes NEVER.
  Interval r(start_ > other.start_ ? start_ : other.start_, end_ < other.end_ ? end_ : other.end_);
  return r.Empty() ? NEVER : r;
}

bool Interval::operator==(const Interval& other) const {
  if (Empty() || other.Empty()) return Empty() == other.Empty();
  return start_ == other.start_ && end_ == other.end_;
}
