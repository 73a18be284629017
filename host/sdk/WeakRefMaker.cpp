/*
 * The weak-reference interface's out-of-line virtual destructor.
 */
#include "host/sdk/WeakRefMaker.h"

WeakRefMaker::~WeakRefMaker() = default;
