/*
 * Defines the single shared recorder that the global macroRecorder points to; it starts enabled.
 */
#include "host/sdk/MacroRecorder.h"

MacroRecorder::~MacroRecorder() = default;

namespace {
MacroRecorder gRecorder;
}

MacroRecorder* macroRecorder = &gRecorder;
