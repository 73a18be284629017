/*
 * Defines only the interface's virtual destructor; every other operation is pure.
 */
#include "lines/BrushModelessDlgUser.h"

BrushModelessDlgUser::~BrushModelessDlgUser() = default;
