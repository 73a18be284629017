// Line-settings files of a new line set (its 45 instances, about 57 KB and 2,900 values): writing them, reading the
// text into a store, and reading a store into a line set as its `load` parameter does (one undo step). Also the
// cost of making a brush detail, which reads the user's brush-detail defaults file for its reduction curves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ini/IniSerializers.h"
#include "core/ini/MemIniHandler.h"
#include "core/util/ReferenceHolder.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurve.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineSettingsFile.h"
#include "plugin/InProcessHost.h"

namespace {

InProcessHost& Host() {
  static InProcessHost* host = new InProcessHost("korvo3-kv3-bench", true);  // lives as long as the process
  return *host;
}

Kvo3Lineset* NewLineset(ReferenceHolder& holder) {
  Host();
  auto* s = static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE)));
  holder.SetSingle(s);
  return s;
}

std::string WrittenText(Kvo3Lineset* s) {
  MemIniHandler ini;
  WriteLineSettings(s, ini);
  return ini.SaveText();
}

void BM_WriteLineSettings(benchmark::State& state) {
  ReferenceHolder held;
  Kvo3Lineset* s = NewLineset(held);
  std::size_t bytes = 0;
  for (auto _ : state) {
    MemIniHandler ini;
    WriteLineSettings(s, ini);
    const std::string text = ini.SaveText();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteLineSettings)->Unit(benchmark::kMicrosecond);

void BM_LoadIniText(benchmark::State& state) {
  ReferenceHolder held;
  const std::string text = WrittenText(NewLineset(held));
  for (auto _ : state) {
    MemIniHandler ini;
    ini.LoadText(text);
    benchmark::DoNotOptimize(ini.GetSectionCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadIniText)->Unit(benchmark::kMicrosecond);

// The whole read of a file's text, as one undo step; the step is let go after each read, as a new scene would.
void BM_ReadLineSettings(benchmark::State& state) {
  ReferenceHolder held, target;
  const std::string text = WrittenText(NewLineset(held));
  Kvo3Lineset* s = NewLineset(target);
  for (auto _ : state) {
    MemIniHandler ini;
    ini.LoadText(text);
    theHold.Begin();
    const LineSettingsResult r = ReadLineSettings(s, ini);
    theHold.Accept("Param Change");
    if (!r.ok || !r.skipped.empty()) std::abort();
    theHold.Reset();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLineSettings)->Unit(benchmark::kMicrosecond);

// Without a defaults file, and with one that holds both reduction curves (as "Make Default" leaves it).
void BM_NewBrushDetail(benchmark::State& state) {
  Host();
  const std::string file = BrushDetailIniHandler().GetPath();
  if (state.range(0)) {
    ICurve curve;
    if (!curve.SetPoints(0, {CurvePoint(Point2(0.0f, 0.0f)), CurvePoint(Point2(0.3f, 0.9f)),
                             CurvePoint(Point2(0.7f, 0.6f)), CurvePoint(Point2(1.0f, 0.0f))}))
      std::abort();
    BrushDetailIniHandler store;
    SaveCurveToIni(&store, kBrushDetailSizeCurveSection, &curve, nullptr);
    SaveCurveToIni(&store, kBrushDetailAlphaCurveSection, &curve, nullptr);
  }
  for (auto _ : state) {
    ReferenceHolder held;
    auto* detail = static_cast<Kvo3BrushDetail*>(static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE)));
    held.SetSingle(detail);
    if (detail->SizeCurveCtl()->GetControlCurve(0)->GetNumPts() != (state.range(0) ? 4 : 3)) std::abort();
  }
  std::remove(file.c_str());
  state.SetLabel(state.range(0) ? "defaults file with both curves" : "no defaults file");
}
BENCHMARK(BM_NewBrushDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
