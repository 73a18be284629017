// The OBJ reader on faces of many corners, which must load in time linear in the corners: one round face of N
// corners (coordinates written with six decimals, as converters write them, so it is jagged at that precision), a
// star-shaped concave face of N corners, and N/4 quads of a smoothed grid for comparison. Google Benchmark fits the
// complexity; "oN" with a flat time per corner is the target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <string>

#include "host/app/ObjReader.h"

namespace {

std::string RoundFace(int corners, bool star) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(6);
  for (int i = 0; i < corners; ++i) {
    const double a = 2.0 * 3.14159265358979 * i / corners;
    const double r = star && i % 2 ? 0.5 : 1.0;
    out << "v " << r * std::cos(a) << " " << r * std::sin(a) << " 0\n";
  }
  out << "f";
  for (int i = 1; i <= corners; ++i) out << " " << i;
  out << "\n";
  return out.str();
}

std::string Grid(int quads) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(quads)));
  std::ostringstream out;
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x) out << "v " << x << " " << y << " " << std::sin(x * 0.1) * std::cos(y * 0.1) << "\n";
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int a = y * (side + 1) + x + 1;
      out << "f " << a << " " << a + 1 << " " << a + side + 2 << " " << a + side + 1 << "\n";
    }
  }
  return out.str();
}

void Load(benchmark::State& state, const std::string& text) {
  ObjReadOptions options;
  options.smoothingAngle = 0.785398163f;
  for (auto _ : state) {
    std::istringstream in(text);
    Mesh mesh;
    std::string error;
    if (!ReadObj(in, options, mesh, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(mesh.getNumFaces());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ObjRoundFace(benchmark::State& state) { Load(state, RoundFace(static_cast<int>(state.range(0)), false)); }
void BM_ObjStarFace(benchmark::State& state) { Load(state, RoundFace(static_cast<int>(state.range(0)), true)); }
void BM_ObjGridOfQuads(benchmark::State& state) { Load(state, Grid(static_cast<int>(state.range(0)) / 4)); }

BENCHMARK(BM_ObjRoundFace)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ObjStarFace)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ObjGridOfQuads)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
