#pragma once
// A headless editing session: one object's rollouts open in the host panel its kind belongs to — materials and
// maps in the material editor, render effects and render elements in the render-effects panel, modifiers in the
// modify panel (as the object being edited) — and what `korvo3-host ui` takes from it: the rollouts with their
// pictures, the controls by id, and the object's parameter values.
//
// Classes of another kind (helpers, line sets, curve owners...) show the rollouts their class descriptor builds
// from their blocks in the modify panel.

#include <memory>
#include <string>
#include <vector>

#include "host/sdk/Animatable.h"
#include "host/win/Gdi.h"
#include "host/win/WinTypes.h"

class EffectsPanel;
class HostCore;
class MtlEditor;
class ReferenceTarget;
class ClassDesc2;

class UiSession {
 public:
  explicit UiSession(HostCore& core);
  ~UiSession();
  UiSession(const UiSession&) = delete;
  UiSession& operator=(const UiSession&) = delete;

  // Opens the object's rollouts; false (with the reason) when there is no object.
  bool Open(ReferenceTarget* obj, std::string* error);
  // Closes them (the object's edit ends).
  void Close();
  ReferenceTarget* Object() const;
  // The object the panel shows now: the material editor's, or the modify panel's edit object, which the plug-in
  // may have switched since the session opened; the object opened otherwise. Null when it is gone.
  ReferenceTarget* Shown() const;

  struct Rollout {
    std::string title;
    HWND panel;   // the panel with its title bar
    HWND dialog;  // its dialog
    bool open;
  };
  std::vector<Rollout> Rollouts() const;
  // The rollup window the rollouts are in.
  HWND RollupWindow() const { return rollup_; }
  // The first control with the id in a rollout whose title is rollout (any rollout when empty), searching each
  // dialog and the dialogs inside it; null when none.
  HWND FindControl(int id, const std::string& rollout) const;
  // A picture of each rollout as the user sees it: a moment after the last action (kLookDelay on the timer clock),
  // after the posted messages, timers and paints ran.
  std::vector<PixelImage> Pictures();
  // Lets time pass on the timer clock, the host's loop running.
  static void Pass(int milliseconds);
  static constexpr int kLookDelay = 500;

  // The rollouts of a rollup window.
  static std::vector<Rollout> RolloutsOf(HWND rollup);
  // The rollouts of every rollup window inside a window (a modeless editor's), in the order the rollups were made.
  static std::vector<Rollout> RolloutsIn(HWND window);
  // The first control with the id inside the window, or inside its rollout of that title when rollout is not empty.
  static HWND FindControlIn(HWND window, int id, const std::string& rollout);

  // The controls a script can name in a rollout's dialog (those with an id of their own, dialogs inside it
  // searched too), in window order: id, kind ("button", "check box", "spinner", "edit field", ...) and caption.
  struct Control {
    int id;
    std::string kind;
    std::string caption;
  };
  static std::vector<Control> ControlsOf(HWND dialog);

  // The windows opened since the session opened (modeless editors, curve windows, a modal dialog while it runs)
  // that are shown, oldest first; the host's own panels are not among them.
  std::vector<HWND> OpenWindows() const;
  // A picture of each of them, frame and caption included, in the same order.
  std::vector<PixelImage> WindowPictures();

 private:
  HostCore& core_;
  std::unique_ptr<MtlEditor> mtlEditor_;
  std::unique_ptr<EffectsPanel> effects_;
  ClassDesc2* fallback_ = nullptr;  // the class whose automatic rollouts the modify panel shows for it
  bool editing_ = false;            // the object is the modify panel's edit object
  HWND rollup_ = nullptr;
  AnimHandle object_ = 0;
  static constexpr int kStep = 10;
  std::vector<HWND> hostWindows_;  // the top-level windows there were when the session opened
};
