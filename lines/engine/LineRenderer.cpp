#include "lines/engine/LineRenderer.h"

LineRenderer::~LineRenderer() {
  Clear();
}

// Until extraction exists there are no lines to forget, weld or draw.
void LineRenderer::Clear() {}

int LineRenderer::Weld(TimeValue, CheckAbortCallback*) {
  return 0;
}

int LineRenderer::Draw(TimeValue, Bitmap*, CheckAbortCallback*, const LineRenderOptions*) {
  return 0;
}
