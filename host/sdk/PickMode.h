#pragma once
// What a plug-in asks of the host's user to choose things in the scene or among classes: pick modes (the user
// clicks nodes in a viewport), the select-by-name dialog, and the material and map browser. The core interface
// runs them (Interface::SetPickMode, DoHitByNameDialog, DoMaterialBrowseDlg).

#include "host/sdk/Point.h"
#include "host/sdk/Tab.h"
#include "host/win/WinTypes.h"

class Animatable;
class INode;
class Interface7;
using IObjParam = Interface7;
class ViewExp;

using INodeTab = Tab<INode*>;

// Which nodes a pick may choose.
class PickNodeCallback {
 public:
  virtual ~PickNodeCallback();
  virtual BOOL Filter(INode* node) = 0;
};

// A pick mode: while it is the host's current mode, a click in a viewport is a pick. For each click the host asks
// HitTest whether something pickable is under the point (it finds the node there with Interface::PickNode, which
// also leaves it in the viewport's hit list); when it is, Pick, whose TRUE ends the mode. A right click asks
// RightClick, whose TRUE ends the mode. EnterMode and ExitMode bracket the mode.
class PickModeCallback {
 public:
  virtual ~PickModeCallback();
  virtual BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) = 0;
  virtual BOOL Pick(IObjParam* ip, ViewExp* vpt) = 0;
  virtual BOOL RightClick(IObjParam* ip, ViewExp* vpt);  // default: TRUE
  virtual void EnterMode(IObjParam* ip);
  virtual void ExitMode(IObjParam* ip);
  virtual HCURSOR GetDefCursor(IObjParam* ip);
  virtual HCURSOR GetHitCursor(IObjParam* ip);
  virtual PickNodeCallback* GetFilter();  // null: every node
  virtual BOOL AllowMultiSelect();
};

// The select-by-name dialog: the scene's nodes in a list (hidden ones only when asked), filtered by the callback;
// the user's choice goes to proc (or, without a procedure, becomes the selection).
class HitByNameDlgCallback {
 public:
  virtual ~HitByNameDlgCallback();
  virtual const char* dialogTitle();  // "Select Objects"
  virtual const char* buttonText();   // "Select"
  virtual BOOL singleSelect();        // FALSE
  virtual BOOL useFilter();           // TRUE
  virtual int filter(INode* node);    // TRUE
  virtual BOOL useProc();             // TRUE
  virtual void proc(INodeTab& nodeTab);
  virtual BOOL doCustomHilite();      // FALSE
  virtual BOOL doHilite(INode* node);  // FALSE
  virtual BOOL showHiddenAndFrozen();  // FALSE
};

// Flags of the material and map browser.
constexpr DWORD BROWSE_MATSONLY = 0x1;  // materials only
constexpr DWORD BROWSE_MAPSONLY = 0x2;  // maps only
constexpr DWORD BROWSE_INCNONE = 0x4;   // with a "None" entry
