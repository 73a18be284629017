#pragma once
// The host's custom controls: the spinner, the custom edit field, the custom button, the colour swatch, the custom
// image and the rollup window. Each is a window class of the host (registered by InitCustomControls, visible to
// every module's dialog templates) that keeps its state with its window and paints itself; plug-ins drive one
// through an interface got from its window (GetISpinner ...) and given back with the matching Release call.
//
// An interface is a handle on the window, not the window's state: it may be kept for as long as the caller
// likes, and once the window is gone every call does nothing and every query gives its zero value.
//
// What the controls tell their parent (the dialog):
// - spinner: CC_SPINNER_BUTTONDOWN when the user presses it, CC_SPINNER_CHANGE for every value the user gives it
//   (HIWORD(wParam) set while a drag goes on), CC_SPINNER_BUTTONUP when the press ends (HIWORD(wParam): TRUE when
//   the change is kept, FALSE when a right click cancelled the drag and put the value back). A value typed into the
//   linked edit field and confirmed with Enter (or by leaving the field) is one CC_SPINNER_CHANGE without a drag.
//   wParam's low word is the spinner's control id, lParam its window.
// - custom edit: WM_CUSTEDIT_ENTER when Enter is pressed in it, or when it loses the keyboard focus after its text
//   changed (GotReturn tells which).
// - custom button: WM_COMMAND with BN_CLICKED (0) for a click, BN_RIGHTCLICK for a right click when asked for
//   (SetRightClickNotify), BN_BUTTONDOWN / BN_BUTTONUP around the press when asked for.
// - colour swatch: CC_COLOR_BUTTONDOWN, CC_COLOR_CHANGE (the new colour is in the swatch) and CC_COLOR_BUTTONUP
//   when the colour picker that a click opens (EditThis) gives a colour; nothing when the picker is cancelled.
//
// User-interface thread only.

#include <functional>
#include <string>

#include "host/sdk/ClassId.h"
#include "host/sdk/Color.h"
#include "host/win/Dialog.h"
#include "host/win/Window.h"

class ReferenceTarget;

// Window classes of the custom controls, for dialog templates.
constexpr const char* kSpinnerClass = "HostSpinner";
constexpr const char* kCustEditClass = "HostEdit";
constexpr const char* kCustButtonClass = "HostButton";
constexpr const char* kColorSwatchClass = "HostColorSwatch";
constexpr const char* kCustImageClass = "HostImage";
constexpr const char* kRollupWindowClass = "HostRollup";

// Registers the custom control classes (once per process; later calls do nothing).
void InitCustomControls(HINSTANCE hInst = nullptr);

// Messages to the parent.
constexpr UINT CC_SPINNER_CHANGE = WM_USER + 0x2A0;
constexpr UINT CC_SPINNER_BUTTONDOWN = WM_USER + 0x2A1;
constexpr UINT CC_SPINNER_BUTTONUP = WM_USER + 0x2A2;
constexpr UINT CC_COLOR_CHANGE = WM_USER + 0x2A3;
constexpr UINT CC_COLOR_BUTTONDOWN = WM_USER + 0x2A4;
constexpr UINT CC_COLOR_BUTTONUP = WM_USER + 0x2A5;
constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 0x2A6;
// WM_COMMAND notification codes of the custom button.
constexpr int BN_BUTTONDOWN = 8180;
constexpr int BN_BUTTONUP = 8181;
constexpr int BN_RIGHTCLICK = 8183;

// The rollup category of standard panels; panels of a lower category come first.
constexpr int ROLLUP_CAT_STANDARD = 4000;
// Rollup flags.
constexpr DWORD APPENDROLL_CLOSED = 0x1;

class ICustomControl {
 public:
  explicit ICustomControl(HWND hwnd) : hwnd_(hwnd) {}
  virtual ~ICustomControl();
  HWND GetHwnd() const { return hwnd_; }
  BOOL IsEnabled() const;
  void Enable(BOOL onOff = TRUE);
  void Disable() { Enable(FALSE); }
  void SetTooltip(BOOL onOff, const char* text);

 protected:
  HWND hwnd_;
};

// Tooltips of any control (custom or standard): what a user reads when resting on it. SetControlTooltip with
// onOff FALSE removes it; GetControlTooltip gives false when the control has none.
void SetControlTooltip(HWND control, BOOL onOff, const char* text);
bool GetControlTooltip(HWND control, std::string* text);

// ---- spinner ----

enum EditSpinnerType {
  EDITTYPE_INT = 1,
  EDITTYPE_FLOAT,
  EDITTYPE_UNIVERSE,  // a length in world units
  EDITTYPE_POS_INT,
  EDITTYPE_POS_FLOAT,
  EDITTYPE_POS_UNIVERSE,
};

