#pragma once
// What the frame-end pass does to the bitmap of a line render element around drawing the lines into it. Colours are
// converted to 16-bit channels by clamping to 0..1 and truncating (x 65535): a colour outside 0..1 (a bright swatch)
// saturates and never wraps round into another colour.

#include "host/sdk/Color.h"

class Bitmap;

// Every pixel becomes colour (all four channels).
void FillElementBitmap(Bitmap& bm, const AColor& colour);
// The frame's pixels into the element bitmap with alpha 0; nothing when the sizes differ.
void CopyFrameClearAlpha(const Bitmap& frame, Bitmap& element);
// After the lines were composited onto the frame copy: each element pixel with alpha a stays for a = 1, becomes
// the background (all four channels) for a = 0, and otherwise trades the frame's share for the background's:
// colour + (background - frame colour) x (1 - a), clamped to 0..1, alpha a. Nothing when the sizes differ.
void ApplyLineBackground(const Bitmap& frame, Bitmap& element, const AColor& background);
