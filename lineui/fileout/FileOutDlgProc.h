#pragma once
// The procedure of the file output's "Korvo 3 File Output" rollout: the file-type combo, the file name shown in the
// "Destination" group, "Files..." (the system's save dialog) and "Clear". The rollout's block is the one its map
// shows, so the one procedure serves every file output; it is a library static that the maps never delete.
//
// The edits here are settings of the output, not of the scene's content: none of them is an undo step.
//
// User-interface thread only.

#include <string>

#include "host/sdk/IParamMap2.h"

class FileOutDlgProc : public ParamMap2UserDlgProc {
 public:
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Shared by every rollout: nothing to delete.
  void DeleteThis() override {}
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override;
};

// The save dialog's size of path buffer, in characters with the closing NUL.
inline constexpr int kFileOutNameBuffer = 260;

// The save dialog's filter for a file type: the type's description and "*.eps", then "All Files (*.*)" and "*.*",
// each ending in a NUL byte and the list in a second one.
std::string FileOutFilter(int fileType);
// Asks the user for the file (the save dialog owned by owner, starting at the block's current name); the chosen
// path, or "" when the user cancels. A current name that does not fit the dialog's buffer starts it at the name's
// last part when that fits, else empty: a name cut short would name another file.
std::string ChooseFileOutName(HWND owner, IParamBlock2* block);
// Label IDC_FILEOUT_NAME shows name, or "None Available" for an empty one.
void ShowFileOutName(HWND dialog, const char* name);
// The label and the combo show the block's values at t.
void RefreshFileOutRollout(HWND dialog, IParamBlock2* block, TimeValue t);

// The library's one procedure (null outside the library's lifetime); built after the file output's blocks.
FileOutDlgProc* TheFileOutDlgProc();
void ConstructFileOutDlgProc();
