/*
 * Supplies UVGen's superclass id and a FALSE IsStdUVGen default.
 */
#include "host/sdk/UVGen.h"

UVGen::~UVGen() = default;
SClass_ID UVGen::SuperClassID() {
  return UVGEN_CLASS_ID;
}
BOOL UVGen::IsStdUVGen() {
  return FALSE;
}
