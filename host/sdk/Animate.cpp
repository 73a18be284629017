/*
 * Stores animate mode as one process-wide bool, off until AnimateOn is called.
 */
#include "host/sdk/Animate.h"

namespace {
bool gAnimating = false;
}

BOOL Animating() { return gAnimating ? TRUE : FALSE; }
void AnimateOn() { gAnimating = true; }
void AnimateOff() { gAnimating = false; }
