/*
 * Formats terminal text. Escaped and Abridged shorten and neutralise names, while Duration,
 * RenderProgress and LoadProgressText build progress lines. RenderEstimate accumulates timings
 * from FrameStarted, ShadingStarted and FrameFinished, called in that order for each frame, and
 * Left projects the time remaining from them.
 */
#include "host/app/ConsoleText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char code[8];
      // A tab byte, 0x09, becomes the four characters "\x09".
      std::snprintf(code, sizeof code, "\\x%02X", u);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Duration(double seconds) {
  // NaN, infinity and non-positive values print as "0:00"; 3725.4 rounds to 3725, which prints as
  // "1:02:05".
  const long total = std::isfinite(seconds) && seconds > 0.0 ? std::lround(seconds) : 0;
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

std::string Abridged(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Cut points moved back to the start of a character.
  auto start = [&](std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
  };
  // With maxBytes 512, the first and last 256 bytes are kept. Each cut moves back to a character
  // start, so the head may shrink and the tail grow by up to three bytes.
  const std::size_t head = start(maxBytes / 2);
  const std::size_t tail = start(text.size() - maxBytes / 2);
  return text.substr(0, head) + " [" + std::to_string(tail - head) + " bytes left out] " + text.substr(tail);
}

std::string RenderProgress(int frame, int index, int count, const std::string& phase, double phaseDone, double elapsed,
                           double left) {
  std::string line =
      "frame " + std::to_string(frame) + " (" + std::to_string(index) + " of " + std::to_string(count) + ") " + phase;
  if (phaseDone >= 0.0) {
    char percent[16];
    // The percentage is truncated, so 0.999 prints as " 99%".
    std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(phaseDone * 100.0));
    line += percent;
  }
  line += ", " + Duration(elapsed) + " gone";
  if (left >= 0.0) line += ", about " + Duration(left) + " left";
  return line;
}

void RenderEstimate::FrameStarted(double now) {
  frameStart_ = now;
  shadeStart_ = -1.0;
}

void RenderEstimate::ShadingStarted(double now) {
  shadeStart_ = now;
}

void RenderEstimate::FrameFinished(double now) {
  // A FrameFinished without a matching FrameStarted adds nothing to the averages.
  if (frameStart_ >= 0.0) {
    finishedTime_ += now - frameStart_;
    ++finished_;
  }
  frameStart_ = shadeStart_ = -1.0;
}

double RenderEstimate::Left(double now, double shadeDone) const {
  const int later = frames_ - finished_ - (frameStart_ >= 0.0 ? 1 : 0);  // frames not begun
  const double gone = frameStart_ >= 0.0 ? now - frameStart_ : 0.0;      // in the frame in progress
  // The frame in progress from the pace of its shading: a hundredth of its pixels and half a second at least.
  double shadingLeft = -1.0;
  if (shadeStart_ >= 0.0 && shadeDone >= 0.01 && shadeDone < 1.0 && now - shadeStart_ >= 0.5)
    shadingLeft = (now - shadeStart_) * (1.0 - shadeDone) / shadeDone;
  if (finished_ > 0) {
    const double perFrame = finishedTime_ / finished_;
    // The current frame takes the larger of the average minus the time gone and the shading
    // projection, never below 0. With perFrame 60, gone 20, shadingLeft 50 and 3 later frames,
    // this gives 50 + 180 = 230.
    const double current = frameStart_ < 0.0 ? 0.0 : std::max(perFrame - gone, std::max(shadingLeft, 0.0));
    return current + later * perFrame;
  }
  // Before the first frame ends nothing tells how long the steps after the shading take.
  if (shadingLeft < 0.0) return -1.0;
  // Until a frame finishes, a whole frame is estimated as the time gone plus shadingLeft.
  return shadingLeft + later * (gone + shadingLeft);
}

std::string LoadProgressText(const std::string& what, const std::string& file, std::uint64_t done,
                             std::uint64_t total) {
  if (what != "reading") return what + " " + Escaped(file);
  const double mib = 1024.0 * 1024.0;
  char text[96];
  if (total > 0)
    std::snprintf(text, sizeof text, " %3d%% of %.1f MiB", static_cast<int>(done * 100 / total), total / mib);
  else
    std::snprintf(text, sizeof text, " %.1f MiB", done / mib);
  return "reading " + Escaped(file) + text;
}
