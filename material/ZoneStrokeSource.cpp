/*
 * Gives the stroke interface's virtual destructor its single out-of-line definition.
 */
#include "material/ZoneStrokeSource.h"

ZoneStrokeSource::~ZoneStrokeSource() = default;
