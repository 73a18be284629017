#pragma once
// The stand-in host's core interface: the state a plug-in may query, kept here for the host program, its
// renderer and the tests, which set it through the setters below.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/app/HostUsers.h"
#include "host/app/Scene.h"
#include "host/sdk/Interface.h"
#include "host/sdk/PickMode.h"

class ModifyPanel;

// Appends every node below node, depth first, each before its children.
void CollectTree(INode* node, std::vector<INode*>& out);

// The host's main window is created with the core and destroyed with it, unless it was destroyed before.
class HostCore : public Interface7 {
 public:
  explicit HostCore(ClassDirectory& directory);
  ~HostCore() override;

  HWND GetMAXHWnd() override { return mainWindow_; }
  TimeValue GetTime() override { return time_; }
  void SetTime(TimeValue t, BOOL redraw = TRUE) override;
  void RegisterTimeChangeCallback(TimeChangeCallback* tc) override;
  void UnRegisterTimeChangeCallback(TimeChangeCallback* tc) override;
  BOOL GetQuietMode(BOOL checkServerMode = TRUE) override;
  INode* GetRootNode() override { return scene_.RootNode(); }
  INode* GetINodeByName(const char* name) override;
  void DisableAccelerators() override { ++acceleratorsOff_; }
  void EnableAccelerators() override;
  BOOL GetAcceleratorState() override { return acceleratorsOff_ == 0; }
  void RegisterDeleteUser(EventUser* user) override { deleteUser_ = user; }
  void UnRegisterDeleteUser(EventUser* user) override;
  HCURSOR GetSysCursor(int id) override;
  void AssignNewName(Mtl* m) override;
  void AssignNewName(Texmap* m) override;
  void* CreateInstance(SClass_ID superID, Class_ID classID) override;
  Color GetAmbient(TimeValue t, Interval& valid) override;
  Color GetLightTint(TimeValue t, Interval& valid) override;
  float GetLightLevel(TimeValue t, Interval& valid) override;
  // The abort flag may be read and set from any thread (shading threads, a signal handler).
  BOOL CheckForRenderAbort() override { return renderAbort_.load() ? TRUE : FALSE; }
  void AbortRender() override { renderAbort_.store(true); }
  BOOL GetRendUseEffects() override { return useEffects_; }
  int GetRendTimeType() override { return rendTimeType_; }
  CStr GetRendOutputFolder() override { return CStr(rendOutputFolder_); }
  // The scene's effects, in the order of its object list.
  int NumEffects() override;
  Effect* GetEffect(int i) override;
  void AddEffect(Effect* eff) override;
  void SetCommandPanelTaskMode(int mode) override { taskMode_ = mode; }
  int GetCommandPanelTaskMode() override { return taskMode_; }
  void DeleteNode(INode* node, BOOL redraw = TRUE) override;
  int GetSelNodeCount() override;
  INode* GetSelNode(int i) override;
  void SelectNode(INode* node, int clearSel = 1) override;
  float GetRendImageAspect() override;
  void SetCurEditObject(Animatable* obj, INode* hint = nullptr) override;
  Animatable* GetCurEditObject() override;
  void GetModContexts(Tab<ModContext*>& list, Tab<INode*>& nodes) override;
  BOOL AddModifier(INode& node, Modifier& mod, int modIndex = 0) override;
  BOOL DeleteModifier(INode& node, Modifier& mod) override;
  INode* FindNodeWithModifier(Modifier* mod, ModContext** mc = nullptr) override;
  Bitmap* GetRenderBitmap() override { return renderBitmap_; }
  IRollupHost* GetModifyPanel() override;
  // The host's dialogs and viewports as the user answers them (HostCoreUi.cpp).
  BOOL DoHitByNameDialog(HitByNameDlgCallback* hbncb = nullptr) override;
  MtlBase* DoMaterialBrowseDlg(HWND hParent, DWORD flags, BOOL& newMat, BOOL& cancel) override;
  void SetPickMode(PickModeCallback* pc) override;
  void ClearPickMode() override;
  PickModeCallback* GetCurPickMode() override { return pickMode_; }
  INode* PickNode(HWND hWnd, IPoint2 pt, PickNodeCallback* filter = nullptr) override;

