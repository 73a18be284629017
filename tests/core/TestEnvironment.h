#pragma once
// What the in-process plug-in tests' main set up.

#include "host/win/WinTypes.h"

// The module handle the plug-in's entry point received.
HINSTANCE TestLibInstance();
