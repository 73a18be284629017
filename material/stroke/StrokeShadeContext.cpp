/*
 * Keeps the frame step and scale beside the wrapped parent context.
 */
#include "material/stroke/StrokeShadeContext.h"

StrokeShadeContext::StrokeShadeContext(ShadeContext& parent, int step, float s)
    : Kvo3ForwardShadeContext(parent), frameStep(step), scale(s) {}

StrokeShadeContext::~StrokeShadeContext() = default;
