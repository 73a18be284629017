#pragma once
// BrushModelessDlgUser: what a brush editor window asks of the object it shows (a brush, a brush detail). The
// window lends the object empty panels; the object puts its rollouts into them and says their titles. The window
// owns what was put there: it destroys the maps when it rebuilds or closes, and tells the object first
// (ReleaseRollups), so the object never keeps a map whose window is gone.
//
// User-interface thread only.

#include <string>

#include "host/sdk/CStr.h"
#include "host/win/WinTypes.h"

class IParamMap2;

// One rollout of an editor window: the empty panel its map goes into, then the map and the panel's title.
struct BrushRollupEntry {
  HWND parent = nullptr;
  IParamMap2* map = nullptr;
  std::string title;
};

class BrushModelessDlgUser {
 public:
  virtual ~BrushModelessDlgUser();

  // The number of rollouts the object shows (the panels CreateRollups gets).
  virtual int GetRollupCount() = 0;
  // Rollups placed before the object's own ones in rollup; owner is the editor's owner.
  virtual void AddExtraRollups(HWND rollup, BrushModelessDlgUser* owner) = 0;
  // Fills the count entries: a map in each entry's panel, and its title.
  virtual void CreateRollups(BrushRollupEntry* entries, int count) = 0;
  // The editor stops showing the object: it forgets the maps CreateRollups made.
  virtual void ReleaseRollups() = 0;
  // Same signatures as the host's names of materials and maps, so one override serves both.
  virtual CStr& GetName() = 0;
  virtual void SetName(const char* name) = 0;
};
