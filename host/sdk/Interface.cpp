/*
 * Keeps the one core pointer the host installs and hands it out; the time accessor gives 0 while
 * none is installed.
 */
#include "host/sdk/Interface.h"

namespace {
Interface7* gCore = nullptr;
}

TimeChangeCallback::~TimeChangeCallback() = default;
EventUser::~EventUser() = default;
Interface::~Interface() = default;
Interface7::~Interface7() = default;

Interface* GetCOREInterface() { return gCore; }
TimeValue GetCOREInterfaceTime() { return gCore ? gCore->GetTime() : 0; }
Interface7* GetCOREInterface7() { return gCore; }
void SetCOREInterface(Interface7* core) { gCore = core; }
