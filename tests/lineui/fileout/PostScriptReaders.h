#pragma once
// Independent readers of the files the vector images write: Ghostscript (interpreter, bounding-box device, raster
// output) and pstoedit (the stroked paths after interpretation). They run as child processes without a shell.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace psreaders {

struct ProgramResult {
  int rc = -1;  // the exit code; -1 when the program could not be started or did not exit normally
  std::string out;
  std::string err;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv[0] (found on PATH) with its output captured through files in `scratch`.
inline ProgramResult Run(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
  ProgramResult result;
  const auto outPath = scratch / "program.out", errPath = scratch / "program.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.rc = WEXITSTATUS(status);
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// Ghostscript on `file` read as plain PostScript (no EPS handling of its own). An EPS file has no showpage: the
// reader adds one with `showpage` set; an Illustrator file brings its own.
inline ProgramResult Ghostscript(const std::vector<std::string>& options, const std::filesystem::path& file,
                                 bool showpage, const std::filesystem::path& scratch,
                                 const std::string& afterwards = "") {
  std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOEPS"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(file.string());
  std::string tail = afterwards;
  if (showpage) tail += " showpage";
  if (!tail.empty()) {
    argv.push_back("-c");
    argv.push_back(tail);
  }
  return Run(argv, scratch);
}

struct Box {
  bool empty = true;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The marked area of the file's one page, from Ghostscript's bounding-box device.
inline Box MarkedBox(const std::filesystem::path& file, bool showpage, const std::filesystem::path& scratch) {
  const ProgramResult r = Ghostscript({"-sDEVICE=bbox"}, file, showpage, scratch);
  EXPECT_EQ(r.rc, 0) << r.err;
  Box box;
  std::istringstream lines(r.err);
  std::string line;
  int pages = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("%%HiResBoundingBox:", 0) != 0) continue;
    ++pages;
    std::istringstream v(line.substr(19));
    v >> box.x0 >> box.y0 >> box.x1 >> box.y1;
    box.empty = box.x0 == 0 && box.y0 == 0 && box.x1 == 0 && box.y1 == 0;
  }
  EXPECT_EQ(pages, 1) << r.err;
  return box;
}

// The interpreter runs the file without an error and every mark lies on the page of the file's bounding box.
inline void ExpectReadable(const std::filesystem::path& file, bool showpage, double width, double height,
                           const std::filesystem::path& scratch) {
  SCOPED_TRACE(file.filename().string());
  const ProgramResult run = Ghostscript({"-dNODISPLAY"}, file, showpage, scratch);
  EXPECT_EQ(run.rc, 0) << run.out << run.err;
  const Box box = MarkedBox(file, showpage, scratch);
  if (!box.empty) {
    EXPECT_GE(box.x0, 0.0);
    EXPECT_GE(box.y0, 0.0);
    EXPECT_LE(box.x1, width);
    EXPECT_LE(box.y1, height);
  }
}

// An RGB raster of the page at 72 dpi (one pixel per unit), rows from the top, without antialiasing.
struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  bool Inked(int x, int y) const {
    const unsigned char* p = At(x, y);
    return p[0] != 255 || p[1] != 255 || p[2] != 255;
  }
};

inline Raster Render(const std::filesystem::path& file, bool showpage, int width, int height,
                     const std::filesystem::path& scratch) {
  const auto ppm = scratch / (file.filename().string() + ".ppm");
  const ProgramResult r = Ghostscript({"-sDEVICE=ppmraw", "-r72", "-g" + std::to_string(width) + "x" +
                                           std::to_string(height),
                                       "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1", "-o", ppm.string()},
                                      file, showpage, scratch);
  EXPECT_EQ(r.rc, 0) << r.err;
  Raster raster;
  const std::string bytes = ReadText(ppm);
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  in >> magic;
  auto skipComments = [&] {
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 16, '\n');
  };
  skipComments();
  in >> raster.width;
  skipComments();
  in >> raster.height;
  skipComments();
  in >> maxValue;
  in.get();
  if (magic != "P6" || raster.width != width || raster.height != height || maxValue != 255) {
    ADD_FAILURE() << "unexpected raster " << magic << " " << raster.width << "x" << raster.height;
    return Raster{};
  }
  raster.rgb.assign(bytes.begin() + in.tellg(), bytes.end());
  if (raster.rgb.size() != static_cast<std::size_t>(width) * height * 3) ADD_FAILURE() << "short raster";
  return raster;
}

// One stroked path as pstoedit reads it: device space, y up.
struct StrokedPath {
  std::vector<double> dash;  // the lengths, then the offset
  double width = 0;
  double cmyk[4] = {0, 0, 0, 0};
  std::vector<std::string> ops;  // "m" or "l", per point
  std::vector<std::pair<double, double>> points;
};

// The stroked paths of the file in drawing order, from pstoedit's debug output.
inline std::vector<StrokedPath> PstoeditPaths(const std::filesystem::path& file,
                                              const std::filesystem::path& scratch) {
  const auto dump = scratch / (file.filename().string() + ".dbg");
  const ProgramResult r = Run({"pstoedit", "-q", "-f", "debug", file.string(), dump.string()}, scratch);
  EXPECT_EQ(r.rc, 0) << r.err;
  std::vector<StrokedPath> paths;
  std::istringstream lines(ReadText(dump));
  std::string line;
  bool inStroke = false;
  while (std::getline(lines, line)) {
    if (line.find("% strokedpath") != std::string::npos) {
      paths.emplace_back();
      inStroke = true;
      continue;
    }
    if (line.find("pathnumber") != std::string::npos || line.find("% clippath") != std::string::npos) {
      inStroke = false;
      continue;
    }
    if (!inStroke) continue;
    StrokedPath& p = paths.back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const std::string& op = w.back();
    if (op == "setdash") {
      for (const std::string& s : w)
        if (s != "[" && s != "]" && s != "setdash") p.dash.push_back(std::stod(s));
    } else if (op == "setlinewidth") {
      p.width = std::stod(w[0]);
    } else if (op == "setcmykcolor") {
      for (int i = 0; i < 4; ++i) p.cmyk[i] = std::stod(w[i]);
    } else if ((op == "moveto" || op == "lineto") && w.size() == 3) {
      p.ops.push_back(op == "moveto" ? "m" : "l");
      p.points.emplace_back(std::stod(w[0]), std::stod(w[1]));
    }
  }
  return paths;
}

}  // namespace psreaders
