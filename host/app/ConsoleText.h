#pragma once
// Text korvo3-host shows on the terminal: names from scenes made safe to print, and its progress lines.

#include <cstdint>
#include <string>

// text with every control character (below 0x20, and 0x7F) written as \xNN, so that a name from a scene cannot
// move the cursor, clear the screen or forge a line of output. Other bytes (UTF-8 included) pass unchanged.
std::string Escaped(const std::string& text);

// A time span as m:ss, or h:mm:ss from an hour on.
std::string Duration(double seconds);

// The progress line of a render: the frame, its place among count frames (index from 1), how much of it is
// shaded (0 to 1), the time gone since the render began and, once the estimate means something, the time left at
// the pace so far.
std::string RenderProgress(int frame, int index, int count, double frameDone, double elapsed);

// The progress line while a scene loads: the file (escaped), and how much of it is read (total 0: unknown).
std::string LoadProgressText(const std::string& file, std::uint64_t done, std::uint64_t total);
