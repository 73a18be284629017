#include "lines/engine/SCTex.h"

// Sets the inherited fields: maps on and filtered, no shadows, lights or render context.
SCTex::SCTex() {
  doMaps = TRUE;
  filterMaps = TRUE;
  shadow = FALSE;
  backFace = FALSE;
  mtlNum = 0;
  nLights = 0;
  globContext = nullptr;
}

SCTex::~SCTex() = default;

SCLine::~SCLine() = default;
