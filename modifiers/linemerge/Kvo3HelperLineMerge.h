#pragma once
// Kvo3HelperLineMerge: the line-merge helper. So far the class has its identity and its parameter blocks; its behaviour
// is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Object.h"

class Kvo3HelperLineMerge : public Kvo3ClassBase<HelperObject, kKvo3HelperLineMergeIdentity, 0> {
 public:
  Kvo3HelperLineMerge();
  ~Kvo3HelperLineMerge() override;
};

class CDescKvo3HelperLineMerge final : public Kvo3ClassDescFor<Kvo3HelperLineMerge, kKvo3HelperLineMergeIdentity> {};

extern constinit LibStatic<CDescKvo3HelperLineMerge> theKvo3HelperLineMergeDesc;
