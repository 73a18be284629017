#pragma once
// Time and validity intervals. Time is counted in ticks, 4800 per second; the frame rate defaults to 30.

#include <climits>

using TimeValue = int;

constexpr TimeValue TIME_TICKSPERSEC = 4800;
constexpr TimeValue TIME_NegInfinity = INT_MIN;
constexpr TimeValue TIME_PosInfinity = INT_MAX;

// Frame rate of the scene (frames per second); ticks per frame follow from it.
int GetFrameRate();
void SetFrameRate(int fps);  // fps <= 0 or not dividing 4800 is refused and leaves the rate as it was
int GetTicksPerFrame();

// A closed range of time [start, end]. An interval whose start lies after its end is empty (NEVER).
class Interval {
 public:
  Interval() : start_(TIME_NegInfinity + 1), end_(TIME_NegInfinity) {}  // empty, equal to NEVER
  Interval(TimeValue s, TimeValue e) : start_(s), end_(e) {}

  TimeValue Start() const { return start_; }
  TimeValue End() const { return end_; }
  void Set(TimeValue s, TimeValue e) {
    start_ = s;
    end_ = e;
  }
  void SetStart(TimeValue s) { start_ = s; }
  void SetEnd(TimeValue e) { end_ = e; }
  void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
  void SetEmpty();
  void SetInstant(TimeValue t) { Set(t, t); }

  bool Empty() const { return start_ > end_; }
  bool IsInfinite() const { return start_ == TIME_NegInfinity && end_ == TIME_PosInfinity; }
  bool InInterval(TimeValue t) const { return !Empty() && t >= start_ && t <= end_; }
  bool InInterval(const Interval& other) const;  // other lies wholly inside (an empty interval lies in any)

  // Intersection; an empty operand gives NEVER.
  Interval operator&(const Interval& other) const;
  Interval& operator&=(const Interval& other) { return *this = *this & other; }

  bool operator==(const Interval& other) const;
  bool operator!=(const Interval& other) const { return !(*this == other); }

 private:
  TimeValue start_;
  TimeValue end_;
};

extern const Interval FOREVER;
extern const Interval NEVER;
