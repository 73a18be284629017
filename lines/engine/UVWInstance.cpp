#include "lines/engine/UVWInstance.h"

bool UVWInstance::Create(RenderInstance* inst, int index, LineRenderer*, const InstanceLinesetInfos&) {
  Clear();
  if (!inst) return false;
  index_ = index;
  return true;
}

void UVWInstance::Clear() {
  index_ = -1;
}
