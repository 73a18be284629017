#pragma once
// Host notifications: a plug-in registers a function and a parameter for a notification code, and the host calls
// every registration of that code when the event happens. Registration and removal may be done from inside a
// callback: a registration made during a broadcast is first called by the next broadcast, and one removed during a
// broadcast is not called after its removal. Notifications run on the user-interface thread.

struct NotifyInfo {
  int intcode;
  void* callParam;
};

using NOTIFYPROC = void (*)(void* param, NotifyInfo* info);

// Notification codes the host sends, by number.
constexpr int NOTIFY_SYSTEM_POST_RESET = 5;
constexpr int NOTIFY_SYSTEM_POST_NEW = 7;
constexpr int NOTIFY_FILE_POST_OPEN = 9;   // a file's contents replaced the scene
constexpr int NOTIFY_SCENE_OPENED = 10;    // right after 9: the opened scene is in place and 9's handlers ran
constexpr int NOTIFY_FILE_PRE_MERGE = 11;  // a file is about to be merged into the scene
constexpr int NOTIFY_FILE_POST_MERGE = 12;  // its nodes are in the scene
constexpr int NOTIFY_FILE_PRE_SAVE = 13;
constexpr int NOTIFY_FILE_POST_SAVE = 14;
constexpr int NOTIFY_PRE_RENDER = 20;
constexpr int NOTIFY_POST_RENDER = 21;
constexpr int NOTIFY_PRE_RENDERFRAME = 22;
constexpr int NOTIFY_POST_RENDERFRAME = 23;
constexpr int NOTIFY_SELECTIONSET_CHANGED = 30;     // the selected nodes changed
constexpr int NOTIFY_SCENE_ADDED_NODE = 59;         // call parameter: a node that joined the scene
constexpr int NOTIFY_SCENE_POST_DELETED_NODE = 60;  // a node left the scene (after 68; no call parameter)
constexpr int NOTIFY_SCENE_POST_GROUP = 69;         // call parameter: the head of a new group
constexpr int NOTIFY_SCENE_POST_UNGROUP = 71;       // a group was dissolved, its members now plain nodes
// The host's display changed (interface colours, the viewports' layout): whatever draws with it repaints.
constexpr int NOTIFY_COLOR_CHANGE = 82;  // the colours of the user interface changed: cached pictures are stale
constexpr int NOTIFY_DISPLAY_CHANGED = 85;
constexpr int NOTIFY_NODE_RENAMED = 97;       // call parameter: the node
constexpr int NOTIFY_NODE_HIDE_CHANGED = 98;  // call parameter: the node hidden or shown
constexpr int NOTIFY_SCENE_PRE_DELETED_NODE = 68;  // call parameter: the node about to be deleted
// Sent before a merge that no one will answer questions about (a batch merge): plug-ins ask nothing during it.
constexpr int NOTIFY_MERGE_NO_QUESTIONS = 101;
constexpr int NOTIFY_PRE_MODIFIER_DELETED = 115;  // call parameter: a NotifyModifierInfo

class INode;
class Modifier;
class ModContext;

// The call parameter of NOTIFY_PRE_MODIFIER_DELETED.
struct NotifyModifierInfo {
  INode* node;
  Modifier* mod;
  ModContext* modContext;
};

// Every code, for UnRegisterNotification.
constexpr int NOTIFY_ALL_CODES = -1;

// Returns 1, or 0 when the same (proc, param, code) is already registered or proc is null.
int RegisterNotification(NOTIFYPROC proc, void* param, int code);
// Removes the registration of (proc, param) for code, or for every code with NOTIFY_ALL_CODES; returns 1 when
// something was removed.
int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
// Calls every registration of code, in registration order, with {code, callParam}; returns the number called.
int BroadcastNotification(int code, void* callParam = nullptr);