  // The host's own side.
  void SetQuietMode(bool quiet) { quiet_ = quiet; }
  void SetAmbient(const Color& c) { ambient_ = c; }
  void SetLightTint(const Color& c) { lightTint_ = c; }
  void SetLightLevel(float level) { lightLevel_ = level; }
  void SetRendUseEffects(bool on) { useEffects_ = on; }
  void SetRendTimeType(int type) { rendTimeType_ = type; }
  void SetRendOutputFolder(std::string folder) { rendOutputFolder_ = std::move(folder); }
  void ClearRenderAbort() { renderAbort_.store(false); }
  // The flag itself, for a signal handler (a lock-free atomic store is safe there).
  std::atomic<bool>& RenderAbortFlag() { return renderAbort_; }
  void SetRenderBitmap(Bitmap* bm) { renderBitmap_ = bm; }
  // The size of the image renders make (GetRendImageAspect follows it).
  void SetRenderSize(int width, int height);
  void ClearSelection();
  // Times the viewports were asked to draw again (node deletions with redraw).
  int NumRedraws() const { return redraws_; }
  INode* GetEditNode();
  ClassDirectory& Directory() { return directory_; }
  Scene& GetScene() { return scene_; }

  // Who answers the select-by-name dialog and the browser (none: they are cancelled).
  void SetHitByNameUser(HitByNameUser user) { hitByNameUser_ = std::move(user); }
  void SetBrowseUser(BrowseUser user) { browseUser_ = std::move(user); }
  // The user clicks a viewport while a pick mode runs: on node (null: on nothing), or with the right button.
  // False when no pick mode runs.
  bool UserPick(INode* node);
  bool UserPickRightClick();

  // The user's edits of the scene, each told to the plug-ins by its notification: a new node under the root with
  // the object (59; without a name, the object's default node name), a new name (97), hiding or showing (98), grouping nodes of the scene under a new head node
  // (69; null when fewer than one node is given or a node is not in the scene), dissolving a group (71; false for a
  // node that is no group head), and a change of the host's display (85).
  INode* AddNode(const char* name, Object* obj);
  void RenameNode(INode* node, const char* name);
  void HideNode(INode* node, bool hide);
  INode* GroupNodes(const std::vector<INode*>& nodes, const char* name);
  bool UngroupNode(INode* head);
  void DisplayChanged();
  // The user presses the host's Delete key: with the shortcuts on, it goes to the registered receiver. False when
  // none took it.
  bool UserPressDelete();

 private:
  ClassDirectory& directory_;
  HWND mainWindow_ = nullptr;
  TimeValue time_ = 0;
  std::vector<TimeChangeCallback*> timeCallbacks_;
  bool quiet_ = false;
  Scene scene_;
  int acceleratorsOff_ = 0;
  EventUser* deleteUser_ = nullptr;
  int mtlNames_ = 0;
  int mapNames_ = 0;
  Color ambient_{0, 0, 0};
  Color lightTint_{1, 1, 1};
  float lightLevel_ = 1.0f;
  std::atomic<bool> renderAbort_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  bool useEffects_ = true;
  int rendTimeType_ = REND_TIMESINGLE;
  std::string rendOutputFolder_;
  int taskMode_ = 0;
  AnimHandle editObject_ = 0;  // by handle: the object may be deleted while it is being edited
  AnimHandle editNode_ = 0;
  Bitmap* renderBitmap_ = nullptr;
  int renderWidth_ = 320;
  int renderHeight_ = 240;
  int redraws_ = 0;
  HitByNameUser hitByNameUser_;
  BrowseUser browseUser_;
  PickModeCallback* pickMode_ = nullptr;
  INode* pointedNode_ = nullptr;  // the node under the cursor while a scripted pick runs
  std::unique_ptr<ModifyPanel> modifyPanel_;
};
