// A change message from a target that many makers reference, as a map or material used by thousands of objects
// sends one: every dependent is told once. The time per dependent should not grow with their number.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/sdk/Reference.h"

namespace {

class Maker : public ReferenceTarget {
 public:
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return ref_; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    ++heard;
    return REF_SUCCEED;
  }
  long heard = 0;

 protected:
  void SetReference(int, RefTargetHandle target) override { ref_ = target; }

 private:
  RefTargetHandle ref_ = nullptr;
};

class Shared : public ReferenceTarget {};

// Items are dependents told.
void BM_NotifyManyDependents(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto* shared = new Shared;
  std::vector<Maker*> makers;
  for (int i = 0; i < count; ++i) {
    makers.push_back(new Maker);
    makers.back()->ReplaceReference(0, shared);
  }
  for (auto _ : state) shared->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  long heard = 0;
  for (Maker* m : makers) heard += m->heard;
  if (heard != static_cast<long>(count) * static_cast<long>(state.iterations())) state.SkipWithError("a maker missed");
  state.SetItemsProcessed(static_cast<long>(count) * static_cast<long>(state.iterations()));
  for (Maker* m : makers) m->DeleteThis();  // the last one takes the shared target with it
}
BENCHMARK(BM_NotifyManyDependents)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
