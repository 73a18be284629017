#pragma once
// The host's animate mode: while it is on, changing an animatable parameter sets a key at the current time.

#include "host/win/WinTypes.h"

BOOL Animating();
void AnimateOn();
void AnimateOff();
