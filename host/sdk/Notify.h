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
constexpr int NOTIFY_FILE_POST_OPEN = 9;
constexpr int NOTIFY_FILE_PRE_MERGE = 11;
constexpr int NOTIFY_FILE_POST_MERGE = 12;
constexpr int NOTIFY_FILE_PRE_SAVE = 13;
constexpr int NOTIFY_FILE_POST_SAVE = 14;
constexpr int NOTIFY_PRE_RENDER = 20;
constexpr int NOTIFY_POST_RENDER = 21;
constexpr int NOTIFY_PRE_RENDERFRAME = 22;
constexpr int NOTIFY_POST_RENDERFRAME = 23;

// Every code, for UnRegisterNotification.
constexpr int NOTIFY_ALL_CODES = -1;

// Returns 1, or 0 when the same (proc, param, code) is already registered or proc is null.
int RegisterNotification(NOTIFYPROC proc, void* param, int code);
// Removes the registration of (proc, param) for code, or for every code with NOTIFY_ALL_CODES; returns 1 when
// something was removed.
int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
// Calls every registration of code, in registration order, with {code, callParam}; returns the number called.
int BroadcastNotification(int code, void* callParam = nullptr);