// A number that the user drags up and down (each pixel one scale step), steps with a click on either half, types
// into its linked edit field, or puts back to its reset value with a right click. The value stays within the
// limits. Int spinners (EDITTYPE_INT, EDITTYPE_POS_INT) hold whole numbers.
class ISpinnerControl : public ICustomControl {
 public:
  using ICustomControl::ICustomControl;
  float GetFVal() const;
  int GetIVal() const;
  // notify: the parent hears CC_SPINNER_CHANGE as if the user had set it.
  void SetValue(float v, BOOL notify);
  void SetValue(int v, BOOL notify);
  // limitCurrent: the current value is clamped into the new limits at once.
  void SetLimits(float low, float high, BOOL limitCurrent = TRUE);
  void SetLimits(int low, int high, BOOL limitCurrent = TRUE);
  float GetFMin() const;
  float GetFMax() const;
  void SetScale(float s);
  float GetScale() const;
  void SetResetValue(float v);
  // The edit field that shows the value and takes typed values (a custom edit, or a plain edit).
  void LinkToEdit(HWND edit, EditSpinnerType type);
  HWND GetLinkedEdit() const;
  EditSpinnerType GetSpinnerType() const;
  // Several objects with different values: the field shows nothing.
  void SetIndeterminate(BOOL on);
  BOOL IsIndeterminate() const;
  // The value has a key at the current time: the spinner and its field are framed in red.
  void SetKeyBrackets(BOOL on);
  BOOL GetKeyBrackets() const;
};
ISpinnerControl* GetISpinner(HWND hwnd);  // null when hwnd is no spinner
void ReleaseISpinner(ISpinnerControl* spinner);
// A spinner set up in one call: linked to edit, limits, value.
ISpinnerControl* SetupFloatSpinner(HWND dialog, int spinId, int editId, float min, float max, float value,
                                   float scale = 0.1f);
ISpinnerControl* SetupIntSpinner(HWND dialog, int spinId, int editId, int min, int max, int value);

// ---- custom edit ----

class ICustEdit : public ICustomControl {
 public:
  using ICustomControl::ICustomControl;
  void GetText(char* buf, int bufferMax) const;
  std::string GetText() const;
  void SetText(const char* text);
  void SetText(int v);
  void SetText(float v, int precision = 3);
  // The text as a number; *valid (when given) tells whether it was one.
  int GetInt(BOOL* valid = nullptr) const;
  float GetFloat(BOOL* valid = nullptr) const;
  // Whether the last WM_CUSTEDIT_ENTER came from Enter (rather than from leaving the field).
  BOOL GotReturn() const;
  void GiveFocus();
  BOOL HasFocus() const;
  // Whether leaving the field after a change also tells the parent (on by default).
  void SetNotifyOnKillFocus(BOOL on);
  void SetReadOnly(BOOL on);
};
ICustEdit* GetICustEdit(HWND hwnd);
void ReleaseICustEdit(ICustEdit* edit);

// ---- drag and drop between custom buttons ----

// What a button lets users drag out of it and drop onto it. A drag from a button whose manager gives an instance
// ends on another custom button: when both have the same manager and it handles local drags, LocalDragAndDrop;
// otherwise, when the target's manager accepts the object, Drop. Points are in the window's client coordinates.
class DADMgr {
 public:
  virtual ~DADMgr();
  virtual SClass_ID GetDragType(HWND hwnd, POINT p);
  virtual BOOL OkToDrop(ReferenceTarget* dropThis, HWND hfrom, HWND hto, POINT p, SClass_ID type);
  virtual ReferenceTarget* GetInstance(HWND hwnd, POINT p, SClass_ID type);
  virtual void Drop(ReferenceTarget* dropThis, HWND hwnd, POINT p, SClass_ID type);
  virtual BOOL LetMeHandleLocalDAD();
  virtual void LocalDragAndDrop(HWND from, HWND to, POINT p);
};

// ---- custom button ----

enum CustButType { CBT_PUSH = 0, CBT_CHECK = 1 };

class ICustButton : public ICustomControl {
 public:
  using ICustomControl::ICustomControl;
  void GetText(char* buf, int bufferMax) const;
  std::string GetText() const;
  void SetText(const char* text);
  // A check-type button stays pressed in (checked) until clicked again.
  void SetType(CustButType type);
  void SetCheck(BOOL checked);
  BOOL IsChecked() const;
  // Images of the image list for the four states (out and in, enabled and disabled), drawn w x h in place of the
  // text. A null list removes the images.
  void SetImage(HIMAGELIST list, int iOutEn, int iInEn, int iOutDis, int iInDis, int w, int h);
  void SetRightClickNotify(BOOL on);
  void SetButtonDownNotify(BOOL on);
  void SetDADMgr(DADMgr* mgr);  // not owned
  DADMgr* GetDADMgr() const;
  void SetHighlightColor(COLORREF color);  // the face colour of a checked button
};
ICustButton* GetICustButton(HWND hwnd);
void ReleaseICustButton(ICustButton* button);

// ---- colour swatch ----

