#pragma once
// Scripts of user actions for `korvo3-host ui`: a JSON array of actions, each an object with an "action" and its
// fields, run in order against the open rollouts as a user would act (UserInput.h), the host's pump running after
// each. A script is read and checked whole before anything runs; an action that cannot be done when its turn comes
// (a control that is not there, hidden or disabled; a node that is not in the scene) stops the script with an
// error that names it.
//
// Every action on a control first scrolls it into sight, as a user scrolls the rollouts, and fails when the mouse
// aimed at it meets something else (it is out of sight or covered) or when what it does did not happen (a row that
// was not selected, a rollout that did not open, a tab or entry that was not taken).
//
// Actions on controls ("control": the control id; "rollout": the title of the rollout to look in, which must be
// given when several rollouts hold the id; "window": look in that open window instead of the panel's rollouts, by
// its title (or the start of it), or "@last" for the window the last action opened; inside a dialog's "do", the
// dialog):
//   {"action": "click" | "doubleclick" | "rightclick", "control": 1037, "at": [12, 5], "keys": ["ctrl"]}
//       "at": the point in the control's client area (else its centre); "keys": held while the mouse acts, any of
//       "ctrl", "shift" and "alt". Without "control" (only with "window"), the mouse acts on the window's client
//       area itself (a curve window's graph); so does "drag".
//   {"action": "type", "control": 1044, "text": "Set2", "enter": true}   typed over the field's text, then Enter
//   {"action": "spinner", "control": 1045, "value": 12.5}               the spinner or its edit field
//   {"action": "combo", "control": 1018, "item": 3}                     an entry by index or by its text
//   {"action": "list", "control": 1041, "item": "Set1", "keys": ["ctrl", "shift"]}
//   {"action": "tab", "control": 1030, "item": 1}
//   {"action": "drag", "control": 1079, "to": 1074}                     e.g. a custom button onto another
//   {"action": "drag", "control": 1080, "from": [30, 8], "to": [90, 8], "keys": ["shift", "alt"]}
//       press at "from" (else the centre), move in steps, release at the point "to" of the control's client area,
//       which may lie outside it (a drag out of the control)
//   {"action": "key", "key": "delete", "control": 1080, "keys": ["ctrl"]}
//       a key pressed at the focus, the control given focused first; keys: delete, escape, enter, tab, space,
//       backspace, left, right, up, down, home, end, pageup, pagedown. Delete goes to the host's shortcut for it
//       while something registered for it.
//   {"action": "rollout", "title": "Version", "open": true}             opens or closes a rollout (of "window")
// Windows:
//   {"action": "move", "window": "@last", "x": 100, "y": 40}           dragged by its caption to that screen point
//   {"action": "close", "window": "Brush Editor"}                      its close box
// Answers for what an action will open (each is used once, in order; without one the host cancels; one that no
// later action used is an error when the script ends):
//   {"action": "menu", "choose": "Copy"}           the next pop-up menu, by item text or command id
//   {"action": "dialog", "click": 1}                the next modal dialog: a click on its control (1 OK, 2 Cancel)
//   {"action": "dialog", "do": [{"action": "click", "control": 1002}, {"action": "click", "control": 1}]}
//       the next modal dialog answered by these actions, on its controls; a dialog they leave open is cancelled
//   {"action": "color", "rgb": [255, 128, 0]}       the next colour picker
//   {"action": "browse", "class": "Checker"}        the next material or map browser ("none", "cancel" too)
//   {"action": "choose", "nodes": ["Box01"]}        the next select-by-name dialog ([] cancels)
//   {"action": "file", "path": "presets.txt"}       the next file dialog (null cancels)
//   {"action": "message", "answer": "yes"}          the next message box (ok, cancel, yes, no)
// The viewport, the time, undo:
//   {"action": "pick", "node": "Box01"}             a click on a node (null: on nothing) while a pick mode runs
//   {"action": "pickright"}                         a right click, which ends most pick modes
//   {"action": "time", "frame": 10}                 the current frame (-1000000 to 1000000, as scenes take)
//   {"action": "wait", "ms": 300}                   time passes on the host's timer clock (up to ten minutes)
//   {"action": "undo"}, {"action": "redo"}
// Edits of the scene (each sends the notification rollouts listen for):
//   {"action": "select", "nodes": [...]}, {"action": "rename", "node": "A", "name": "B"},
//   {"action": "hide" | "unhide" | "delete" | "ungroup", "node": "A"}, {"action": "group", "nodes": [...], "name": "G"},
//   {"action": "create", "name": "Box02", "class": "Box"}, {"action": "display"}
// Pictures on the way:
//   {"action": "picture", "name": "after-paste"}    the rollouts and the open windows as the user sees them a
//                                                   moment later (UiSession::Pictures)

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/win/Gdi.h"

class HostCore;
class UiSession;

class UiScript {
 public:
  ~UiScript();
  // The script's actions, checked; null (with the reason) for a script that is no array of known, well-formed
  // actions.
  static std::unique_ptr<UiScript> Parse(const std::string& text, std::string* error);
  int NumActions() const;

  // Pictures an action asked for: the rollouts at that moment.
  struct Snapshot {
    std::string name;
    std::vector<std::string> titles;  // of the rollouts, in panel order
    std::vector<PixelImage> pictures;
    std::vector<std::string> windowTitles;  // of the open windows (UiSession::OpenWindows), oldest first
    std::vector<PixelImage> windowPictures;
  };
  // Takes each picture an action asked for, as soon as it is taken; false (with the reason) stops the script there.
  using SnapshotSink = std::function<bool(const Snapshot& snapshot, std::string* why)>;
  // Runs the actions; false (with the reason) at the first that cannot be done. Pictures go to sink (none taken
  // when it is empty), so a script of many pictures holds one at a time. A stop that answers yes before an action
  // ends the script there, false: what the actions before it did stays done, and none is left half done.
  bool Run(HostCore& core, UiSession& session, const SnapshotSink& sink, std::string* error,
           const std::function<bool()>& stop = {});
  // The same, keeping every picture in snapshots (null: none taken).
  bool Run(HostCore& core, UiSession& session, std::vector<Snapshot>* snapshots, std::string* error);

 private:
  struct Impl;
  explicit UiScript(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
