/*
 * Keeps the draw-kind filter's gate in step with its kinds and maps line-set IDs to their skip
 * slots.
 */
#include "lines/engine/LineRenderOptions.h"

void LineRenderOptions::SetSkipDrawKind(int kind, bool skip) {
  if (kind < 1 || kind >= kKindCount) return;
  skipDrawKind[kind] = skip ? 1 : 0;
  skipDrawKind[0] = 0;
  // [0] is rebuilt from every kind, so clearing the last skipped kind also clears the gate.
  for (int k = 1; k < kKindCount; ++k) skipDrawKind[0] |= skipDrawKind[k];
}

bool LineRenderOptions::SkipsDrawKinds(unsigned kindBits) const {
  if (!skipDrawKind[0]) return false;
  for (int k = 1; k < kKindCount; ++k) {
    if (skipDrawKind[k] && (kindBits & (1u << k))) return true;
  }
  return false;
}

bool LineRenderOptions::SkipsLinesetID(int id) const {
  // Example: id 0 reads slot 0, id 3 reads slot 2, id 12 reads slot 7.
  const int i = id < 1 ? 0 : (id > kLinesetIdCount ? kLinesetIdCount - 1 : id - 1);
  return skipLinesetID[i] != 0;
}
