#pragma once
// The stand-in host's core interface: the state a plug-in may query, kept here for the host program, its
// renderer and the tests, which set it through the setters below.

#include <atomic>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/app/Scene.h"
#include "host/sdk/Interface.h"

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
  // The scene's effects, in the order of its object list.
  int NumEffects() override;
  Effect* GetEffect(int i) override;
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

  // The host's own side.
  void SetQuietMode(bool quiet) { quiet_ = quiet; }
  void SetAmbient(const Color& c) { ambient_ = c; }
  void SetLightTint(const Color& c) { lightTint_ = c; }
  void SetLightLevel(float level) { lightLevel_ = level; }
  void SetRendUseEffects(bool on) { useEffects_ = on; }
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

 private:
  ClassDirectory& directory_;
  HWND mainWindow_ = nullptr;
  TimeValue time_ = 0;
  std::vector<TimeChangeCallback*> timeCallbacks_;
  bool quiet_ = false;
  Scene scene_;
  int acceleratorsOff_ = 0;
  int mtlNames_ = 0;
  int mapNames_ = 0;
  Color ambient_{0, 0, 0};
  Color lightTint_{1, 1, 1};
  float lightLevel_ = 1.0f;
  std::atomic<bool> renderAbort_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  bool useEffects_ = true;
  int taskMode_ = 0;
  AnimHandle editObject_ = 0;  // by handle: the object may be deleted while it is being edited
  AnimHandle editNode_ = 0;
  Bitmap* renderBitmap_ = nullptr;
  int renderWidth_ = 320;
  int renderHeight_ = 240;
  int redraws_ = 0;
};
