#include "modifiers/linemerge/Kvo3HelperLineMerge.h"

constinit LibStatic<CDescKvo3HelperLineMerge> theKvo3HelperLineMergeDesc;

Kvo3HelperLineMerge::Kvo3HelperLineMerge() {
  theKvo3HelperLineMergeDesc->MakeAutoParamBlocks(this);
}
Kvo3HelperLineMerge::~Kvo3HelperLineMerge() = default;
