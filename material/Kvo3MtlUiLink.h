#pragma once
// Kvo3MtlUiLink: the calls the toon material makes into its editors — the gradation bar control (GradCtrl) and the
// zone rollup — which are built apart from the material. Their code installs one link at start-up; until a link
// is installed, or where an entry is null, that editor does not exist: no gradation control can be made, there is
// none to refresh, and no zone rollup is open.
//
// User-interface thread only.

#include "host/win/WinTypes.h"

class GradCtrl;
class IParamMap2;
class Kvo3Mtl;
class Kvo3Zone;

struct Kvo3MtlUiLink {
  // A new control of material on window hwnd; callback and user data belong to the script that asked. Null when
  // the control cannot be made.
  GradCtrl* (*createGradCtrl)(Kvo3Mtl* material, HWND hwnd, INT_PTR callback, INT_PTR userData) = nullptr;
  void (*releaseGradCtrl)(GradCtrl* control) = nullptr;
  // Reloads the control from the zone table (no forced repaint), then, when flags is not null, sets its marker
  // flags from flags[0..flagCount-1].
  void (*refreshGradCtrl)(GradCtrl* control, const int* flags, int flagCount) = nullptr;
  // The control of material's open "Gradations" rollup; null when that rollup is closed.
  GradCtrl* (*rollupGradCtrl)(Kvo3Mtl* material) = nullptr;

  // Lets zone take over the open zone rollup of map; false when it does not.
  bool (*bindZoneRollup)(Kvo3Zone* zone, IParamMap2* map) = nullptr;
  // Limits the rollup's position spinners to the neighbours' ranges (either may be null).
  void (*setZoneRollupRanges)(IParamMap2* map, Kvo3Zone* previous, Kvo3Zone* next) = nullptr;

  // material is being deleted: its open "Gradations" rollup and its script controls (count of them) forget it.
  void (*materialDeleted)(Kvo3Mtl* material, GradCtrl* const* controls, int count) = nullptr;
};

// Installs the link (null removes it). The link is not copied: it must outlive its installation.
void SetKvo3MtlUiLink(const Kvo3MtlUiLink* link);
// The installed link, or null.
const Kvo3MtlUiLink* GetKvo3MtlUiLink();
