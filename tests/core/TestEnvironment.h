#pragma once
// What the in-process plug-in tests' main set up.

#include "host/win/WinTypes.h"

class ClassDirectory;
class HostCore;

// The module handle the plug-in's entry point received.
HINSTANCE TestLibInstance();
// The host's class directory, holding the plug-in's registered classes.
ClassDirectory& TestClassDirectory();
// The host's core the plug-in runs in.
HostCore& TestHostCore();
