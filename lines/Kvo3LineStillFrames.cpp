// The line effect's still-frame counters: per line set, the frames of the current render in which none of its
// render instances moved. They enter the line sets' random seeds with move detection, so that a brush pattern
// holds while nothing of its line set moves.

#include <new>
#include <vector>

#include "core/util/MotionCache.h"
#include "host/sdk/RenderGlobalContext.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/InstanceLinesetInfo.h"

void Kvo3Line::OnRenderNotify(void* param, NotifyInfo* info) {
  auto* line = static_cast<Kvo3Line*>(param);
  if (!info || !line) return;
  if (info->intcode == NOTIFY_PRE_RENDER)
    line->ResetStillFrames();
  else if (info->intcode == NOTIFY_PRE_RENDERFRAME)
    line->CountStillFrames(static_cast<RenderGlobalContext*>(info->callParam));
}

void Kvo3Line::ResetStillFrames() {
  try {
    stillFrames.SetCount(linesets.Count());
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int i = 0; i < stillFrames.Count(); ++i) stillFrames[i] = 0;
}

void Kvo3Line::CountStillFrames(RenderGlobalContext* context) {
  if (!context || !mainBlock) return;
  const TimeValue t = context->time;
  if (!Active(t) || !mainBlock->GetInt(kRndAuto, t) || !mainBlock->GetInt(kRndMoveDetect, t)) return;
  const int n = linesets.Count();
  if (stillFrames.Count() != n) return;

  InstanceLinesetInfos infos;
  // Without the table nobody can tell which line set moved: this frame is not counted.
  if (!BuildInstanceLinesetInfos(infos, this, context, t)) return;
  MotionCache* cache = GetMotionCache();
  if (cache) cache->BeginFrame(context);

  std::vector<bool> moved(static_cast<std::size_t>(n), false);
  std::vector<int> sets;
  for (int i = 0; i < infos.Count(); ++i) {
    if (!cache || !cache->HasMoved(i)) continue;
    sets.clear();
    infos.Get(i)->AppendLinesets(sets);
    for (int s : sets)
      if (s >= 0 && s < n) moved[static_cast<std::size_t>(s)] = true;
  }
  for (int s = 0; s < n; ++s)
    if (!moved[static_cast<std::size_t>(s)]) ++stillFrames[s];
}
