/*
 * Reports the atmospheric super class; Update leaves valid untouched.
 */
#include "host/sdk/Atmospheric.h"

Atmospheric::~Atmospheric() = default;
SClass_ID Atmospheric::SuperClassID() {
  return ATMOSPHERIC_CLASS_ID;
}
void Atmospheric::Update(TimeValue, Interval&) {}