class IColorSwatch : public ICustomControl {
 public:
  using ICustomControl::ICustomControl;
  COLORREF GetColor() const;
  Color GetAColor() const;
  void SetColor(COLORREF c, BOOL notify = FALSE);
  void SetColor(const Color& c, BOOL notify = FALSE);
  // Opens the colour picker on the swatch (a click does the same); a colour chosen there becomes the swatch's and
  // the parent hears it.
  void EditThis(BOOL startNew = TRUE);
  void SetKeyBrackets(BOOL on);
};
IColorSwatch* GetIColorSwatch(HWND hwnd);
void ReleaseIColorSwatch(IColorSwatch* swatch);

// Who answers the colour picker: given the swatch and its colour, puts the chosen colour into *chosen and gives
// true, or gives false (cancelled). Without a user the picker is cancelled. An empty user restores that.
using ColorPickerUser = std::function<bool(HWND swatch, COLORREF initial, COLORREF* chosen)>;
void SetColorPickerUser(ColorPickerUser user);

// ---- custom image ----

class ICustImage : public ICustomControl {
 public:
  using ICustomControl::ICustomControl;
  void SetImage(HIMAGELIST list, int index, int w, int h);
};
ICustImage* GetICustImage(HWND hwnd);
void ReleaseICustImage(ICustImage* image);

// ---- rollup window ----

// A column of panels, each a title bar above a dialog. A click on a title bar opens or closes its panel; the
// column scrolls when it is taller than the window (dragging the background of a panel scrolls it, as do
// SetScrollPos and the wheel). Panels are kept in category order, a new one after those of its own category.
class IRollupWindow : public ICustomControl {
 public:
  using ICustomControl::ICustomControl;
  // A panel from the module's dialog template (a child dialog: DS_CONTROL is implied) with proc as its dialog
  // procedure, WM_INITDIALOG carrying param. Gives the panel's index, or -1 when the dialog cannot be built.
  int AppendRollup(HINSTANCE hInst, const char* dlgTemplate, DLGPROC proc, const char* title, LPARAM param = 0,
                   DWORD flags = 0, int category = ROLLUP_CAT_STANDARD);
  int AppendRollup(HINSTANCE hInst, const ResDialog* dlg, DLGPROC proc, const char* title, LPARAM param = 0,
                   DWORD flags = 0, int category = ROLLUP_CAT_STANDARD);
  // Puts a new panel in place of panel index (its dialog is destroyed); -1 when the new one cannot be built.
  int ReplaceRollup(int index, HINSTANCE hInst, const char* dlgTemplate, DLGPROC proc, const char* title,
                    LPARAM param = 0, DWORD flags = 0);
  void DeleteRollup(int index, int count = 1);
  int GetNumPanels() const;
  HWND GetPanelDlg(int index) const;    // the panel's dialog
  HWND GetPanelWindow(int index) const;  // the panel with its title bar
  int GetPanelIndex(HWND dlg) const;     // -1 for a window that is no panel's dialog
  void SetPanelTitle(int index, const char* title);
  std::string GetPanelTitle(int index) const;
  // The height of the panel's dialog in pixels (the dialog is resized).
  void SetPageDlgHeight(int index, int height);
  void SetPanelOpen(int index, BOOL open);
  BOOL IsPanelOpen(int index) const;
  int GetPanelCategory(int index) const;
  // The class whose rollout the panel is, for remembering its open state (Class_ID() for none).
  void SetPanelClass(int index, const Class_ID& cid);
  int GetScrollPos() const;
  void SetScrollPos(int pos);
  // The height the panels take together, open or closed.
  int GetContentHeight() const;
};
IRollupWindow* GetIRollup(HWND hwnd);
void ReleaseIRollup(IRollupWindow* rollup);

// The open state a user last gave the panel of that title of that class (true when they opened it); false when
// they never changed it.
bool GetRememberedRolloutState(const Class_ID& cid, const char* title, bool* open);
// Gives every open panel of the class the state its user last gave a panel of that title.
void RestoreRolloutStates(const Class_ID& cid);
// The rollup window that holds the window (a panel's dialog or something inside it); null when none does.
HWND FindRollupOf(HWND hwnd);
// Forwards a mouse message of a panel's dialog (or a control in it) to its rollup window, so that dragging the
// background scrolls the column. Points are in hwnd's client coordinates.
void RollupMouseMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Moves the window so that its centre is on the centre of parent (of the work area when parent is null), kept
// inside the work area as far as its size allows. Its size is kept.
BOOL CenterWindow(HWND hWnd, HWND parent);

// ---- the scripted user of custom controls ----

// Sets a spinner as a user does: types the value into its linked edit field and presses Enter (or, without a
// field, drags it there). False when the spinner is hidden, disabled or missing.
bool UserSetSpinner(HWND spinner, float value);
// Drags from one control to another (a custom button onto another, for drag and drop).
bool UserDragControl(HWND from, HWND to);
