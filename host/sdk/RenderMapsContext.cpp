/*
 * Gives the abstract context its out-of-line, defaulted virtual destructor.
 */
#include "host/sdk/RenderMapsContext.h"

RenderMapsContext::~RenderMapsContext() = default;
