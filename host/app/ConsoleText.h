#pragma once
// Text korvo3-host shows on the terminal: names from scenes made safe to print, and its progress lines.

#include <cstddef>
#include <cstdint>
#include <string>

// text with every control character (below 0x20, and 0x7F) written as \xNN, so that a name from a scene cannot
// move the cursor, clear the screen or forge a line of output. Other bytes (UTF-8 included) pass unchanged.
std::string Escaped(const std::string& text);

// text cut to about maxBytes when it is longer: its start and its end with the number of bytes left out between
// them, so that a huge name in a message neither floods the terminal nor hides the reason that ends the message.
// Never cuts a UTF-8 character in two.
std::string Abridged(const std::string& text, std::size_t maxBytes = 512);

// A time span as m:ss, or h:mm:ss from an hour on.
std::string Duration(double seconds);

// The progress line of a render: the frame, its place among count frames (index from 1), what is being done (a
// phase: "shading", "building the scene", ...), how much of it is done (0 to 1; negative: not measured), the
// time gone since the render began and the time left (negative: not known yet).
std::string RenderProgress(int frame, int index, int count, const std::string& phase, double phaseDone, double elapsed,
                           double left);

// The time a render has left, from the work it has done: the frames finished so far and the pace of the shading
// of the frame in progress. Times are seconds on any clock that only goes forward.
class RenderEstimate {
 public:
  explicit RenderEstimate(int frames) : frames_(frames) {}
  void FrameStarted(double now);
  void ShadingStarted(double now);
  void FrameFinished(double now);
  // Seconds left while the frame in progress has shaded shadeDone (0 to 1) of its pixels; negative while the work
  // done says too little: no frame finished and less than a hundredth or half a second of shading, or the shading
  // done (the steps after it are not known until a frame has finished).
  double Left(double now, double shadeDone) const;

 private:
  int frames_;
  int finished_ = 0;
  double finishedTime_ = 0.0;  // the finished frames' time, all phases
  double frameStart_ = -1.0, shadeStart_ = -1.0;
};

// The progress line while a scene loads: what is done with the file, the file (escaped), and while it is read how
// much of it is read (total 0: unknown).
std::string LoadProgressText(const std::string& what, const std::string& file, std::uint64_t done, std::uint64_t total);
