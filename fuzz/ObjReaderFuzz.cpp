/*
 * Hands each libFuzzer input, whose first byte sets the smoothing angle, unchanged to
 * FuzzObjReader.
 */
#include "fuzz/ObjReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return FuzzObjReader(data, size); }
