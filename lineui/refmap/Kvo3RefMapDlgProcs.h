#pragma once
// The procedures of the reflection map's two rollouts. The host binds the map button, spinners, check boxes and
// swatch of both blocks itself; these add what it cannot:
//  - "Basic Settings": the blend-mode combo, filled with the sixteen modes, whose choice is one undo step (none when
//    the mode is already set);
//  - "Color Range": the shared colour-range rollout over the line colour of "Basic Settings" and the "color_mod"
//    block, with Make Default into "korvo3_refmap.ini", section "RefMapColorRange".
//
// The host makes one procedure per open rollout and deletes it with the map; each holds a plain pointer to the map
// it shows, re-targeted by SetThing. User-interface thread only.

#include "core/LibStatic.h"
#include "core/ui/ColorModDlgProc.h"
#include "host/sdk/IParamMap2.h"

class Kvo3RefMap;
class RefMapIniHandler;

class Kvo3RefMapBasicDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3RefMapBasicDlgProc(Kvo3RefMap* m) : refMap(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // Shows another map: the combo follows it.
  void SetThing(ReferenceTarget* m) override;
  // The combo shows `blendType`.
  void SelectBlend();
  Kvo3RefMap* Map() const { return refMap; }

 private:
  HWND window = nullptr;
  Kvo3RefMap* refMap;
};

class Kvo3RefMapColorModDlgProc : public ColorModDlgProc {
 public:
  explicit Kvo3RefMapColorModDlgProc(Kvo3RefMap* m);
  // The line colour that replaces the brushes' ("Basic Settings").
  Color GetColor(TimeValue t) override;
  Point3 GetRange(TimeValue t) override;
  int GetMode(TimeValue t) override;
  void SetMode(int mode, TimeValue t) override;
  IParamBlock2* GetParamBlock() override;
  const char* GetIniSection() override { return "RefMapColorRange"; }
  IniHandler* GetIniHandler() override;

 private:
  IParamBlock2* Block(int id);
};

// When a rollout open on block shows the map m, its procedure lets go of m (the map is losing the block, usually
// because it is being deleted while its rollouts are open).
void ReleaseRefMapRollout(IParamBlock2* block, Kvo3RefMap* m);

// The reflection map's defaults file, for as long as the library is loaded.
extern constinit LibStatic<RefMapIniHandler> refMapIni;
